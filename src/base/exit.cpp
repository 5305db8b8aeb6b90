// The ends of the process: every exit goes through Exit or FatalAssertion.
#include "base/exit.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zenkor {

int pid = 0;

namespace {

// 1 when standard output could not be written; the reason is reported once.
int OutputFailed() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "Zenkor: cannot write the output: %s\n", std::strerror(errno));
    return 1;
}

// The write function of the tied standard error: standard output first, then the bytes, all of
// them, on descriptor 2.
ssize_t WriteStandardError(void*, const char* data, size_t size) {
    std::fflush(stdout);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(STDERR_FILENO, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(size);
}

}  // namespace

bool FlushEveryReply = true;

void FlushReply() {
    if (FlushEveryReply) FlushOutput();
}

void TieOutputStreams() {
    if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    const cookie_io_functions_t functions = {nullptr, WriteStandardError, nullptr, nullptr};
    if (FILE* tied = fopencookie(nullptr, "w", functions)) {
        std::setvbuf(tied, nullptr, _IONBF, 0);
        stderr = tied;
    }
}

void (*ExitHook)(int code) = nullptr;

void Exit(int code) {
    if (OutputFailed() && code == 0) code = 1;
    if (ExitHook != nullptr) ExitHook(code);
    std::exit(code);
}

void FlushOutput() {
    if (OutputFailed()) std::exit(1);
}

void FatalAssertion(const char* what, const char* condition, int line, const char* file) {
    std::fprintf(stderr, "FATAL: %s (%s) failed in line %d of file %s\n", what, condition, line,
                 file);
    std::abort();
}

}  // namespace zenkor
