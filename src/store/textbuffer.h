// A module-owned text buffer for the value texts: short texts use the fixed array, longer ones
// (a value like 1e300 prints hundreds of digits) a watched heap block that only grows. The text
// stays valid until the next TextClear of the same buffer.
#pragma once

#include <cstdio>
#include <cstring>

#include "base/diagnostics.h"
#include "base/mallocwatch.h"

namespace zenkor {

struct TextBuffer {
    char fixed[80];
    char* heap;        // null until a text does not fit into `fixed`
    size_t heap_size;
    size_t length;     // characters in the text, without the terminating null
};

inline char* TextData(TextBuffer& buffer) { return buffer.heap ? buffer.heap : buffer.fixed; }

inline void TextClear(TextBuffer& buffer) {
    buffer.length = 0;
    TextData(buffer)[0] = '\0';
}

// Makes room for `more` characters behind the text and its terminator.
inline void TextReserve(TextBuffer& buffer, size_t more) {
    const size_t needed = buffer.length + more + 1;
    const size_t capacity = buffer.heap ? buffer.heap_size : sizeof(buffer.fixed);
    if (needed <= capacity) return;
    size_t size = capacity * 2;
    while (size < needed) size *= 2;
    char* block = static_cast<char*>(WatchMalloc(size));
    memcpy(block, TextData(buffer), buffer.length + 1);
    WatchFree(buffer.heap);
    buffer.heap = block;
    buffer.heap_size = size;
}

inline void TextAppend(TextBuffer& buffer, const char* text) {
    const size_t n = strlen(text);
    TextReserve(buffer, n);
    memcpy(TextData(buffer) + buffer.length, text, n + 1);
    buffer.length += n;
}

// Appends the number printed with "%.2f", stripped of trailing zeros and a trailing point.
inline void TextAppendNumber(TextBuffer& buffer, double value) {
    const int n = snprintf(nullptr, 0, "%.2f", value);
    if (n <= 0) return;
    TextReserve(buffer, static_cast<size_t>(n));
    char* piece = TextData(buffer) + buffer.length;
    snprintf(piece, static_cast<size_t>(n) + 1, "%.2f", value);
    RemoveTailingZeros(piece);  // the piece holds a decimal point, so the walk stops inside it
    // A negative zero, or a tiny negative value, rounds to "-0": zero has no sign in a listing.
    if (strcmp(piece, "-0") == 0) strcpy(piece, "0");
    buffer.length += strlen(piece);
}

}  // namespace zenkor
