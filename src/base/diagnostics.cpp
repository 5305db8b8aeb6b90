// The diagnostics writer and its number-text helper. The writer holds back text until a piece
// with a newline arrives; the pending text lives in a static buffer and moves to a larger
// watched block only when it outgrows it, so no text is ever cut off and normally no heap
// memory is held.
#include "base/diagnostics.h"

#include <cstdarg>
#include <cstring>

#include "base/mallocwatch.h"

namespace zenkor {
namespace {

constexpr std::size_t MSG_SIZE = 1u << 20;
char StaticMsg[MSG_SIZE];
char* Msg = StaticMsg;          // the pending text; StaticMsg or a larger watched block
std::size_t MsgSize = MSG_SIZE;  // bytes of storage behind Msg
std::size_t offset = 0;          // length of the pending text

// Makes room for `needed` bytes of pending text and its terminator.
void GrowMsg(std::size_t needed) {
    std::size_t size = MsgSize * 2;
    while (size < needed + 1) size *= 2;
    char* grown = static_cast<char*>(WatchMalloc(size));
    std::memcpy(grown, Msg, offset);
    if (Msg != StaticMsg) WatchFree(Msg);
    Msg = grown;
    MsgSize = size;
}

}  // namespace

void dbprintf(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(Msg + offset, MsgSize - offset, format, args);
    va_end(args);
    if (length < 0) {  // a format the library refuses: nothing to add
        va_end(again);
        return;
    }
    std::size_t piece = static_cast<std::size_t>(length);
    if (piece >= MsgSize - offset) {
        GrowMsg(offset + piece);
        std::vsnprintf(Msg + offset, MsgSize - offset, format, again);
    }
    va_end(again);
    bool ends_line = std::memchr(Msg + offset, '\n', piece) != nullptr;
    offset += piece;
    if (!ends_line) return;
    std::fwrite(Msg, 1, offset, stream);
    std::fflush(stream);
    offset = 0;
    if (Msg != StaticMsg) {
        WatchFree(Msg);
        Msg = StaticMsg;
        MsgSize = MSG_SIZE;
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
    offset = 0;
    if (Msg != StaticMsg) WatchFree(Msg);
    Msg = StaticMsg;
    MsgSize = MSG_SIZE;
}

}  // namespace zenkor
