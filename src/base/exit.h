// How the process ends, and the process number that its reports carry: the exit, and the fatal
// assertion line for conditions no caller can handle (out of memory, a full name table).
#pragma once

namespace zenkor {

extern int pid;  // number of this process among cooperating solvers; always 0 here

// A driver that runs sessions inside one process (the fuzz target) sets this: Exit then calls
// it instead of ending the process. It must not return.
extern void (*ExitHook)(int code);

// Ends the process with the code (buffered standard output is flushed). Output that could not
// be written (a full disk, a closed descriptor) is reported on standard error and turns a code
// of 0 into 1. Also a signal handler.
[[noreturn]] void Exit(int code);

// Flushes standard output where the protocol delivers a reply or a solution. A write that
// fails is reported on standard error and ends the process with 1: a client would otherwise
// wait for replies that never come, or read a truncated solution as a whole one.
void FlushOutput();

// Writes "FATAL: %s (%s) failed in line %d of file %s\n" to standard error and aborts.
[[noreturn]] void FatalAssertion(const char* what, const char* condition, int line, const char* file);

}  // namespace zenkor
