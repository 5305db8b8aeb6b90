// The state of the current search branch, read by the value gate, the age of terms and the
// solvers, and set only by the solve driver.
#pragma once

#include <csignal>
#include <cstdint>

namespace zenkor {

enum SolverState : int32_t {
    STATE_NORMAL = 0,      // new values (IsNewVal) are protected
    STATE_RELAXED = 1,     // after the first failure: new values may move
    STATE_GIVEN_UP = 2,    // after the second failure: the branch yields no solution
    STATE_WRITE_BACK = 3,  // writing back the best solution: SetValue only stores
};

// A pre-solve or solve is running (set by the solve driver), and SIGINT asked it to stop (set by
// the signal handler of the interactive dialect, cleared by the driver).

}  // namespace zenkor
