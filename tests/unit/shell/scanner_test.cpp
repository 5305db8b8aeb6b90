// The matching discipline of the command scanner (longest match, lowest rule on ties, start
// conditions), and the command loop on inputs that outgrow the 16384-byte input buffer.
#include "shell/scanner.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "child_run.h"
#include "shell/help.h"

namespace zenkor {
namespace {

struct MatchCase {
    int Condition;
    const char* Text;
    int Rule;
    std::size_t Length;
};

const MatchCase MATCH_CASES[] = {
    // keywords need no blank after them
    {SC_COMMAND, "addx.v\n", 2, 3},
    {SC_COMMAND, "add\n", 2, 3},
    {SC_COMMAND, "add|x\n", 3, 4},
    {SC_COMMAND, "add12 a\n", 1, 5},
    {SC_COMMAND, "add007\n", 1, 6},
    {SC_COMMAND, "setx 5\n", 4, 3},
    {SC_COMMAND, "weight\n", 5, 6},
    {SC_COMMAND, "del 3\n", 6, 3},
    {SC_COMMAND, "purge new\n", 7, 5},
    {SC_COMMAND, "new a.v\n", 8, 3},
    {SC_COMMAND, "val 5\n", 9, 3},
    {SC_COMMAND, "hide a\n", 10, 4},
    {SC_COMMAND, "unhidex\n", 11, 6},
    {SC_COMMAND, "rmode\n", 17, 5},
    {SC_COMMAND, "import a\n", 19, 6},
    // listvalues and listformulas only when the line ends right after them
    {SC_COMMAND, "listvalues\n", 12, 10},
    {SC_COMMAND, "list \tvalues\n", 12, 12},
    {SC_COMMAND, "listvalues \n", 14, 11},
    {SC_COMMAND, "listformulas\n", 13, 12},
    {SC_COMMAND, "listformulasx\n", 14, 13},
    {SC_COMMAND, "list\n", 14, 4},
    {SC_COMMAND, "status of it\n", 15, 12},
    {SC_COMMAND, "ana 3 4\n", 16, 8},
    {SC_COMMAND, "ana", 40, 1},  // without its newline "ana" is no command
    {SC_COMMAND, "exit\n", 18, 5},
    {SC_COMMAND, "exit \n", 40, 1},
    {SC_COMMAND, "quit now\n", 18, 9},
    {SC_COMMAND, "# note\n", 20, 7},
    // "help" takes its line; before it was a line in error, and in the arguments it is a name
    {SC_COMMAND, "help\n", 43, 5},
    {SC_COMMAND, "help add now\n", 43, 13},
    {SC_COMMAND, "helpx\n", 43, 6},
    {SC_COMMAND, "hel\n", 40, 1},
    {SC_COMMAND, "help", 40, 1},
    {SC_ARGS, "help.v\n", 25, 6},
    {SC_COMMAND, " \t \n", 38, 3},
    {SC_COMMAND, "\n", 39, 1},
    {SC_COMMAND, "x\n", 40, 1},
    {SC_COMMAND, "points\n", 40, 1},
    {SC_RMODE, "points\n", 21, 6},
    {SC_RMODE, "radius wobbel\n", 22, 6},
    {SC_RMODE, "wobbel\n", 23, 6},
    {SC_RMODE, "point\n", 40, 1},
    {SC_RMODE, "5\n", 40, 1},
    // numbers and names: a tie goes to the number
    {SC_ARGS, "2x \n", 25, 2},
    {SC_ARGS, "2.5 \n", 24, 3},
    {SC_ARGS, "1.2.3\n", 24, 5},
    {SC_ARGS, ".\n", 24, 1},
    {SC_ARGS, "1e5\n", 25, 3},
    {SC_ARGS, "a.v=\n", 25, 3},
    {SC_ARGS, "_p1\n", 25, 3},
    {SC_ARGS, "P= Q\n", 26, 2},
    {SC_ARGS, "Pa=\n", 25, 2},
    {SC_ARGS, "R=\n", 27, 2},
    {SC_ARGS, "L=\n", 28, 2},
    {SC_ARGS, "=Max a\n", 29, 4},
    {SC_ARGS, "=Mx\n", 33, 1},
    {SC_ARGS, "=:\n", 33, 2},
    {SC_ARGS, "= 3\n", 33, 1},
    {SC_ARGS, "+3\n", 30, 1},
    {SC_ARGS, "-3\n", 31, 1},
    {SC_ARGS, "> 2\n", 32, 1},
    {SC_ARGS, ">=2\n", 32, 2},
    {SC_ARGS, "<\n", 34, 1},
    {SC_ARGS, "<=\n", 34, 2},
    {SC_ARGS, "fix: a\n", 35, 4},
    {SC_ARGS, "fix a\n", 25, 3},
    {SC_ARGS, "# x\n", 40, 1},
    {SC_ARGS, "add\n", 25, 3},  // keywords are names in the arguments
    {SC_IMPORT, "  a.zk\n", 36, 2},
    {SC_IMPORT, "a.zk b\n", 37, 4},
    {SC_IMPORT, "#x|*\n", 37, 4},
    {SC_IMPORT, "\n", 39, 1},
    // a line in error takes the rest of the line with its newline
    {SC_ERROR, "abc def\n", 41, 8},
    {SC_ERROR, "  \n", 41, 3},
    {SC_ERROR, "\n", 39, 1},
    {SC_ERROR, "abc", 40, 1},
    {SC_ERROR, "  abc", 38, 2},
};

TEST(MatchToken, TakesTheLongestMatchAndTheLowestRuleOnTies) {
    for (const MatchCase& c : MATCH_CASES) {
        TokenMatch match = MatchToken(c.Condition, c.Text, std::strlen(c.Text));
        EXPECT_EQ(match.Rule, c.Rule) << "condition " << c.Condition << ", text \"" << c.Text << "\"";
        EXPECT_EQ(match.Length, c.Length) << "condition " << c.Condition << ", text \"" << c.Text << "\"";
    }
}

TEST(MatchToken, NothingMatchesAnEmptyText) {
    for (int condition : {SC_COMMAND, SC_ARGS, SC_RMODE, SC_IMPORT, SC_ERROR}) {
        TokenMatch match = MatchToken(condition, "", 0);
        EXPECT_EQ(match.Rule, 0);
        EXPECT_EQ(match.Length, 0u);
    }
}

TEST(MatchToken, SeesNoFurtherThanTheGivenLength) {
    EXPECT_EQ(MatchToken(SC_COMMAND, "exit\n", 4).Rule, 40);
    EXPECT_EQ(MatchToken(SC_COMMAND, "add12", 4).Length, 4u);
}

// The short way for names, numbers and blanks takes what trying every rule takes, on random
// texts over the bytes that matter (every name byte class, the operator letters, blanks,
// dots, signs, line ends and a byte above 127), cut at every length.
TEST(MatchToken, ShortWayAgreesWithEveryRule) {
    const char alphabet[] = "aPRLfxz_09.5 \t=+-<>:M\n#\xe4";
    std::mt19937 random(4711);
    for (int i = 0; i < 20000; i++) {
        char text[12];
        for (char& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
        for (std::size_t length = 0; length <= sizeof text; length++) {
            for (int condition : {SC_COMMAND, SC_ARGS, SC_RMODE, SC_IMPORT, SC_ERROR}) {
                const TokenMatch fast = MatchToken(condition, text, length);
                const TokenMatch rules = MatchTokenByRules(condition, text, length);
                ASSERT_EQ(fast.Rule, rules.Rule) << std::string(text, length);
                ASSERT_EQ(fast.Length, rules.Length) << std::string(text, length);
            }
        }
    }
}

using LoopRun = ChildRun;

// Runs the command loop in a child process on the input, as the program does on a pipe.
LoopRun RunCommandLoop(const std::string& input) {
    return RunInChild(input, false, [] { ParseInput(); });
}

const std::string END_LINES = "End Of File\nEND\nEnd Of File\nEND\n";

TEST(CommandLoop, TokensAndLinesLongerThanTheInputBufferWork) {
    std::string long_comment = "#" + std::string(100000, 'c') + "\n";
    std::string many_words = "rmode";
    for (int i = 0; i < 10000; i++) many_words += " points";
    many_words += "\n";
    std::string long_name(40000, 'f');
    std::string long_error = "*" + std::string(40000, 'e') + "\n";
    LoopRun run = RunCommandLoop(long_comment + many_words + "import " + long_name + "\n" + long_error +
                             "# still in step\n");
    EXPECT_EQ(run.Out, "$ 0\n$ 0\n$ 0\n$ -10\n$ 0\n" + END_LINES);
    EXPECT_EQ(run.Err, "ERROR: Could not open " + long_name + ".\n");
    EXPECT_EQ(run.Rc, 0);
}

TEST(CommandLoop, ManyLinesAcrossBufferRefillsEachGetOneReply) {
    std::string input, expected;
    for (int i = 0; i < 6000; i++) {
        input += i % 3 == 0 ? "# a comment\n" : i % 3 == 1 ? "\n" : "rmode wobbel\n";
        expected += "$ 0\n";
    }
    LoopRun run = RunCommandLoop(input);
    EXPECT_EQ(run.Out, expected + END_LINES);
    EXPECT_EQ(run.Rc, 0);
}

// A last line without a line end is carried out and answered before the end lines, whatever
// its length against the input buffer: inputs of 16382 to 16385 bytes end right before, at and
// after the last byte that a first read fills.
TEST(CommandLoop, LastLineWithoutLineEndIsALine) {
    const std::string before = "# before\n";
    for (std::size_t total : {std::size_t{16}, INPUT_BUFFER_SIZE - 2, INPUT_BUFFER_SIZE - 1,
                              INPUT_BUFFER_SIZE, INPUT_BUFFER_SIZE + 1, 3 * INPUT_BUFFER_SIZE}) {
        const std::size_t last = total - before.size();
        LoopRun comment = RunCommandLoop(before + "#" + std::string(last - 1, 'c'));
        EXPECT_EQ(comment.Out, "$ 0\n$ 0\n" + END_LINES) << total;
        LoopRun error = RunCommandLoop(before + "*" + std::string(last - 1, 'e'));
        EXPECT_EQ(error.Out, "$ 0\n$ -10\n" + END_LINES) << total;
    }
}

// "help" answers in the machine dialect with its text and the reply 0 (-1 for a word it has
// no help on); a name that begins with "help" is read as before.
TEST(CommandLoop, HelpAnswersWithItsTextAndAReply) {
    testing::internal::CaptureStdout();
    ShowHelp("");
    const std::string overview = testing::internal::GetCapturedStdout();
    LoopRun run = RunCommandLoop("help\nhelp nothing\nset help.v 3\nadd 1 help.v = 2\n");
    EXPECT_EQ(run.Out, overview + "$ 0\n$ -1\n$ 0\n$ 1\n" + END_LINES);
    EXPECT_EQ(run.Err, "No help on 'nothing': help lists the commands.\n");
}

std::string StatusReport(const char* bytes, const char* epsilon = "0.005000", int cycles = 1,
                         int hidden = 0, int timeout = 0, int formulas = 0) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "Status:\n  max weight:      10\n  allow cycles:    %d\n  show hidden:     %d\n"
                  "  epsilon:         %s\n  timeout:         %d\n  bytes allocated: %s\n"
                  "  # formulas:      %d\n",
                  cycles, hidden, epsilon, timeout, bytes, formulas);
    return text;
}

// Only the shell allocates here (no start-up): standard input's 16384-byte buffer and the 8
// "new" slots, each with its 8-byte header, 16392 + 72 = 16464 bytes. An import's buffer
// (16392) raises the peak to 32856 and is released at the end of the file.
TEST(CommandLoop, StatusReportsTheBytesOfTheMemoryWatch) {
    char path[] = "/tmp/zenkor_status_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "# a comment\n", 12), 12);
    close(fd);
    LoopRun run = RunCommandLoop(std::string("status\nimport ") + path + "\nstatus now\n");
    unlink(path);
    EXPECT_EQ(run.Out, StatusReport("16464/16464 (16k/16k)") + "$ 0\n" +
                           "$ 0\nEnd Of File\nEND\n$ 0\n" +
                           StatusReport("16464/32856 (16k/32k)") + "$ 0\n" + END_LINES);
}

// The settings and the formula count as the commands left them; KiB by integer division.
TEST(CommandLoop, StatusShowsTheSettingsAndTheFormulaCount) {
    LoopRun run = RunCommandLoop(
        "set epsilon 0.25\nset timeout 3\nset allowcycles 0\nset showhidden 1\n"
        "add 1 a.v = 2\nadd 1 b.v >= 1\nstatus\n");
    std::size_t at = run.Out.find("Status:\n");
    ASSERT_NE(at, std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.substr(0, at), "$ 0\n$ 0\n$ 0\n$ 0\n$ 1\n$ 2\n");
    int now = 0, peak = 0, now_k = 0, peak_k = 0;
    std::size_t bytes = run.Out.find("  bytes allocated: ");
    ASSERT_EQ(std::sscanf(run.Out.c_str() + bytes, "  bytes allocated: %d/%d (%dk/%dk)", &now,
                          &peak, &now_k, &peak_k),
              4);
    EXPECT_LE(now, peak);
    EXPECT_EQ(now_k, now / 1024);
    EXPECT_EQ(peak_k, peak / 1024);
    char figures[64];
    std::snprintf(figures, sizeof figures, "%d/%d (%dk/%dk)", now, peak, now_k, peak_k);
    EXPECT_EQ(run.Out.substr(at), StatusReport(figures, "0.250000", 0, 1, 3, 2) + "$ 0\n" + END_LINES);
}

TEST(CommandLoopDeathTest, UnreadableStandardInputIsAFatalScannerError) {
    EXPECT_EXIT(
        {
            int directory = open("/", O_RDONLY);
            dup2(directory, STDIN_FILENO);
            ParseInput();
        },
        testing::ExitedWithCode(2), "^input in flex scanner failed\n$");
}

}  // namespace
}  // namespace zenkor
