// The microsecond clock and the solve timeout, the line-buffered diagnostic printer and the
// trailing-zero cutter. The clock is a plain 32-bit count from its first reading, so a timeout
// test costs one clock read and one subtraction; all its arithmetic is unsigned and wraps.
// The diagnostic printer holds back text until a piece with a newline arrives; the pending text
// lives in a static buffer and moves to a larger watched block only when it outgrows it, so no
// text is ever cut off and normally no heap memory is held.
#include "shell/timer.h"

#include <cstdarg>
#include <cstring>
#include <sys/time.h>

#include "messages/mallocwatch.h"
#include "shell/settings.h"

namespace zenkor {
namespace {

uint32_t Secs = 0;          // seconds of the wall clock at the first GetTime, 0 until then
uint32_t TimeoutTimer = 0;  // GetTime value at which the current timeout interval started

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
