// The whole command language from arbitrary bytes, in one process: each input is a session on
// standard input (the machine dialect, or the interactive one when the first byte is odd), run
// until its end or an "exit", and the solver is reset to its start-up state after it. A small
// command file in the working folder gives "import" something to read.
#include <fcntl.h>
#include <setjmp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/exit.h"
#include "engine/reset.h"
#include "engine/solve.h"
#include "shell/main.h"
#include "shell/scanner.h"

namespace {

jmp_buf Back;

// Exit's hook: the session is over, back to the fuzzer.
void BackToFuzzer(int) { longjmp(Back, 1); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zenkor::InstallSolver();
    zenkor::ResetSolver();
    if (FILE* f = std::fopen("fuzz_import.zk", "w")) {
        std::fputs("add 1 i.v >= 2\nadd p R= 3 q\nnew i.v\nval 5\n# end\n", f);
        std::fclose(f);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("session", 0);
    if (fd < 0) return 0;
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    dup2(fd, STDIN_FILENO);
    close(fd);
    const int interactive = size > 0 && (data[0] & 1) != 0;
    zenkor::ExitHook = BackToFuzzer;
    if (setjmp(Back) == 0) zenkor::RunSession(interactive);
    zenkor::ExitHook = nullptr;
    zenkor::ResetSolver();
    return 0;
}
