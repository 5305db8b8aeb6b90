// The microsecond clock with the solve timeout, and the square that the geometry uses.
#pragma once

#include <cstdint>

namespace zenkor {

inline double sqr(double x) { return x * x; }

uint32_t GetTime();        // microseconds since the first call (32-bit, wraps)
void StartTimeoutTimer();  // the timeout interval starts now
int CheckTimeout();        // 1 when the interval ran out (and restarts it), else 0
void PrintTime();          // "Time: %8d\n" on standard output

}  // namespace zenkor
