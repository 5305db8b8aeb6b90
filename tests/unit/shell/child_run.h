// Runs a piece of the program in a child process on a given standard input, and collects what
// it wrote and its exit status: for the tests of the command loop, which ends the process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace zenkor {

struct ChildRun {
    std::string Out, Err;  // Err is empty when the child's standard error went to Out
    int Rc;                // the exit status; -1 when the child did not exit
};

inline std::string ReadAll(FILE* file) {
    std::rewind(file);
    std::string text;
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    return text;
}

// Forks; the child reads `input` on standard input and runs `body` (which must end the
// process); with `merge_errors` its standard error goes with its standard output.
template <class Body>
ChildRun RunInChild(const std::string& input, bool merge_errors, Body body) {
    FILE* in = std::tmpfile();
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    std::fflush(in);
    std::rewind(in);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fileno(in), STDIN_FILENO);
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(merge_errors ? out : err), STDERR_FILENO);
        body();
        _exit(127);  // the body did not end the process
    }
    int status = 0;
    waitpid(child, &status, 0);
    ChildRun run{ReadAll(out), ReadAll(err), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    std::fclose(in), std::fclose(out), std::fclose(err);
    return run;
}

}  // namespace zenkor
