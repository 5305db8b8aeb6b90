// The ends of the process: every exit goes through Exit or FatalAssertion.
#include "base/exit.h"

#include <cstdio>
#include <cerrno>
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

}  // namespace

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
