// A search that is cut short, by its time budget ("searchtime") or by SIGINT on a terminal:
// it stops, writes back the best solution stored so far (reply 0) and says so on standard
// error; the model stays as it was, and the next solve runs in full.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <csignal>
#include <string>

#include "base/session.h"
#include "base/settings.h"
#include "engine/reset.h"
#include "engine/solve.h"
#include "session.h"
#include "shell/main.h"
#include "shell/reader.h"
#include "store/formula.h"

namespace zenkor {
namespace {

// 18 OR formulas of two alternatives each: 262,144 branches, seconds of search in all.
std::string ManyBranches() {
    std::string text;
    for (int i = 1; i <= 18; i++) {
        const std::string name = "x" + std::to_string(i) + ".v";
        text += "add 1 " + name + " = 1\nadd| 1 " + name + " = 2\n";
    }
    return text;
}

class SearchBudget : public ::testing::Test {
protected:
    void SetUp() override {
        InstallSolver();
        ResetSolver();
    }
};

TEST_F(SearchBudget, BudgetStopsTheSearchWithTheBestSoFar) {
    testing::internal::CaptureStderr();
    const std::string out = Session("set searchtime 0.05\n" + ManyBranches() + "new x1.v\n");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("~x1.v 1\n"), std::string::npos) << out;  // the first branch stored
    EXPECT_NE(out.rfind("$ 0\nEnd Of File"), std::string::npos) << out;
    EXPECT_NE(err.find("The search was cut short (out of time) after "), std::string::npos) << err;
}

// SIGINT while the pre-solve's search runs in the interactive dialect: the search stops, the
// model is intact, and the session goes on to its next line.
TEST_F(SearchBudget, InterruptOnATerminalStopsTheSolveNotTheSession) {
    std::signal(SIGINT, Interrupt);
    itimerval in_a_moment = {{0, 0}, {0, 50000}};
    std::signal(SIGALRM, [](int) { std::raise(SIGINT); });
    setitimer(ITIMER_REAL, &in_a_moment, nullptr);
    testing::internal::CaptureStderr();
    const std::string out = Session(ManyBranches() + "new x1.v\nlistvalues\n", 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("The search was cut short (interrupted) after "), std::string::npos);
    EXPECT_NE(out.find("x18.v "), std::string::npos) << out;  // the listing after the solve
    EXPECT_EQ(Base->Zenkor.NFormulas, 36);
    EXPECT_EQ(Base->SolveRunning, 0);
    EXPECT_EQ(Base->SolveInterrupted, 0);
}

}  // namespace
}  // namespace zenkor
