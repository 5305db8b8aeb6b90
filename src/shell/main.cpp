// The program's entry: the settings record `Zenkor`, the process number, the start-up sequence
// (option, banner, signal handlers) and the ways the process ends. After start-up control
// passes to the command loop, which never returns; every end of the process goes through Exit
// or FatalAssertion.
#include "shell/main.h"

#include <cctype>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "base/diagnostics.h"
#include "base/session.h"
#include "base/state.h"
#include "base/exit.h"
#include "base/settings.h"
#include "messages/statistics.h"
#include "shell/reader.h"
#include "shell/scanner.h"
#include "shell/session.h"
#include "store/variable.h"

namespace zenkor {

namespace {

void NoInit() {}
int NothingSolved() { return 0; }
void NoAnalysis(int, int) {}
int NothingToExplain() { return 0; }

// The build date in the banner is fixed, so that the banner is the same on every build.
constexpr const char* VERSION_TEXT = "Version  11.8";
constexpr const char* VERSION_SUFFIX = "x";
constexpr const char* BUILD_DATE = "Mar  7 1996";

constexpr const char* USAGE_TEXT =
    "Aufruf: %s Parameter\n\n"
    "Akzeptierte Parameter:\n"
    " -h diese Hilfe\n"
    " -v verbose: Zeige Zwischenergebnisse des Solvers an\n"
    " -t times: Zeige die Berechnungszeiten an\n"
    " -p persistent: Variablen werden nicht automatisch geloescht\n"
    " -#... Spezifiziere die Debug-Stufen (nur bei der Debug-Version\n"
    "       des Solvers. Es muessen die zu kontrollierenden Funktionsnamen\n"
    "       angegeben werden.\n";

void InitSettings() {
    Base->Zenkor.Verbose = 0;
    Base->Zenkor.Persistent = 0;
    Base->Zenkor.PrintTimes = 0;
    Base->Zenkor.Timeout = 0;
    Base->Zenkor.ShowHidden = 0;
    Base->Zenkor.Epsilon = 0.005;
    Base->Zenkor.Epsilon2 = 2.5e-5;
}

// Only a single argument is looked at; anything unknown (and "-#...") is ignored silently.
void ReadOption(int argc, char** argv) {
    if (argc != 2) return;
    const char* option = argv[1];
    if (std::strcmp(option, "-h") == 0) {
        std::fprintf(Base->Err, USAGE_TEXT, argv[0]);
        Exit(0);
    }
    if (std::strcmp(option, "-v") == 0) Base->Zenkor.Verbose = -1;
    if (std::strcmp(option, "-p") == 0) Base->Zenkor.Persistent = -1;
    if (std::strcmp(option, "-t") == 0) Base->Zenkor.PrintTimes = -1;
}

void InstallSignalHandlers() {
    std::signal(SIGINT, Interrupt);
    std::signal(SIGHUP, ExitProcess);
    std::signal(SIGTERM, ExitProcess);
    std::signal(SIGSEGV, SigHandler);
    std::signal(SIGBUS, SigHandler);
    std::signal(SIGFPE, SigHandler);
}

}  // namespace

// SIGINT on a terminal while a solve runs asks the solve to stop (it returns to the prompt with
// the model intact); at the prompt, and in the machine dialect, it ends the program.
void Interrupt(int signal) {
    if (Shell != nullptr && Shell->ShowPrompt && Base->SolveRunning) {
        Base->SolveInterrupted = 1;
        return;
    }
    ExitProcess(signal);
}

SolverEntry Solver = {NoInit, NothingSolved, NothingSolved, NoAnalysis, NothingToExplain};

int NiceIncrement(const char* value) {
    const char* p = value;
    while (std::isspace(static_cast<unsigned char>(*p))) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long magnitude = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (*p - '0');
        p++;
    }
    if (magnitude > INT_MAX) magnitude = INT_MAX;
    return static_cast<int>(negative ? -magnitude : magnitude);
}

void StartUp(int argc, char** argv) {
    Base->Out = stdout;
    Base->Err = TieOutputStreams();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    InitSettings();
    InitStatistics();
    if (const char* nice_value = std::getenv("ZENKORNICE")) {
        // A refused priority change is no reason not to run.
        if (nice(NiceIncrement(nice_value)) == -1) {}
    }
    ReadOption(argc, argv);
    std::fprintf(Base->Err, "ZENKOR - The Solver (UNIX version) - %s.%s - %s\n", VERSION_TEXT,
                 VERSION_SUFFIX, BUILD_DATE);
    std::fprintf(Base->Err, "      ,,Der Solver hat immer Recht!''\n");
    InstallSignalHandlers();
    std::fflush(Base->Out);
}

int Main(int argc, char** argv) {
    StartUp(argc, argv);
    Solver.Init();
    ParseInput();
    return 0;  // not reached: the command loop ends the process
}

void SigHandler(int signal_number) {
    if (Base != nullptr) dbprintf(Base->Err, "Pid %d got signal %d\n", pid, signal_number);
    ExitProcess(1);
}

}  // namespace zenkor
