// The C API: a handle per solver around its session. Every call enters the solver's session,
// runs with the ends of a session caught (an "exit", a fatal condition, memory running out
// come back here as a status and reset the solver), and leaves the session again. What a
// call writes goes to the streams of the options, or into the handle's own buffers; those,
// the list of changes and the error text are the handle's, outside the memory watch, so that
// a solver's "status" figures are those a separate process would show.
#include "zenkor.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "api/session.h"
#include "base/exit.h"
#include "messages/statistics.h"
#include "shell/main.h"
#include "shell/scanner.h"
#include "store/string.hash.h"
#include "store/variable.h"

namespace zenkor {
namespace {

static_assert(sizeof(zenkor_change) == sizeof(ValueChange) &&
              offsetof(zenkor_change, var) == offsetof(ValueChange, Quark) &&
              offsetof(zenkor_change, value) == offsetof(ValueChange, Value));

// Text a stream wrote, kept for the caller; always terminated.
struct Capture {
    char* Data = nullptr;
    size_t Length = 0;
    size_t Room = 0;
};

ssize_t WriteCapture(void* cookie, const char* data, size_t size) {
    Capture& capture = *static_cast<Capture*>(cookie);
    if (capture.Length + size + 1 > capture.Room) {
        size_t room = capture.Room == 0 ? 4096 : capture.Room;
        while (capture.Length + size + 1 > room) room *= 2;
        char* grown = static_cast<char*>(std::realloc(capture.Data, room));
        if (grown == nullptr) return -1;
        capture.Data = grown;
        capture.Room = room;
    }
    std::memcpy(capture.Data + capture.Length, data, size);
    capture.Length += size;
    capture.Data[capture.Length] = '\0';
    return static_cast<ssize_t>(size);
}

FILE* OpenCapture(Capture* capture) {
    const cookie_io_functions_t functions = {nullptr, WriteCapture, nullptr, nullptr};
    FILE* stream = fopencookie(capture, "w", functions);
    if (stream != nullptr) std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
    return stream;
}

const char* CapturedText(const Capture& capture, size_t* length) {
    if (length != nullptr) *length = capture.Length;
    return capture.Data != nullptr ? capture.Data : "";
}

}  // namespace
}  // namespace zenkor

using zenkor::Capture;

struct zenkor_solver {
    zenkor::Session* Session = nullptr;
    zenkor_options Options = {};
    Capture Output, Messages;
    FILE* OwnOutput = nullptr;  // the capture streams, when the options name no streams
    FILE* OwnMessages = nullptr;
    std::vector<zenkor::ValueChange> Changes;
    std::string Error;
    std::atomic<bool> Busy{false};
};

namespace zenkor {
namespace {

// The options as the command line sets them.
void ApplyOptions(const zenkor_options& options) {
    Base->Zenkor.Verbose = options.trace ? -1 : 0;
    Base->Zenkor.PrintTimes = options.times ? -1 : 0;
    Base->Zenkor.Persistent = options.persistent ? -1 : 0;
}

zenkor_status StatusOf(const SessionEnd& end) {
    switch (end.Kind) {
        case END_OUTPUT: return ZENKOR_ERROR_OUTPUT;
        case END_FATAL: return ZENKOR_ERROR_FATAL;
        case END_MEMORY: return ZENKOR_ERROR_MEMORY;
        default: return ZENKOR_ERROR_ENDED;
    }
}

std::string EndText(const SessionEnd& end) {
    switch (end.Kind) {
        case END_OUTPUT: return "the output could not be written";
        case END_FATAL:
            return "a fatal condition ended the session; the solver is back at its start";
        case END_MEMORY: return "memory ran out; the solver is back at its start";
        default:
            return "the session ended with exit code " + std::to_string(end.Code) +
                   "; the solver is back at its start";
    }
}

// Runs `body` in the solver's session with the ends of a session caught. A session that ended
// is reset (the model is gone, the options stay); the output failing leaves the model as it is.
template <class Body>
zenkor_status Call(zenkor_solver* solver, int* exit_code, Body body) {
    if (solver->Busy.exchange(true)) return ZENKOR_ERROR_BUSY;
    solver->Output.Length = solver->Messages.Length = 0;
    if (solver->Output.Data != nullptr) solver->Output.Data[0] = '\0';
    if (solver->Messages.Data != nullptr) solver->Messages.Data[0] = '\0';
    solver->Changes.clear();
    solver->Error.clear();
    zenkor_status status = ZENKOR_OK;
    bool ended = false;  // the session ended: it goes back to its start
    {
        SessionScope scope(solver->Session);
        Base->Catching = true;
        InitStatistics();  // the stack depth is measured from this call's frame
        std::optional<SessionEnd> end;
        try {
            status = body();
        } catch (const SessionEnd& caught) {
            end = caught;
        } catch (const std::bad_alloc&) {
            end = SessionEnd{END_MEMORY, 134};
        } catch (...) {  // nothing else is thrown; should it be, it must not leave the library
            end = SessionEnd{END_FATAL, 134};
        }
        if (end) {
            status = StatusOf(*end);
            ended = end->Kind != END_OUTPUT;
            solver->Error = EndText(*end);
            if (exit_code != nullptr) *exit_code = end->Code;
        }
        Shell->Changes = nullptr;
        Shell->KeepReply = false;
        if (ended) {
            try {
                ResetSession();
                ApplyOptions(solver->Options);
            } catch (...) {
                // The reset needs no new memory; should it fail all the same, the session is
                // left as the reset got it.
            }
        }
        const bool failed = std::fflush(Base->Out) != 0 || std::ferror(Base->Out);
        if (failed && status == ZENKOR_OK) {
            status = ZENKOR_ERROR_OUTPUT;
            solver->Error = "the output could not be written";
        }
        std::clearerr(Base->Out);  // the next call reports what it wrote itself
        std::fflush(Base->Err);
        Base->Catching = false;
    }
    solver->Busy = false;
    return status;
}

// A call refused before it ran: the solver, when there is one, says why.
zenkor_status Refuse(zenkor_solver* solver, const char* why) {
    if (solver != nullptr && !solver->Busy) solver->Error = why;
    return ZENKOR_ERROR_ARGUMENT;
}

// A call that only reads, in the solver's session; a solver in a call on another thread (or
// further up this one's stack) is not read.
template <class Body>
zenkor_status Read(zenkor_solver* solver, Body body) {
    if (solver->Busy.exchange(true)) return ZENKOR_ERROR_BUSY;
    zenkor_status status;
    {
        SessionScope scope(solver->Session);
        status = body();
    }
    solver->Busy = false;
    return status;
}

// The ends of the calls that only read, inside Read.
zenkor_status NoVariable(zenkor_solver* solver, const char* why) {
    solver->Error = why;
    return ZENKOR_ERROR_NO_VARIABLE;
}
zenkor_status Done(zenkor_solver* solver) {
    solver->Error.clear();
    return ZENKOR_OK;
}

// The variable behind a handle, in the entered session; null for a handle that names none.
Variable* VariableOf(zenkor_var var) { return VarQuark2Variable(var); }

// A name the command language takes for a variable: one name token, all of it.
bool IsVariableName(const char* name) {
    const size_t length = std::strlen(name);
    if (length == 0 || length > 4096) return false;
    const TokenMatch match = MatchToken(SC_ARGS, name, length);
    return match.Rule == 25 && match.Length == length;
}

}  // namespace
}  // namespace zenkor

void zenkor::StartProgram(zenkor_solver* solver, int argc, char** argv) {
    SessionScope scope(solver->Session);
    StartUp(argc, argv);
}

extern "C" {

void zenkor_options_init(zenkor_options* options) {
    if (options != nullptr) *options = zenkor_options{0, 0, 0, nullptr, nullptr};
}

zenkor_status zenkor_open(const zenkor_options* options, zenkor_solver** solver) {
    if (solver == nullptr) return ZENKOR_ERROR_ARGUMENT;
    *solver = nullptr;
    zenkor_solver* made = new (std::nothrow) zenkor_solver;
    if (made == nullptr) return ZENKOR_ERROR_MEMORY;
    zenkor_options_init(&made->Options);
    if (options != nullptr) made->Options = *options;
    FILE* out = made->Options.output;
    FILE* err = made->Options.messages;
    if (out == nullptr) out = made->OwnOutput = zenkor::OpenCapture(&made->Output);
    if (err == nullptr) err = made->OwnMessages = zenkor::OpenCapture(&made->Messages);
    if (out != nullptr && err != nullptr) made->Session = zenkor::NewSession(out, err);
    if (made->Session == nullptr) {
        zenkor_close(made);
        return ZENKOR_ERROR_MEMORY;
    }
    {
        zenkor::SessionScope scope(made->Session);
        zenkor::ApplyOptions(made->Options);
    }
    *solver = made;
    return ZENKOR_OK;
}

void zenkor_close(zenkor_solver* solver) {
    if (solver == nullptr) return;
    if (solver->Session != nullptr) zenkor::DeleteSession(solver->Session);
    if (solver->OwnOutput != nullptr) std::fclose(solver->OwnOutput);
    if (solver->OwnMessages != nullptr) std::fclose(solver->OwnMessages);
    std::free(solver->Output.Data);
    std::free(solver->Messages.Data);
    delete solver;
}

zenkor_status zenkor_command(zenkor_solver* solver, const char* line, int* reply) {
    if (solver == nullptr || line == nullptr) return zenkor::Refuse(solver, "no line");
    const size_t length = std::strlen(line);
    const char* newline = static_cast<const char*>(std::memchr(line, '\n', length));
    if (newline != nullptr && newline != line + length - 1) {
        return zenkor::Refuse(solver,
                              "a command is one line: the text holds a newline before its end");
    }
    int answer = 0;
    const zenkor_status status = zenkor::Call(solver, nullptr, [&] {
        answer = zenkor::RunLine(line, length);
        return ZENKOR_OK;
    });
    if (reply != nullptr) *reply = answer;
    return status;
}

zenkor_status zenkor_run(zenkor_solver* solver, int fd, int interactive, int* exit_code) {
    if (solver == nullptr || fd < 0) return zenkor::Refuse(solver, "no descriptor");
    if (exit_code != nullptr) *exit_code = 0;
    return zenkor::Call(solver, exit_code, [&] {
        zenkor::RunSessionOn(fd, interactive != 0 ? 1 : 0);
        zenkor::FlushOutput();
        return ZENKOR_OK;
    });
}

const char* zenkor_output(zenkor_solver* solver, size_t* length) {
    if (solver == nullptr) {
        if (length != nullptr) *length = 0;
        return "";
    }
    return zenkor::CapturedText(solver->Output, length);
}

const char* zenkor_messages(zenkor_solver* solver, size_t* length) {
    if (solver == nullptr) {
        if (length != nullptr) *length = 0;
        return "";
    }
    return zenkor::CapturedText(solver->Messages, length);
}

const char* zenkor_error(zenkor_solver* solver) {
    if (solver == nullptr) return "no solver";
    return solver->Error.c_str();
}

zenkor_status zenkor_variable(zenkor_solver* solver, const char* name, zenkor_var* var) {
    if (solver == nullptr || name == nullptr || var == nullptr)
        return zenkor::Refuse(solver, "no name, or no place for the handle");
    if (!zenkor::IsVariableName(name)) {
        if (!solver->Busy) solver->Error = std::string("not a name of a variable: ") + name;
        return ZENKOR_ERROR_ARGUMENT;
    }
    return zenkor::Call(solver, nullptr, [&] {
        *var = zenkor::VarName2Variable(name)->Quark;
        return ZENKOR_OK;
    });
}

zenkor_status zenkor_find_variable(zenkor_solver* solver, const char* name, zenkor_var* var) {
    if (solver == nullptr || name == nullptr || var == nullptr)
        return zenkor::Refuse(solver, "no name, or no place for the handle");
    return zenkor::Read(solver, [&] {
        const auto* found = static_cast<const zenkor::Variable*>(
            zenkor::Store->VarCache.hashfield != nullptr
                ? zenkor::hash_get_data_by_string(&zenkor::Store->VarCache, name)
                : nullptr);
        if (found == nullptr) return zenkor::NoVariable(solver, "no variable has that name");
        *var = found->Quark;
        return zenkor::Done(solver);
    });
}

const char* zenkor_variable_name(zenkor_solver* solver, zenkor_var var) {
    if (solver == nullptr) return nullptr;
    const char* name = nullptr;
    zenkor::Read(solver, [&] {
        const zenkor::Variable* found = zenkor::VariableOf(var);
        if (found != nullptr) name = found->Name;
        return ZENKOR_OK;
    });
    return name;
}

zenkor_status zenkor_announce(zenkor_solver* solver, const zenkor_var* vars, size_t count,
                              int* reply) {
    if (solver == nullptr || (vars == nullptr && count > 0))
        return zenkor::Refuse(solver, "no variables");
    int answer = 0;
    const zenkor_status status = zenkor::Call(solver, nullptr, [&] {
        std::vector<zenkor::Variable*> named(count);
        for (size_t i = 0; i < count; i++) {
            named[i] = zenkor::VariableOf(vars[i]);
            if (named[i] == nullptr) {
                solver->Error = "the handle " + std::to_string(vars[i]) + " names no variable";
                return ZENKOR_ERROR_NO_VARIABLE;
            }
        }
        zenkor::Shell->Changes = &solver->Changes;
        answer = zenkor::RunNew(named.data(), count);
        return ZENKOR_OK;
    });
    if (reply != nullptr) *reply = answer;
    return status;
}

zenkor_status zenkor_drag(zenkor_solver* solver, const double* values, size_t count, int* reply) {
    if (solver == nullptr || (values == nullptr && count > 0))
        return zenkor::Refuse(solver, "no values");
    for (size_t i = 0; i < count; i++)
        if (!std::isfinite(values[i])) return zenkor::Refuse(solver, "a value is no finite number");
    int answer = 0;
    const zenkor_status status = zenkor::Call(solver, nullptr, [&] {
        zenkor::Shell->Changes = &solver->Changes;
        answer = zenkor::RunVal(values, count);
        return ZENKOR_OK;
    });
    if (reply != nullptr) *reply = answer;
    return status;
}

const zenkor_change* zenkor_changes(zenkor_solver* solver, size_t* count) {
    if (solver == nullptr || count == nullptr) {
        if (count != nullptr) *count = 0;
        return nullptr;
    }
    *count = solver->Changes.size();
    return reinterpret_cast<const zenkor_change*>(solver->Changes.data());
}

zenkor_status zenkor_value(zenkor_solver* solver, zenkor_var var, double* value) {
    if (solver == nullptr || value == nullptr)
        return zenkor::Refuse(solver, "no place for the value");
    return zenkor::Read(solver, [&] {
        const zenkor::Variable* found = zenkor::VariableOf(var);
        if (found == nullptr) return zenkor::NoVariable(solver, "the handle names no variable");
        *value = found->Value;
        return zenkor::Done(solver);
    });
}

zenkor_status zenkor_bounds(zenkor_solver* solver, zenkor_var var, double* lower, double* upper) {
    if (solver == nullptr || lower == nullptr || upper == nullptr)
        return zenkor::Refuse(solver, "no place for the bounds");
    return zenkor::Read(solver, [&] {
        const zenkor::Variable* found = zenkor::VariableOf(var);
        if (found == nullptr) return zenkor::NoVariable(solver, "the handle names no variable");
        *lower = found->LowerBound;
        *upper = found->UpperBound;
        return zenkor::Done(solver);
    });
}

void zenkor_interrupt(zenkor_solver* solver) {
    if (solver == nullptr || solver->Session == nullptr) return;
    zenkor::BaseSession& base = solver->Session->Base;
    if (base.SolveRunning) base.SolveInterrupted = 1;
}

const char* zenkor_status_name(int status) {
    switch (status) {
        case ZENKOR_OK: return "ZENKOR_OK";
        case ZENKOR_ERROR_ARGUMENT: return "ZENKOR_ERROR_ARGUMENT";
        case ZENKOR_ERROR_NO_VARIABLE: return "ZENKOR_ERROR_NO_VARIABLE";
        case ZENKOR_ERROR_ENDED: return "ZENKOR_ERROR_ENDED";
        case ZENKOR_ERROR_FATAL: return "ZENKOR_ERROR_FATAL";
        case ZENKOR_ERROR_MEMORY: return "ZENKOR_ERROR_MEMORY";
        case ZENKOR_ERROR_BUSY: return "ZENKOR_ERROR_BUSY";
        case ZENKOR_ERROR_OUTPUT: return "ZENKOR_ERROR_OUTPUT";
        default: return "ZENKOR_UNKNOWN_STATUS";
    }
}

const char* zenkor_version(void) { return ZENKOR_VERSION; }

}  // extern "C"
