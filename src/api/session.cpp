// The sessions of the library's solvers: made, entered, reset and given back.
#include "api/session.h"

#include <mutex>
#include <new>

#include "base/exit.h"
#include "engine/reset.h"
#include "engine/solve.h"
#include "messages/statistics.h"
#include "shell/main.h"
#include "shell/reader.h"
#include "store/variable.h"

namespace zenkor {

namespace {

// The hooks of the layers, written once for the process: they are the same for every session,
// and writing them from two threads at once would be a race. A session only reads them then.
void InstallOnce() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        InstallSolver();
        VariableReleaseHook = ForgetVariable;
    });
}

}  // namespace

void EnterSession(Session* session) {
    Base = session != nullptr ? &session->Base : nullptr;
    Store = session != nullptr ? &session->Store : nullptr;
    Messages = session != nullptr ? &session->Messages : nullptr;
    Shell = session != nullptr ? &session->Shell : nullptr;
    Kinds = session != nullptr ? &session->Kinds : nullptr;
    Engine = session != nullptr ? &session->Engine : nullptr;
}

SessionScope::SessionScope(Session* session)
    : SavedBase(Base), SavedStore(Store), SavedMessages(Messages), SavedShell(Shell),
      SavedKinds(Kinds), SavedEngine(Engine) {
    EnterSession(session);
}

SessionScope::~SessionScope() {
    Base = SavedBase;
    Store = SavedStore;
    Messages = SavedMessages;
    Shell = SavedShell;
    Kinds = SavedKinds;
    Engine = SavedEngine;
}

Session* NewSession(FILE* out, FILE* err) {
    InstallOnce();
    Session* session = new (std::nothrow) Session;
    if (session == nullptr) return nullptr;
    session->Base.Out = out;
    session->Base.Err = err;
    bool started = true;
    {
        SessionScope scope(session);
        Base->Catching = true;  // memory running out must not end the host process
        try {
            InitStatistics();
            Solver.Init();
        } catch (const SessionEnd&) {
            started = false;
        }
        Base->Catching = false;
    }
    if (!started) {
        DeleteSession(session);
        return nullptr;
    }
    return session;
}

void ResetSession() {
    FILE* out = Base->Out;
    FILE* err = Base->Err;
    const bool catching = Base->Catching;
    ResetSolver();
    Base->Out = out;
    Base->Err = err;
    Base->Catching = catching;
    Base->FlushEveryReply = true;
}

void DeleteSession(Session* session) {
    SessionScope scope(session);
    ResetSolver();
    ResetVariables();  // the circle solver's hidden variable too
    // The records' containers give their blocks back to the session's own watch: the base
    // record, which holds its counts, goes last.
    delete session;
}

}  // namespace zenkor
