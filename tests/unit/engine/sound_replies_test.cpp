// What a reply of the solver claims: a pre-solve whose first phase runs long is not called
// contradictory, counts made before a pre-solve do not fail it, a solve after a pre-solve that
// found nothing speaks for the whole model, a search that stored nothing replies -1, a branch
// that keeps making refused changes ends, and values moved by steps too small to count are
// written back where those steps took them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/reset.h"
#include "engine/solve.h"
#include "session.h"
#include "store/variable.h"

namespace zenkor {
namespace {

// The codes of every reply of a session's output, in order.
std::vector<int> Replies(const std::string& out) {
    std::vector<int> codes;
    for (size_t at = out.find("$ "); at != std::string::npos; at = out.find("$ ", at + 2))
        if (at == 0 || out[at - 1] == '\n') codes.push_back(std::atoi(out.c_str() + at + 2));
    return codes;
}

double Value(const char* name) { return VarName2Variable(name)->Value; }

struct ReplyCase {
    const char* name;
    std::string session;
    std::vector<int> replies;
    std::vector<std::pair<const char*, double>> values;  // after the session
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class SoundReplies : public ::testing::TestWithParam<ReplyCase> {
protected:
    void SetUp() override {
        InstallSolver();
        ResetSolver();
    }
};

TEST_P(SoundReplies, ReplyAndValues) {
    const ReplyCase& c = GetParam();
    EXPECT_EQ(Replies(Session(c.session)), c.replies);
    for (const auto& [name, value] : c.values) EXPECT_DOUBLE_EQ(Value(name), value) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Driver, SoundReplies,
    ::testing::Values(
        // x >= 1 + 0.9999 y and y >= x hold from y = 10,000 on; the first phase creeps towards
        // it until its step limit, which is no contradiction: the search finds the solution,
        // and "why" has nothing to explain.
        ReplyCase{"first_phase_limit_is_no_contradiction",
                  "add 1 z.v >= 5\nadd 1 x.v >= 0\nadd 1 x.v -0.9999 y.v >= 1\n"
                  "add 1 y.v -1 x.v >= 0\nnew z.v\nwhy\n",
                  {1, 2, 3, 4, 0, 0},
                  {{"x.v", 10000}, {"y.v", 10000}, {"z.v", 5}}},
        // The change counted by "set" is no change of the first phase: its cycle limit lets a
        // move to the bound pass.
        ReplyCase{"set_does_not_count_against_the_first_phase",
                  "set allowcycles 0\nadd 1 a.v >= 5\nset a.v 1\nnew a.v\nwhy\n",
                  {0, 1, 0, 0, 0},
                  {{"a.v", 5}}},
        // p and q are pinned 100 apart but must be 5 apart: no "val" may then reply 0.
        ReplyCase{"solve_after_a_failed_search_speaks_for_the_whole_model",
                  "add p P= 0 0\nadd q P= 100 0\nadd p R= 5 q\nnew p.x\nval 0\nval 3\n",
                  {1, 2, 3, -1, -1, -1},
                  {}},
        // The only branch moves the given a by 10,000,000: a branch that far off is not
        // stored, so nothing is written back and the reply is -1, not 0.
        ReplyCase{"nothing_stored_replies_no_solution",
                  "add 1 a.v 1 b.v = -15000000\nnew a.v\nval 0\n",
                  {1, 0, -1},
                  {{"a.v", 0}, {"b.v", -5000000}}}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

class SoundSolve : public ::testing::Test {
protected:
    void SetUp() override {
        InstallSolver();
        ResetSolver();
    }
};

// A point at a distance r from itself, r held below 0: every change the circle makes is refused
// by the cycle limit. Such refused changes used to escape the convergence test, and the branch
// never ended; now the "val" replies (the distance 0 holds within the tolerance of -0.001).
TEST_F(SoundSolve, RefusedChangesEndTheBranch) {
    const std::string out = Session(
        "add 1 r.v <= -0.001\nset allowcycles 0\nadd p R= r.v p\nnew p.x p.y\nval 40 13\n");
    EXPECT_EQ(Replies(out), (std::vector<int>{1, 0, 2, 0, 0}));
}

// Given values drift in steps below epsilon while formulas are solved against them. The
// stored solution holds them where they went, so that formula 4 holds within the rounding
// (3 + 3 + 22 coefficients, half a unit each) instead of being off by 1,071.
TEST_F(SoundSolve, DriftedValuesAreWrittenBackWhereTheyWent) {
    const std::string out = Session(
        "add| 3 mzzz.v -55 _A16.l 7281 a15.v 58.10 _A16.l >= 53\n"
        "add 6714 a15.v 2 w43.y -2 _A16.l 0.5 __91.l L= -1685\n"
        "add -1 Up138.r 2 Up626.w L= 32\n"
        "add8 3 w43.y 3 t25.y 22 _A16.l >= 31\n"
        "new _q25.l _A16.l _q0.v c45.h f22.w Up626.w w43.y mzzz.v\n"
        "val 80 -8330 -95 83.46 -108 103 79.87 -65.90\n");
    ASSERT_EQ(Replies(out).back(), 0) << out;
    const double lhs = 3 * Value("w43.y") + 3 * Value("t25.y") + 22 * Value("_A16.l");
    EXPECT_GE(lhs, 31 - 14);
}

}  // namespace
}  // namespace zenkor
