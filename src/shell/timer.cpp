// The microsecond clock and the solve timeout. The clock is a plain 32-bit count from its first
// reading, so a timeout test costs one clock read and one subtraction; all its arithmetic is
// unsigned and wraps.
#include "shell/timer.h"

#include <cstdio>
#include <sys/time.h>

#include "base/settings.h"

namespace zenkor {
namespace {

uint32_t Secs = 0;          // seconds of the wall clock at the first GetTime, 0 until then
uint32_t TimeoutTimer = 0;  // GetTime value at which the current timeout interval started

}  // namespace

uint32_t GetTime() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    uint32_t seconds = static_cast<uint32_t>(now.tv_sec);
    if (Secs == 0) Secs = seconds;
    return (seconds - Secs) * 1000000u + static_cast<uint32_t>(now.tv_usec);
}

void StartTimeoutTimer() { TimeoutTimer = GetTime(); }

int CheckTimeout() {
    if (Zenkor.Timeout == 0) return 0;
    uint32_t elapsed = GetTime() - TimeoutTimer;
    if (elapsed <= static_cast<uint32_t>(Zenkor.Timeout) * 1000000u) return 0;
    StartTimeoutTimer();
    return 1;
}

void PrintTime() { std::printf("Time: %8d\n", static_cast<int>(GetTime())); }

}  // namespace zenkor
