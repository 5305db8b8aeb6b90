// The ends of the process: every exit goes through Exit or FatalAssertion.
#include "base/exit.h"

#include <cstdio>
#include <cstdlib>

namespace zenkor {

int pid = 0;

void Exit(int code) { std::exit(code); }

void FatalAssertion(const char* what, const char* condition, int line, const char* file) {
    std::fprintf(stderr, "FATAL: %s (%s) failed in line %d of file %s\n", what, condition, line,
                 file);
    std::abort();
}

}  // namespace zenkor
