// The program's entry: the start-up sequence, the fatal-signal report and the solver's entry
// points through which the shell reaches the engine above it.
#pragma once

namespace zenkor {

// The solver's entry points. The shell sits below the engine and reaches it only through these;
// the engine installs them before the command loop starts. Until then they do nothing and
// report nothing solved.
struct SolverEntry {
    void (*Init)();             // start-up of the solvers, before the first command
    int (*PreSolve)();          // 1 solved, 0 not
    int (*Solve)();             // 1 solved, 0 not
    void (*Analyse)(int, int);  // the "ana" command with its two numbers
    int (*Why)();               // the "why" command: its reply (the formulas named, 0, -1)
};
extern SolverEntry Solver;

// Start-up: settings, options, banner, signal handlers, then the command loop (never returns).
int Main(int argc, char** argv);

// The start-up steps before the command loop: seeds the random generator, sets the settings to
// their initial values, records the stack base of the statistics, applies "ZENKORNICE", reads
// the one optional argument ("-h" prints the usage text and exits with 0), writes the banner
// and installs the signal handlers.
void StartUp(int argc, char** argv);

// The priority increment that a "ZENKORNICE" value asks for: its leading decimal integer, 0
// when it has none (out-of-range values saturate).
int NiceIncrement(const char* value);

// SIGINT: on a terminal while a solve runs, asks the solve to stop (SolveInterrupted); otherwise
// ends the program with the signal's number as its status.
void Interrupt(int signal);

// Reports a fatal signal ("Pid %d got signal %d") and exits with 1.
void SigHandler(int signal_number);

}  // namespace zenkor
