// The program's entry and the process-wide services every module uses: the process number,
// the exit, the fatal-signal report and the fatal assertion line.
#pragma once

namespace zenkor {

extern int pid;  // number of this process among cooperating solvers; always 0 here

// Start-up: settings, options, banner, signal handlers, then the command loop (never returns).
int Main(int argc, char** argv);

// The start-up steps before the command loop: seeds the random generator, sets the settings to
// their initial values, applies "ZENKORNICE", reads the one optional argument ("-h" prints the
// usage text and exits with 0), writes the banner and installs the signal handlers.
void StartUp(int argc, char** argv);

// The priority increment that a "ZENKORNICE" value asks for: its leading decimal integer, 0
// when it has none (out-of-range values saturate).
int NiceIncrement(const char* value);

// Ends the process with the code (buffered standard output is flushed). Also a signal handler.
[[noreturn]] void Exit(int code);

// Reports a fatal signal ("Pid %d got signal %d") and exits with 1.
void SigHandler(int signal_number);

// Writes "FATAL: %s (%s) failed in line %d of file %s\n" to standard error and aborts.
[[noreturn]] void FatalAssertion(const char* what, const char* condition, int line, const char* file);

}  // namespace zenkor
