// The help: a topic for every command word, settings keyword and rmode word; texts that fit a
// terminal of 80 columns and never look like a reply or a solution line to a driving program;
// an overview that names every command; and the reply for words it has no help on.
#include "shell/help.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace zenkor {
namespace {

const char* const WORDS[] = {
    "add", "add|", "add7", "add10", "set", "weight", "del", "purge", "new", "val", "hide",
    "unhide", "listvalues", "listformulas", "list", "status", "ana", "rmode", "exit", "quit",
    "import", "#", "why", "help", "formulas", "allowcycles", "trace", "verbose", "epsilon",
    "timeout", "searchtime", "printtimes", "showhidden", "decimals", "simultaneous", "points",
    "radius", "wobbel",
};

std::string Help(const char* topics, int* result = nullptr) {
    testing::internal::CaptureStdout();
    const int r = ShowHelp(topics);
    if (result != nullptr) *result = r;
    return testing::internal::GetCapturedStdout();
}

TEST(Help, EveryCommandWordHasATopic) {
    for (const char* word : WORDS) {
        EXPECT_TRUE(IsHelpTopic(word)) << word;
        int result = 1;
        EXPECT_NE(Help(word, &result), "") << word;
        EXPECT_EQ(result, 0) << word;
    }
    for (const char* word : {"addx", "add|7", "ad", "Add", "help.v", ""})
        EXPECT_FALSE(IsHelpTopic(word)) << word;
}

// Lines of at most 79 bytes, and none that a driving program takes for a reply ("$ n"), a
// solution line ("~name value") or the end of a solution.
TEST(Help, TextsFitTheTerminalAndLookLikeNoReply) {
    std::string all = Help("");
    for (const char* word : WORDS) all += Help(word);
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 79u) << line;
        EXPECT_FALSE(line.empty());
        EXPECT_NE(line[0], '$') << line;
        EXPECT_NE(line[0], '~') << line;
        EXPECT_NE(line, "end");
    }
}

TEST(Help, TheOverviewNamesEveryCommand) {
    const std::string overview = Help("   ");
    for (const char* command : {"add", "add|", "new", "val", "set", "weight", "del", "purge",
                                "hide", "rmode", "listvalues", "listformulas", "list", "status",
                                "ana", "why", "import", "#", "help", "exit"}) {
        // an entry of its own: the command opens a line, followed by a blank or a comma
        const std::string entry = std::string("\n  ") + command;
        bool opens = false;
        for (std::size_t at = overview.find(entry); at != std::string::npos && !opens;
             at = overview.find(entry, at + 1)) {
            const char next = overview[at + entry.size()];
            opens = next == ' ' || next == ',';
        }
        EXPECT_TRUE(opens) << command;
    }
    for (const char* word : {"unhide", "quit", "P=", "R=", "=Max", "fix:", "=:", "L="})
        EXPECT_NE(overview.find(word), std::string::npos) << word;
}

// Each word is answered in turn; one it has no help on is named on standard error, and the
// result is -1. A weight behind "add" asks for add.
TEST(Help, WordsWithoutHelpAreNamedAndRefused) {
    int result = 0;
    testing::internal::CaptureStderr();
    const std::string out = Help("add12 nothing\tquit", &result);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "No help on 'nothing': help lists the commands.\n");
    EXPECT_EQ(out, Help("add") + Help("exit"));
    EXPECT_EQ(result, -1);
    testing::internal::CaptureStderr();
    Help(std::string(50, 'x').c_str(), &result);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "No help on '" + std::string(40, 'x') + "...': help lists the commands.\n");
    EXPECT_EQ(result, -1);
}

}  // namespace
}  // namespace zenkor
