// One solver of the library: the records of every layer, and the entry into them. A call of
// the library enters its solver's session (the layers' pointers of this thread point to its
// records) and leaves it on return, giving the caller's pointers back, so that a solver can be
// run on any thread, and several on different threads at once.
#pragma once

#include "base/session.h"
#include "engine/session.h"
#include "kinds/session.h"
#include "messages/session.h"
#include "shell/session.h"
#include "store/session.h"

namespace zenkor {

struct Session {
    BaseSession Base;
    StoreSession Store;
    MessagesSession Messages;
    ShellSession Shell;
    KindsSession Kinds;
    EngineSession Engine;
};

// A session with an empty model, entered for the solver's start-up: the settings of start-up,
// the statistics' stack base, the circle solver's hidden variable. Output goes to `out` and
// `err`. Null when memory ran out.
Session* NewSession(FILE* out, FILE* err);

// Gives back every block the session holds, then the session. The session must not be
// entered anywhere.
void DeleteSession(Session* session);

// The session back to its start-up state, its streams kept.
void ResetSession();

// Points the layers' pointers of this thread to the session's records (null: to none).
void EnterSession(Session* session);

// Enters the session on this thread for the scope's life, and gives the pointers that were
// there back at its end. Scopes nest.
struct SessionScope {
    explicit SessionScope(Session* session);
    ~SessionScope();
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

    BaseSession* SavedBase;
    StoreSession* SavedStore;
    MessagesSession* SavedMessages;
    ShellSession* SavedShell;
    KindsSession* SavedKinds;
    EngineSession* SavedEngine;
};

}  // namespace zenkor

struct zenkor_solver;

namespace zenkor {

// The program's start-up (shell/main.h) in the solver's session: the settings from the one
// optional argument ("-h" prints the usage text and ends the process), the banner, the
// priority and the signal handlers, which are the program's and no library call's.
void StartProgram(zenkor_solver* solver, int argc, char** argv);

}  // namespace zenkor
