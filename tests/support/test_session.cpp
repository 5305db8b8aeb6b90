// The one session that the modules' tests, the benchmarks of the modules and the fuzz target
// run in: a solver's records as they are before its start-up, entered on the main thread
// before main runs, so that a test builds the state it needs through the program's own
// functions, from nothing.
#include <cstdio>

#include "api/session.h"

namespace {

zenkor::Session* EnterTestSession() {
    auto* session = new zenkor::Session;
    session->Base.Out = stdout;
    session->Base.Err = stderr;
    zenkor::EnterSession(session);
    return session;
}

zenkor::Session* const TestSession = EnterTestSession();

}  // namespace
