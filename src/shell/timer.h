// The microsecond clock with the solve timeout, and the square that the geometry uses.
#pragma once

#include <cstdint>

#include "base/session.h"

namespace zenkor {

inline double sqr(double x) { return x * x; }

uint32_t GetTime();        // microseconds since the first call (32-bit, wraps)
void StartTimeoutTimer();  // the timeout interval starts now
int TimeoutPassed();       // CheckTimeout with a timeout set
// 1 when the interval ran out (and restarts it), else 0; no timeout set costs one test.
inline int CheckTimeout() { return Base->Zenkor.Timeout != 0 ? TimeoutPassed() : 0; }
void PrintTime();          // "Time: %8d\n" on standard output

}  // namespace zenkor
