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

// Where replies are flushed. In the interactive dialect (FlushEveryReply) standard output is
// flushed after every reply and solution. A driving program gets them when the solver is about
// to wait for more input (the reader calls FlushOutput before a read that would block) and
// before anything is written to standard error, so that a log merging both keeps their order;
// input already waiting is answered without a write per line.
extern bool FlushEveryReply;
void FlushReply();  // FlushOutput in the interactive dialect, nothing otherwise

// Gives standard output a 64 KiB buffer when it is no terminal, and puts standard error behind
// a stream that flushes standard output before each of its writes. Called once at start-up,
// before any output.
void TieOutputStreams();

// Writes "FATAL: %s (%s) failed in line %d of file %s\n" to standard error and aborts.
[[noreturn]] void FatalAssertion(const char* what, const char* condition, int line, const char* file);

}  // namespace zenkor
