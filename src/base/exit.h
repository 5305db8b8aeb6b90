// How the process ends, and the process number that its reports carry: the exit, and the fatal
// assertion line for conditions no caller can handle (out of memory, a full name table).
#pragma once

namespace zenkor {

extern int pid;  // number of this process among cooperating solvers; always 0 here

// Ends the process with the code (buffered standard output is flushed). Also a signal handler.
[[noreturn]] void Exit(int code);

// Writes "FATAL: %s (%s) failed in line %d of file %s\n" to standard error and aborts.
[[noreturn]] void FatalAssertion(const char* what, const char* condition, int line, const char* file);

}  // namespace zenkor
