// The microsecond clock with the solve timeout, and the small text and number helpers of the
// shell: the line-buffered diagnostic printer and the trailing-zero cutter.
#pragma once

#include <cstdint>
#include <cstdio>

namespace zenkor {

// Formats like printf; text is held back until a piece with a newline arrives, then the whole
// pending text goes to that piece's stream and the stream is flushed.
void dbprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Strips trailing zeros of a decimal number and a trailing point, in place: 2.50 -> 2.5.
char* RemoveTailingZeros(char* text);

inline double sqr(double x) { return x * x; }

uint32_t GetTime();        // microseconds since the first call (32-bit, wraps)
void StartTimeoutTimer();  // the timeout interval starts now
int CheckTimeout();        // 1 when the interval ran out (and restarts it), else 0
void PrintTime();          // "Time: %8d\n" on standard output

}  // namespace zenkor
