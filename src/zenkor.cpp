// The program: a client of the library. It opens one solver whose output is standard output
// and standard error, runs the program's start-up in it (the one optional argument, the
// banner, the priority, the signal handlers), and runs the command loop on standard input.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "api/session.h"
#include "shell/main.h"
#include "zenkor.h"

struct zenkor_solver;

int main(int argc, char** argv) {
    zenkor_options options;
    zenkor_options_init(&options);
    options.output = stdout;
    options.messages = stderr;
    zenkor_solver* solver = nullptr;
    if (zenkor_open(&options, &solver) != ZENKOR_OK) {
        std::fputs("Zenkor: out of memory at start-up\n", stderr);
        return 1;
    }
    zenkor::StartProgram(solver, argc, argv);
    int code = 0;
    const zenkor_status status = zenkor_run(solver, STDIN_FILENO, isatty(STDIN_FILENO), &code);
    // A fatal condition aborts the program, as the fatal line says.
    if (status == ZENKOR_ERROR_FATAL || status == ZENKOR_ERROR_MEMORY) std::abort();
    return code;
}
