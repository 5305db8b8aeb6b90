// The diagnostics writer every layer prints warnings through, and the trailing-zero cutter of
// the number texts.
#pragma once

#include <cstdio>

namespace zenkor {

// Formats like printf; text is held back until a piece with a newline arrives, then the whole
// pending text goes to that piece's stream and the stream is flushed.
void dbprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Drops held-back text, as at start-up.
void ResetDiagnostics();

// Strips trailing zeros of a decimal number and a trailing point, in place: 2.50 -> 2.5.
char* RemoveTailingZeros(char* text);

}  // namespace zenkor
