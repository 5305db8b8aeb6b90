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

// A triangle, q0 pinned, dragged at a free corner. The circle bounds of q1 around q0 once lost
// the arc that holds the solution, where q1's rectangle touches the circle.
TEST_F(PlaneFigures, TriangleDraggedAtAFreeCorner) {
    const std::string out = Session(
        "set q1.x 8\nset q1.y -86\nset q2.x 121\nset q2.y -27\n"
        "add q0 P= 32 54\nadd q1 R= 146.005 q0\nadd q2 R= 131.958 q1\nadd q0 R= 117.772 q2\n"
        "new q1.x q1.y\nval -9.112 -86.097\n");
    EXPECT_EQ(out.find("$ -1"), std::string::npos) << out;
    EXPECT_NEAR(Distance("q1", "q0"), 146.005, ONE_END_ROUNDED);
    EXPECT_NEAR(Distance("q2", "q1"), 131.958, BOTH_ENDS_ROUNDED);
    EXPECT_NEAR(Distance("q0", "q2"), 117.772, ONE_END_ROUNDED);
}

// A quadrilateral braced by a diagonal, dragged at a free corner: its corners crept round one
// another until the branch gave up.
TEST_F(PlaneFigures, BracedQuadrilateralDraggedAtAFreeCorner) {
    const std::string out = Session(
        "set q1.x 45\nset q1.y 6\nset q2.x -34\nset q2.y -78\nset q3.x 6\nset q3.y -147\n"
        "add q0 P= 46 -26\nadd q1 R= 32.380 q0\nadd q2 R= 112.230 q1\nadd q3 R= 78.217 q2\n"
        "add q0 R= 126.230 q3\nadd q3 R= 157.813 q1\n"
        "new q3.x q3.y\nval 27.554 -150.875\n");
    EXPECT_EQ(out.find("$ -1"), std::string::npos) << out;
    EXPECT_NEAR(Distance("q1", "q0"), 32.380, ONE_END_ROUNDED);
    EXPECT_NEAR(Distance("q2", "q1"), 112.230, BOTH_ENDS_ROUNDED);
    EXPECT_NEAR(Distance("q3", "q2"), 78.217, BOTH_ENDS_ROUNDED);
    EXPECT_NEAR(Distance("q0", "q3"), 126.230, ONE_END_ROUNDED);
    EXPECT_NEAR(Distance("q3", "q1"), 157.813, BOTH_ENDS_ROUNDED);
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
