// The microsecond clock and the solve timeout. The clock is a plain 32-bit count from its first
// reading, so a timeout test costs one clock read and one subtraction; all its arithmetic is
// unsigned and wraps.
#include "shell/timer.h"

#include <cstdio>
#include <sys/time.h>

#include "base/session.h"
#include "base/settings.h"
#include "shell/session.h"

namespace zenkor {

uint32_t GetTime() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    uint32_t seconds = static_cast<uint32_t>(now.tv_sec);
    if (Shell->Secs == 0) Shell->Secs = seconds;
    return (seconds - Shell->Secs) * 1000000u + static_cast<uint32_t>(now.tv_usec);
}

void StartTimeoutTimer() { Shell->TimeoutTimer = GetTime(); }

int TimeoutPassed() {
    uint32_t elapsed = GetTime() - Shell->TimeoutTimer;
    if (elapsed <= static_cast<uint32_t>(Base->Zenkor.Timeout) * 1000000u) return 0;
    StartTimeoutTimer();
    return 1;
}

void PrintTime() { std::fprintf(Base->Out, "Time: %8d\n", static_cast<int>(GetTime())); }

}  // namespace zenkor
