// The ends of the process: every exit goes through Exit or FatalAssertion.
#include "base/exit.h"
#include "base/session.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zenkor {

// Ends a session by throwing SessionEnd while Base->Catching is set, and otherwise ends the
// process. Normal exits first flush through OutputFailed, whose result can change the exit code;
// fatal ends print their line and skip that check. ExitProcess does not look at Catching.
int pid = 0;

namespace {

// 1 when the output could not be written; the reason is reported once.
int OutputFailed() {
    FILE* out = Base != nullptr ? Base->Out : stdout;
    // The stream's error flag stays set, so an earlier failed write counts even when this flush
    // succeeds.
    if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
    std::fprintf(Base != nullptr ? Base->Err : stderr, "Zenkor: cannot write the output: %s\n",
                 std::strerror(errno));
    return 1;
}

// The write function of the tied standard error: standard output first, then the bytes, all of
// them, on descriptor 2.
ssize_t WriteStandardError(void*, const char* data, size_t size) {
    std::fflush(stdout);
    size_t done = 0;
    while (done < size) {
        // A short write resumes where it stopped: if 60 of 100 bytes went out, the next call sends
        // 40 from data + 60.
        const ssize_t n = write(STDERR_FILENO, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(size);
}

}  // namespace


void FlushReply() {
    if (Base->FlushEveryReply) FlushOutput();
}

FILE* TieOutputStreams() {
    if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    const cookie_io_functions_t functions = {nullptr, WriteStandardError, nullptr, nullptr};
    FILE* tied = fopencookie(nullptr, "w", functions);
    if (tied == nullptr) return stderr;
    // Unbuffered, so text reaches WriteStandardError without waiting in this stream.
    std::setvbuf(tied, nullptr, _IONBF, 0);
    return tied;
}

void (*ExitHook)(int code) = nullptr;

void Exit(int code) {
    // OutputFailed stands first so that the flush happens for nonzero codes too; those are kept,
    // so 10 stays 10.
    if (OutputFailed() && code == 0) code = 1;
    // The hook comes before the Catching test, so when set it takes precedence over the throw.
    if (ExitHook != nullptr) ExitHook(code);
    if (Base->Catching) throw SessionEnd{END_EXIT, code};
    std::exit(code);
}

void ExitProcess(int code) {
    if (OutputFailed() && code == 0) code = 1;
    std::exit(code);
}

void FlushOutput() {
    if (!OutputFailed()) return;
    if (Base->Catching) throw SessionEnd{END_OUTPUT, 1};
    std::exit(1);
}

namespace {

[[noreturn]] void EndFatally(int kind, const char* what, const char* condition, int line,
                             const char* file) {
    std::fprintf(Base->Err, "FATAL: %s (%s) failed in line %d of file %s\n", what, condition, line,
                 file);
    if (Base->Catching) throw SessionEnd{kind, 134};
    std::abort();
}

}  // namespace

void FatalAssertion(const char* what, const char* condition, int line, const char* file) {
    EndFatally(END_FATAL, what, condition, line, file);
}

void OutOfMemory(int line, const char* file) {
    // Prints as "FATAL: Out of memory (0) failed in line ...".
    EndFatally(END_MEMORY, "Out of memory", "0", line, file);
}

}  // namespace zenkor
