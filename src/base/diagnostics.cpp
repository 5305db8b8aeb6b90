// The diagnostics writer and its number-text helper. The writer holds back text until a piece
// with a newline arrives; the pending text lives in a static buffer and moves to a larger
// watched block only when it outgrows it, so no text is ever cut off and normally no heap
// memory is held.
#include "base/session.h"
#include "base/diagnostics.h"

#include <cstdarg>
#include <cstring>

#include "base/mallocwatch.h"

namespace zenkor {
namespace {


// Makes room for `needed` bytes of pending text and its terminator.
void GrowMsg(std::size_t needed) {
    std::size_t size = Base->MsgSize * 2;
    while (size < needed + 1) size *= 2;
    char* grown = static_cast<char*>(WatchMalloc(size));
    std::memcpy(grown, Base->Msg, Base->offset);
    if (Base->Msg != Base->DiagnosticsText) WatchFree(Base->Msg);
    Base->Msg = grown;
    Base->MsgSize = size;
}

}  // namespace

void dbprintf(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length =
        std::vsnprintf(Base->Msg + Base->offset, Base->MsgSize - Base->offset, format, args);
    va_end(args);
    if (length < 0) {  // a format the library refuses: nothing to add
        va_end(again);
        return;
    }
    std::size_t piece = static_cast<std::size_t>(length);
    if (piece >= Base->MsgSize - Base->offset) {
        GrowMsg(Base->offset + piece);
        std::vsnprintf(Base->Msg + Base->offset, Base->MsgSize - Base->offset, format, again);
    }
    va_end(again);
    bool ends_line = std::memchr(Base->Msg + Base->offset, '\n', piece) != nullptr;
    Base->offset += piece;
    if (!ends_line) return;
    std::fwrite(Base->Msg, 1, Base->offset, stream);
    std::fflush(stream);
    Base->offset = 0;
    if (Base->Msg != Base->DiagnosticsText) {
        WatchFree(Base->Msg);
        Base->Msg = Base->DiagnosticsText;
        Base->MsgSize = DIAGNOSTICS_SIZE;
    }
}

char* RemoveTailingZeros(char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0) {
        char last = text[length - 1];
        if (last != '0' && last != '.') break;
        text[--length] = '\0';
        if (last == '.') break;
    }
    return text;
}

void ResetDiagnostics() {
    Base->offset = 0;
    if (Base->Msg != Base->DiagnosticsText) WatchFree(Base->Msg);
    Base->Msg = Base->DiagnosticsText;
    Base->MsgSize = DIAGNOSTICS_SIZE;
}

}  // namespace zenkor
