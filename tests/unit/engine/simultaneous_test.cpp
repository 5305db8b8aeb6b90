// Cycles of formulas that local propagation cannot settle, solved at once: small linear systems
// (a table), a contradictory one, given values that must be held or may move only after the
// branch relaxed, a bound the solution must respect, and plane figures dragged at a free
// corner. Values come back rounded to whole units, so geometry is checked within the rounding.
#include "engine/simultaneous.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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

// The code of the last reply of a session's output.
int LastReply(const std::string& out) {
    const size_t at = out.rfind("$ ");
    return at == std::string::npos ? -99 : std::atoi(out.c_str() + at + 2);
}

double Value(const char* name) { return VarName2Variable(name)->Value; }

double Distance(const char* a, const char* b) {
    const std::string pa(a), pb(b);
    return std::hypot(Value((pa + ".x").c_str()) - Value((pb + ".x").c_str()),
                      Value((pa + ".y").c_str()) - Value((pb + ".y").c_str()));
}

struct CycleCase {
    const char* name;
    std::string session;  // its last line is the solve whose reply counts
    int reply;
    std::vector<std::pair<const char*, double>> values;  // as listed after the solve
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class Cycles : public ::testing::TestWithParam<CycleCase> {
protected:
    void SetUp() override {
        InstallSolver();
        ResetSolver();
    }
};

TEST_P(Cycles, SolvesOrGivesUp) {
    const CycleCase& c = GetParam();
    EXPECT_EQ(LastReply(Session(c.session)), c.reply);
    for (const auto& [name, value] : c.values) EXPECT_DOUBLE_EQ(Value(name), value) << name;
}

const std::string TWO_BY_TWO = "add 1 x.v 1 y.v = 10\nadd 1 x.v -1 y.v = 2\n";

INSTANTIATE_TEST_SUITE_P(
    Linear, Cycles,
    ::testing::Values(
        // The unique solution of two equations in two unknowns.
        CycleCase{"two_by_two", TWO_BY_TWO + "new z.v\n", 0, {{"x.v", 6}, {"y.v", 4}}},
        // The same with the simultaneous solve off: the branch gives up, as it always did.
        CycleCase{"two_by_two_off", "set simultaneous 0\n" + TWO_BY_TWO + "new z.v\n", -1,
                  {{"x.v", 0}, {"y.v", 0}}},
        // x + y + z = 6, x - y = -1, y - z = -1.
        CycleCase{"three_by_three",
                  "add 1 x.v 1 y.v 1 z.v = 6\nadd 1 x.v -1 y.v = -1\nadd 1 y.v -1 z.v = -1\n"
                  "new w.v\n",
                  0, {{"x.v", 1}, {"y.v", 2}, {"z.v", 3}}},
        // A third equation that repeats the first, doubled: rank 2, consistent.
        CycleCase{"rank_deficient", TWO_BY_TWO + "add 2 x.v 2 y.v = 20\nnew w.v\n", 0,
                  {{"x.v", 6}, {"y.v", 4}}},
        // x + y = 10 and x + y = 12 have no common solution: nothing changes.
        CycleCase{"contradictory", "add 1 x.v 1 y.v = 10\nadd 1 x.v 1 y.v = 12\nnew z.v\n", -1,
                  {{"x.v", 0}, {"y.v", 0}}},
        // A given sum: the cycle follows it and the sum stays as given.
        CycleCase{"given_value_held",
                  "add 1 x.v 1 y.v -1 s.v = 0\nadd 1 x.v -1 y.v = 2\nnew s.v\nval 30\n", 0,
                  {{"x.v", 16}, {"y.v", 14}, {"s.v", 30}}},
        // x given 3 cannot stay: only after relaxing does the cycle move it, to 6.
        CycleCase{"given_value_moved_after_relaxing", TWO_BY_TWO + "new x.v\nval 3\n", 0,
                  {{"x.v", 6}, {"y.v", 4}}},
        // x + y + z = 10, x - y + z = 2: y = 4 and x + z = 6, nearest to 0 at x = z = 3; the
        // bound z <= 1 moves it to z = 1, x = 5.
        CycleCase{"bound_respected",
                  "add 1 z.v <= 1\nadd 1 x.v 1 y.v 1 z.v = 10\nadd 1 x.v -1 y.v 1 z.v = 2\n"
                  "new w.v\n",
                  0, {{"x.v", 5}, {"y.v", 4}, {"z.v", 1}}},
        // With a third equation the only solution has z = 1, beyond the bound z <= 0.5.
        CycleCase{"solution_beyond_a_bound",
                  "add 1 z.v <= 0.5\nadd 1 x.v 1 y.v 1 z.v = 10\nadd 1 x.v -1 y.v 1 z.v = 2\n"
                  "add 1 x.v 1 y.v -1 z.v = 8\nnew w.v\n",
                  -1, {{"x.v", 0}, {"y.v", 0}}}),
    [](const ::testing::TestParamInfo<CycleCase>& info) { return std::string(info.param.name); });

class PlaneFigures : public ::testing::Test {
protected:
    void SetUp() override {
        InstallSolver();
        ResetSolver();
    }
};

// Rounding each end moves a distance by up to half a unit on each axis.
constexpr double ONE_END_ROUNDED = 0.75;
constexpr double BOTH_ENDS_ROUNDED = 1.45;

// A triangle, q0 pinned, whose free corners pushed each other round their circles: started
// near its shape turned by 20 degrees, dragged to where 10 and then 30 degrees put q1.
TEST_F(PlaneFigures, TriangleDraggedAtAFreeCorner) {
    const std::string out = Session(
        "set q1.x 115\nset q1.y 26\nset q2.x 40\nset q2.y 57\n"
        "add q0 P= 37 -2\nadd q1 R= 82.662 q0\nadd q2 R= 81.0247 q1\nadd q0 R= 59.3633 q2\n"
        "new q1.x q1.y\nval 118.406 12.354\nval 108.587 39.331\n");
    EXPECT_EQ(out.find("$ -1"), std::string::npos) << out;
    EXPECT_NEAR(Distance("q1", "q0"), 82.662, ONE_END_ROUNDED);
    EXPECT_NEAR(Distance("q2", "q1"), 81.0247, BOTH_ENDS_ROUNDED);
    EXPECT_NEAR(Distance("q0", "q2"), 59.3633, ONE_END_ROUNDED);
}

// A quadrilateral braced by a diagonal is rigid: dragging a corner turns it about the pin.
TEST_F(PlaneFigures, BracedQuadrilateralTurnsAboutItsPin) {
    const std::string out = Session(
        "set q1.x 60\nset q2.x 70\nset q2.y 50\nset q3.x 5\nset q3.y 45\n"
        "add q0 P= 0 0\nadd q1 R= 60 q0\nadd q2 R= 50.990195 q1\nadd q3 R= 65.192024 q2\n"
        "add q0 R= 45.276926 q3\nadd q0 R= 86.023253 q2\n"
        "new q1.x q1.y\nval 59.772 5.229\n");
    EXPECT_EQ(LastReply(out), 0) << out;
    // Turned by 5 degrees, q2 and q3 go to (65.37, 55.91) and (1.06, 45.26).
    EXPECT_NEAR(Value("q2.x"), 65.37, 1.0);
    EXPECT_NEAR(Value("q2.y"), 55.91, 1.0);
    EXPECT_NEAR(Value("q3.x"), 1.06, 1.0);
    EXPECT_NEAR(Value("q3.y"), 45.26, 1.0);
}

// The four-bar linkage of the examples, its crank dragged round in steps of 15 degrees.
TEST_F(PlaneFigures, LinkageFollowsAFullTurnOfItsCrank) {
    std::string session =
        "set b.x 20\nset c.x 45\nset c.y 40\n"
        "add a P= 0 0\nadd d P= 60 0\nadd b R= 20 a\nadd c R= 50 b\nadd c R= 40 d\n"
        "new b.x b.y\n";
    for (int degrees = 15; degrees <= 360; degrees += 15) {
        const double angle = degrees * M_PI / 180.0;
        char line[64];
        std::snprintf(line, sizeof line, "val %.6f %.6f\n", 20 * std::cos(angle),
                      20 * std::sin(angle));
        session += line;
    }
    const std::string out = Session(session);
    EXPECT_EQ(out.find("$ -1"), std::string::npos) << out;
    EXPECT_NEAR(Distance("c", "b"), 50, BOTH_ENDS_ROUNDED);
    EXPECT_NEAR(Distance("c", "d"), 40, ONE_END_ROUNDED);
}

}  // namespace
}  // namespace zenkor
