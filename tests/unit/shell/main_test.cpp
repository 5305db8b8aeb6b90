// Start-up: the settings it sets, the one optional argument, the priority increment, the
// banner, and the signal handlers with their exit codes; the fatal assertion line.
#include "base/session.h"
#include "shell/main.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "base/exit.h"
#include "base/settings.h"

namespace zenkor {
namespace {

// StartUp must write exactly this text to stderr: the settings test compares the whole output, so
// one extra or changed character there fails every case.
const std::string BANNER =
    "ZENKOR - The Solver (UNIX version) - Version  11.8.x - Mar  7 1996\n"
    "      ,,Der Solver hat immer Recht!''\n";

// The strings are taken by value because StartUp wants writable char pointers; they stay valid
// until this call returns.
void StartWith(std::vector<std::string> args) {
    std::vector<char*> argv;
    static char name[] = "zenkor";
    argv.push_back(name);
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The closing null pointer is not counted: {"-v"} makes three entries, so argc is 2.
    StartUp(static_cast<int>(argv.size()) - 1, argv.data());
}

TEST(StartUp, SetsTheSettingsAndTakesOnlyASingleKnownArgument) {
    struct {
        std::vector<std::string> Args;
        int Verbose, Persistent, PrintTimes;
    } cases[] = {
        {{}, 0, 0, 0},          {{"-v"}, -1, 0, 0},       {{"-p"}, 0, -1, 0},
        {{"-t"}, 0, 0, -1},     {{"-v", "-t"}, 0, 0, 0},  {{"-x"}, 0, 0, 0},
        {{"-#d:t"}, 0, 0, 0},   {{"-vt"}, 0, 0, 0},       {{"-v", "-p", "-t"}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // 7 is a value no case expects, so a setting that StartUp failed to write would show.
        Base->Zenkor.Verbose = Base->Zenkor.Persistent = Base->Zenkor.PrintTimes = 7;
        Base->Zenkor.Timeout = 9;
        Base->Zenkor.ShowHidden = 1;
        Base->Zenkor.Epsilon = Base->Zenkor.Epsilon2 = 1.0;
        Base->Zenkor.AllowCycles = 0;  // not the start-up's: it keeps whatever it holds
        Base->Zenkor.NFormulas = 3;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        StartWith(c.Args);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        // Args[0] exists only for a non-empty list, hence the separate label for a start without
        // arguments.
        std::string label = c.Args.empty() ? "(none)" : c.Args[0];
        EXPECT_EQ(out, "") << label;
        EXPECT_EQ(err, BANNER) << label;
        EXPECT_EQ(Base->Zenkor.Verbose, c.Verbose) << label;
        EXPECT_EQ(Base->Zenkor.Persistent, c.Persistent) << label;
        EXPECT_EQ(Base->Zenkor.PrintTimes, c.PrintTimes) << label;
        EXPECT_EQ(Base->Zenkor.Timeout, 0);
        EXPECT_EQ(Base->Zenkor.ShowHidden, 0);
        EXPECT_EQ(Base->Zenkor.Epsilon, 0.005);
        // The square of 0.005, compared exactly and without a tolerance.
        EXPECT_EQ(Base->Zenkor.Epsilon2, 2.5e-5);
        EXPECT_EQ(Base->Zenkor.AllowCycles, 0);
        EXPECT_EQ(Base->Zenkor.NFormulas, 3);
    }
    // StartUp leaves these two fields alone, so the loop's 0 and 3 would otherwise outlast this
    // test.
    Base->Zenkor.AllowCycles = 1;
    Base->Zenkor.NFormulas = 0;
}

TEST(StartUpDeathTest, HelpPrintsTheUsageTextBeforeTheBannerAndExitsWithZero) {
    // The pattern is matched against the child's stderr, and its closing anchor leaves no room for
    // a banner after the usage text.
    EXPECT_EXIT(StartWith({"-h"}), testing::ExitedWithCode(0),
                "^Aufruf: zenkor Parameter\n\nAkzeptierte Parameter:\n -h diese Hilfe\n"
                " -v verbose: Zeige Zwischenergebnisse des Solvers an\n"
                ".*       angegeben werden\\.\n$");
}

// Leading blanks and a sign are accepted and reading stops at the first other character, so " 7x"
// gives 7; without digits the result is 0. Values out of range are clamped to the same magnitude
// on both sides, so the lower end is -INT_MAX, not INT_MIN.
TEST(NiceIncrement, ReadsTheLeadingDecimalNumber) {
    struct {
        const char* Value;
        int Increment;
    } cases[] = {
        {"5", 5}, {"-3", -3}, {" 7x", 7}, {"+4", 4}, {"abc", 0}, {"", 0}, {"x5", 0},
        {"99999999999", INT_MAX}, {"-99999999999", -INT_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(NiceIncrement(c.Value), c.Increment) << c.Value;
}

TEST(StartUpDeathTest, ZenkorNiceLowersThePriority) {
    // In a child, so that the test process keeps its priority: the exit code is the change.
    auto change_for = [](const char* value) {
        setenv("ZENKORNICE", value, 1);
        int before = getpriority(PRIO_PROCESS, 0);
        StartWith({});
        std::exit(getpriority(PRIO_PROCESS, 0) - before);
    };
    int before = getpriority(PRIO_PROCESS, 0);
    // Nice values stop at 19: from 0 the change is 3, from 18 only 1.
    int expected = (before + 3 > 19 ? 19 : before + 3) - before;
    EXPECT_EXIT(change_for("3"), testing::ExitedWithCode(expected), "");
    // A value without a leading number counts as increment 0, so the priority stays as it was.
    EXPECT_EXIT(change_for("none"), testing::ExitedWithCode(0), "");
}

// SIGINT, SIGHUP and SIGTERM end the process at once with the signal's number; the fault
// signals print the fatal-signal line and end it with 1.
TEST(StartUpDeathTest, SignalsEndTheProcessWithTheirCodes) {
    // SIGHUP's own number equals the exit code of the fault signals, so only Tail tells the two
    // kinds apart: its anchor demands that nothing follows the banner for the first three. The
    // numbers 11, 7 and 8 in the texts are Linux's.
    struct {
        int Signal, Code;
        const char* Tail;
    } cases[] = {
        {SIGINT, 2, "Recht!''\n$"},
        {SIGHUP, 1, "Recht!''\n$"},
        {SIGTERM, 15, "Recht!''\n$"},
        {SIGSEGV, 1, "Recht!''\nPid 0 got signal 11\n$"},
        {SIGBUS, 1, "Recht!''\nPid 0 got signal 7\n$"},
        {SIGFPE, 1, "Recht!''\nPid 0 got signal 8\n$"},
    };
    for (const auto& c : cases) {
        // The handlers are installed in the child only. ExitedWithCode requires a regular exit, so
        // a signal left to its default action, which kills the process, fails the case.
        EXPECT_EXIT(
            {
                StartWith({});
                raise(c.Signal);
            },
            testing::ExitedWithCode(c.Code), c.Tail)
            << "signal " << c.Signal;
    }
}

TEST(FatalAssertionDeathTest, WritesTheAssertionLineAndAborts) {
    // Both anchors make this line the whole of stderr; the parentheses are escaped to match
    // literally.
    EXPECT_DEATH(FatalAssertion("Out of memory", "0", 42, "mallocwatch"),
                 "^FATAL: Out of memory \\(0\\) failed in line 42 of file mallocwatch\n$");
}

}  // namespace
}  // namespace zenkor
