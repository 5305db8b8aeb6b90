// The reset to the start-up state: a session run after a reset answers exactly as the same
// session run first, and the memory in use is back where it started.
#include "engine/reset.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/mallocwatch.h"
#include "engine/solve.h"
#include "shell/scanner.h"

namespace zenkor {
namespace {

// Runs the session text on standard input in the machine dialect; returns what it printed.
std::string Session(const std::string& text) {
    const int fd = memfd_create("session", 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    lseek(fd, 0, SEEK_SET);
    const int saved = dup(STDIN_FILENO);
    dup2(fd, STDIN_FILENO);
    close(fd);
    testing::internal::CaptureStdout();
    RunSession(0);
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    dup2(saved, STDIN_FILENO);
    close(saved);
    return out;
}

TEST(Reset, SessionAfterResetAnswersAsTheFirst) {
    InstallSolver();
    ResetSolver();
    int32_t before[4];
    GetMallocStatistics(before);
    // Every kind, an OR alternative, a contradiction, a deletion, settings and hidden values.
    const std::string text =
        "set epsilon 0.01\n"
        "add 1 a.v >= 0\nadd 1 b.v -1 a.v = 10\nadd| 1 b.v = 3\n"
        "add p R= 5 q\nadd q P= 0 0\nadd x.v y.v = z.v\nadd m.v =Max a.v b.v\n"
        "hide z.v\nnew a.v\nval 4\nnew p.x p.y\nval 3 9\n"
        "del 2\nadd 1 c.v <= -1\nadd 1 c.v >= 1\nnew a.v\nval 1\n"
        "listvalues\nlist\nstatus\n";
    const std::string first = Session(text);
    EXPECT_NE(first.find("~p.x"), std::string::npos);
    ResetSolver();
    int32_t after[4];
    GetMallocStatistics(after);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(Session(text), first);
}

}  // namespace
}  // namespace zenkor
