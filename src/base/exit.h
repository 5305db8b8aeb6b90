// How the process ends, and the process number that its reports carry: the exit, and the fatal
// assertion line for conditions no caller can handle (out of memory, a full name table).
#pragma once

#include <cstdio>

namespace zenkor {

extern int pid;  // number of this process among cooperating solvers; always 0 here

// A driver that runs sessions inside one process (the fuzz target) sets this: Exit then calls
// it instead of ending the process. It must not return.
extern void (*ExitHook)(int code);

// How a session ended early, for the library's entry points: the one exception that crosses
// the modules. Inside a library call (Base->Catching) the ends below throw it instead of
// ending the process; the entry point turns it into a status and resets the solver.
enum SessionEndKind : int {
    END_EXIT = 0,    // "exit", "quit", the usage text, a fatal line of input: Exit(code)
    END_OUTPUT = 1,  // the output could not be written
    END_FATAL = 2,   // a fatal assertion
    END_MEMORY = 3,  // memory ran out
};
struct SessionEnd {
    int Kind;  // SessionEndKind
    int Code;  // the code the program exits with
};

// Ends the session with the code (buffered output is flushed first). Output that could not be
// written (a full disk, a closed descriptor) is reported on the error stream and turns a code
// of 0 into 1. Outside a library call it ends the process.
[[noreturn]] void Exit(int code);

// Ends the process at once with the code, standard output flushed: the program's signal
// handlers, which must not unwind.
[[noreturn]] void ExitProcess(int code);

// Flushes the output where the protocol delivers a reply or a solution. A write that fails is
// reported on the error stream and ends the session with 1: a client would otherwise wait for
// replies that never come, or read a truncated solution as a whole one.
void FlushOutput();

// Where replies are flushed. In the interactive dialect (FlushEveryReply) the output is
// flushed after every reply and solution. A driving program gets them when the solver is about
// to wait for more input (the reader calls FlushOutput before a read that would block) and
// before anything is written to the error stream, so that a log merging both keeps their
// order; input already waiting is answered without a write per line.
void FlushReply();  // FlushOutput in the interactive dialect, nothing otherwise

// Gives standard output a 64 KiB buffer when it is no terminal, and returns a stream for
// standard error that flushes standard output before each of its writes (standard error
// itself when no such stream can be made). For the program, once at start-up.
FILE* TieOutputStreams();

// Writes "FATAL: %s (%s) failed in line %d of file %s\n" to the error stream and aborts (in a
// library call: ends the session with END_FATAL).
[[noreturn]] void FatalAssertion(const char* what, const char* condition, int line, const char* file);

// Memory ran out: the fatal line "Out of memory", then as FatalAssertion, with END_MEMORY.
[[noreturn]] void OutOfMemory(int line, const char* file);

}  // namespace zenkor
