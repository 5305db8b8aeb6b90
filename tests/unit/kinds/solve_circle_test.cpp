// Circle formulas: the three layers of the bound derivation, the choice of the repair way with
// its saved alternatives, the radial move with blocked coordinates and the unsolvable signal,
// the radius way, the nudge and the truth test, on states built through the store. Every case
// gets its own variable names, so that cases stay independent in one process.
#include "base/session.h"
#include "kinds/session.h"
#include "kinds/solve.circle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kind_fixture.h"
#include "store/term.h"

namespace zenkor {
namespace {

using namespace test;

int SavedAlternatives = 0;
std::vector<int> SavedVariants;
void CountAlternative(Formula* formula) {
    SavedAlternatives += 1;
    SavedVariants.push_back(formula->Variant);
}

class CircleTest : public test::KindTest {
protected:
    void SetUp() override {
        KindTest::SetUp();
        if (Kinds->UnsolveableVar == nullptr) InitSolveCircle();
        SaveAlternative = CountAlternative;
        SavedAlternatives = 0;
        SavedVariants.clear();
    }
    void TearDown() override { SaveAlternative = nullptr; }

    void NextCase() {
        KindTest::NextCase();
        SavedAlternatives = 0;
        SavedVariants.clear();
    }

    // x1 y1 r x2 y2 with the given modes.
    Formula* Circle5(T x1, T y1, T r, T x2, T y2, uint32_t modes = RMODE_POINTS | RMODE_RADIUS) {
        return Build(FT_R_EQ, {x1, y1, r, x2, y2}, modes);
    }
};

// ---------------------------------------------------------------------------------------------
// DeriveCircleBounds

// All four coordinates fixed: a free radius is fixed at the distance and the formula settled.
// A fixed radius is compared: within 1e-6 of the distance the formula is settled, otherwise it
// can never hold, which is a contradiction (settled, the solve would report it as solved).
TEST_F(CircleTest, FixedPointsFixTheRadiusOrContradictIt) {
    Formula* f = Circle5(Fixed("px", 3), Fixed("py", 4), Free("r", 1), Fixed("qx", 0), Fixed("qy", 0));
    EXPECT_EQ(DeriveCircleBounds(f), 0);
    ExpectBounds(V("r"), 5, 5);
    EXPECT_DOUBLE_EQ(V("r")->Value, 5);
    EXPECT_EQ(f->IsTrue, 1);

    struct Case {
        double r;
        int result, is_true;
    } cases[] = {{5.0000005, 0, 1}, {7, 1, 0}, {5.000002, 1, 0}};
    for (const Case& c : cases) {
        NextCase();
        f = Circle5(Fixed("px", 3), Fixed("py", 4), Num(c.r), Num(0), Num(0));
        EXPECT_EQ(DeriveCircleBounds(f), c.result) << c.r;
        EXPECT_EQ(f->IsTrue, c.is_true) << c.r;
    }
}

// p R= 10 q with q fixed at (0, 0): the radius layer, then the crossings of the circle with the
// edges of p's rectangle. The corner case collects (0, 10) and (0, -10) twice; a fixed
// coordinate selects the one edge p must lie on, and its single crossing fixes p.
TEST_F(CircleTest, FixedCentreShrinksThePointToTheCrossings) {
    struct Case {
        const char* what;
        double x_lower, x_upper, y_lower, y_upper;
        int result;
        double want_x_lower, want_x_upper, want_y_lower, want_y_upper;
    } cases[] = {
        {"open", LO, HI, LO, HI, 2, -10, 10, -10, 10},
        {"x in [0, 5]", 0, 5, LO, HI, 2, 0, 5, -10, 10},
        {"x fixed at 6", 6, 6, 0, 10, 2, 6, 6, 8, 8},
        {"y fixed at 6", -10, 10, 6, 6, 2, -8, 8, 6, 6},  // top edge y = 6: two crossings
        {"inside the circle", -1, 1, -1, 1, 1, -1, 1, -1, 1},
        {"beyond the radius", 20, 30, LO, HI, 1, 20, 30, LO, HI},
    };
    for (const Case& c : cases) {
        NextCase();
        const double x = std::fmax(c.x_lower, std::fmin(0.0, c.x_upper));
        const double y = std::fmax(c.y_lower, std::fmin(0.0, c.y_upper));
        Formula* f = Circle5(Bounded("px", x, c.x_lower, c.x_upper), Bounded("py", y, c.y_lower, c.y_upper),
                             Num(10), Fixed("qx", 0), Fixed("qy", 0));
        EXPECT_EQ(DeriveCircleBounds(f), c.result) << c.what;
        ExpectBounds(V("px"), c.want_x_lower, c.want_x_upper);
        ExpectBounds(V("py"), c.want_y_lower, c.want_y_upper);
    }
    // With x fixed at 6 the single crossing (6, 8) is also written as p's value.
    NextCase();
    Formula* f = Circle5(Fixed("px", 6), Bounded("py", 0, 0, 10), Num(10), Fixed("qx", 0), Fixed("qy", 0));
    EXPECT_EQ(DeriveCircleBounds(f), 2);
    EXPECT_DOUBLE_EQ(V("px")->Value, 6);
    EXPECT_NEAR(V("py")->Value, 8, 1e-9);
}

// The centre written second, as numbers: the points are exchanged for the derivation and back,
// so the term order is the same afterwards, and p is derived as if it came second.
TEST_F(CircleTest, CentreInSecondPlaceKeepsTheTermOrder) {
    Formula* f = Circle5(Fixed("px", 6), Bounded("py", 0, 0, 10), Num(10), Num(0), Num(0));
    std::vector<Term*> before(f->Terms, f->Terms + 5);
    EXPECT_EQ(DeriveCircleBounds(f), 2);
    EXPECT_EQ(std::vector<Term*>(f->Terms, f->Terms + 5), before);
    ExpectBounds(V("py"), 8, 8);
    EXPECT_NEAR(V("py")->Value, 8, 1e-9);
}

// A number receiving a bound that excludes it is refused like a variable fixed at that value:
// p.x in [-30, -10.00001] cannot come within 10 of the number 0. The number is never written.
TEST_F(CircleTest, NumberExcludedByTheRadiusLayerIsAContradiction) {
    Formula* f = Circle5(Bounded("px", -20, -30, -10 - 1e-5), Free("py", 0), Num(10), Num(0), Free("qy", 0));
    EXPECT_EQ(DeriveCircleBounds(f), 1);
    EXPECT_EQ(f->Terms[3]->ConstValue, 0);
    ExpectBounds(V("px"), -30, -10 - 1e-5);
}

// Free points and a free radius: nothing to derive.
TEST_F(CircleTest, FreeFormulaDerivesNothing) {
    Formula* f = Circle5(Free("px", 1), Free("py", 2), Free("r", 3), Free("qx", 4), Free("qy", 5));
    EXPECT_EQ(DeriveCircleBounds(f), 2);
    ExpectBounds(V("px"), LO, HI);
    ExpectBounds(V("r"), LO, HI);
}

// |a - b| <= rho narrows the interval that reaches too far, and an interval that ends up empty
// fails even within the setters' slack.
TEST_F(CircleTest, EvalTermBoundsKeepsTheIntervalsWithinRho) {
    Formula* f = Circle5(Bounded("px", 0, 0, 100), Free("py", 0), Num(1), Bounded("qx", 0, -50, 10), Free("qy", 0));
    EXPECT_EQ(EvalTermBounds(f->Terms[0], f->Terms[3], 5), 1);
    ExpectBounds(V("px"), 0, 15);
    ExpectBounds(V("qx"), -5, 10);

    NextCase();
    f = Circle5(Bounded("px", 0, 0, 1), Free("py", 0), Num(1), Bounded("qx", 3, 3, 4), Free("qy", 0));
    EXPECT_EQ(EvalTermBounds(f->Terms[0], f->Terms[3], 1), 0);  // 3 - 1 = 2 > 1: refused
}

// ---------------------------------------------------------------------------------------------
// SolveCircle and its ways

// p = (3, 4) older than q = (0, 0), r = 10: p moves along the ray from q to (6, 8), and q stays.
// A fixed radius leaves no choice; a free one (default modes) saves the radius way as a task
// and moves the points in this branch; in the saved way the radius takes the distance.
TEST_F(CircleTest, OlderPointMovesRadiallyAndTheRadiusWayIsSaved) {
    Formula* f = Circle5(Free("px", 3), Free("py", 4), Num(10), Free("qx", 0), Free("qy", 0));
    Age({"px", "py", "qx", "qy"});
    EXPECT_NE(SolveCircle(f), 0);
    EXPECT_NEAR(V("px")->Value, 6, 1e-9);
    EXPECT_NEAR(V("py")->Value, 8, 1e-9);
    EXPECT_EQ(V("qx")->Value, 0);
    EXPECT_EQ(CircleFormulaIsTrue(f), 1);
    EXPECT_EQ(SavedAlternatives, 0);

    NextCase();
    f = Circle5(Free("px", 3), Free("py", 4), Free("r", 10), Free("qx", 0), Free("qy", 0));
    Age({"r", "px", "py", "qx", "qy"});
    EXPECT_NE(SolveCircle(f), 0);
    EXPECT_EQ(SavedVariants, std::vector<int>{CIRCLE_VARIANT_RADIUS});
    EXPECT_EQ(f->Variant, CIRCLE_VARIANT_POINTS);
    EXPECT_NEAR(V("px")->Value, 6, 1e-9);

    // The saved branch resumes with the radius way.
    NextCase();
    f = Circle5(Free("px", 3), Free("py", 4), Free("r", 10), Free("qx", 0), Free("qy", 0));
    f->Variant = CIRCLE_VARIANT_RADIUS;
    EXPECT_NE(SolveCircle(f), 0);
    EXPECT_DOUBLE_EQ(V("r")->Value, 5);
    EXPECT_EQ(V("px")->Value, 3);
}

// Which ways are pushed and which one the branch takes, for every mode set: radius alone with
// a fixed radius fails; all three save the radius way, then the points way, and nudge.
TEST_F(CircleTest, ModesDecideTheBranches) {
    struct Case {
        uint32_t modes;
        bool free_radius;
        int solved;
        std::vector<int> saved;
        int variant;
    } cases[] = {
        {RMODE_RADIUS, false, 0, {}, CIRCLE_VARIANT_NONE},
        {RMODE_RADIUS, true, 1, {}, CIRCLE_VARIANT_RADIUS},
        {RMODE_POINTS, true, 1, {}, CIRCLE_VARIANT_POINTS},
        {RMODE_POINTS | RMODE_RADIUS, false, 1, {}, CIRCLE_VARIANT_POINTS},
        {RMODE_ALL, true, 1, {CIRCLE_VARIANT_RADIUS, CIRCLE_VARIANT_POINTS}, CIRCLE_VARIANT_POINTS},
        {RMODE_WOBBEL, true, 1, {}, CIRCLE_VARIANT_NONE},
    };
    for (const Case& c : cases) {
        NextCase();
        Formula* f = Circle5(Free("px", 3), Free("py", 4), c.free_radius ? Free("r", 10) : Num(10),
                             Fixed("qx", 0), Fixed("qy", 0), c.modes);
        EXPECT_EQ(SolveCircle(f) != 0, c.solved != 0) << c.modes;
        EXPECT_EQ(SavedVariants, c.saved) << c.modes;
        EXPECT_EQ(f->Variant, c.variant) << c.modes;
    }
}

// Wobble alone, q fixed at the origin: a formula that holds is left alone; otherwise p is nudged
// to (4, 5) and projected to distance 10 along that direction.
TEST_F(CircleTest, WobbleNudgesThenMoves) {
    Formula* f = Circle5(Free("px", 3), Free("py", 4), Num(5), Fixed("qx", 0), Fixed("qy", 0), RMODE_WOBBEL);
    EXPECT_NE(SolveCircle(f), 0);
    EXPECT_EQ(V("px")->Value, 3);

    NextCase();
    f = Circle5(Free("px", 3), Free("py", 4), Num(10), Fixed("qx", 0), Fixed("qy", 0), RMODE_WOBBEL);
    EXPECT_NE(SolveCircle(f), 0);
    const double scale = 10 / std::sqrt(41.0);
    EXPECT_NEAR(V("px")->Value, 4 * scale, 1e-9);  // about 6.247
    EXPECT_NEAR(V("py")->Value, 5 * scale, 1e-9);  // about 7.809
}

// The nudge: 1.0 up, or up to the upper bound when that is nearer; a value at or just above
// the bound stays; a protected new value stays until the solve has relaxed.
TEST_F(CircleTest, ChangeValRaisesByAtMostOne) {
    struct Case {
        double value, upper;
        bool new_value;
        int state;
        double want;
    } cases[] = {
        {3, HI, false, STATE_NORMAL, 4},
        {9.75, 10, false, STATE_NORMAL, 10},
        {10, 10, false, STATE_NORMAL, 10},
        {10 + 5e-7, 10, false, STATE_NORMAL, 10 + 5e-7},
        {3, HI, true, STATE_NORMAL, 3},
        {3, HI, true, STATE_RELAXED, 4},
    };
    for (const Case& c : cases) {
        NextCase();
        Formula* f = Circle5(Bounded("px", 0, LO, c.upper), Free("py", 0), Num(1), Free("qx", 0), Free("qy", 0));
        Variable* x = V("px");
        x->Value = c.value;  // past the value gate, as a value within its slack may stand
        SetVarIsNewVal(x, c.new_value);
        Base->State = c.state;
        ChangeVal(f->Terms[0]);
        EXPECT_DOUBLE_EQ(x->Value, c.want) << c.value << " " << c.upper;
        SetVarIsNewVal(x, 0);
        Base->State = STATE_NORMAL;
    }
}

// Coincident points: the moving point goes to (B.x + r, B.y); with trace on a warning and the
// formula are written to standard error and standard output.
TEST_F(CircleTest, CoincidentPointsMoveAlongTheXAxis) {
    Formula* f = Circle5(Free("px", 2), Free("py", 3), Num(4), Fixed("qx", 2), Fixed("qy", 3));
    Base->Zenkor.Verbose = 1;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(CircleMovePoints(f, f->Terms), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Zenkor warning: dx=dy=0 (atan2: DOMAIN error)!\n");
    EXPECT_DOUBLE_EQ(V("px")->Value, 6);
    EXPECT_DOUBLE_EQ(V("py")->Value, 3);
}

// A coordinate its bounds keep from its target stays; the other coordinate gets a new time
// mark and moves; the signal flips "UnsolveableV.x" and queues the blocked variable's formulas.
// A coordinate blocked within Zenkor.Epsilon of its target raises no signal.
TEST_F(CircleTest, BlockedCoordinateRaisesTheSignal) {
    struct Case {
        double x_upper;
        bool signal;
    } cases[] = {{5, true}, {6 - 0.001, false}};
    for (const Case& c : cases) {
        NextCase();
        Formula* f = Circle5(Bounded("px", 3, 0, c.x_upper), Free("py", 4), Num(10), Fixed("qx", 0), Fixed("qy", 0));
        Formula* uses_px = NewFormula(FT_FIX, 0);
        AddVarTerm(uses_px, (prefix_ + "px").c_str());
        ClearQueue();
        const double signal_before = Kinds->UnsolveableVar->Value;
        EXPECT_EQ(CircleMovePoints(f, f->Terms), 1);
        EXPECT_EQ(V("px")->Value, 3);
        EXPECT_NEAR(V("py")->Value, 8, 1e-9);
        EXPECT_EQ(Kinds->UnsolveableVar->Value, c.signal ? -signal_before : signal_before)
            << c.x_upper;
        EXPECT_EQ(uses_px->QueueReason != 0, c.signal) << c.x_upper;
        ClearQueue();
    }
}

// A protected new value is not moved, and signals even when it is on target; after the solve
// has relaxed it moves like any other.
TEST_F(CircleTest, ProtectedNewValueStaysUntilRelaxed) {
    for (int state : {STATE_NORMAL, STATE_RELAXED}) {
        NextCase();
        Formula* f = Circle5(Free("px", 3), Free("py", 4), Num(10), Fixed("qx", 0), Fixed("qy", 0));
        SetVarIsNewVal(V("px"), 1);
        Base->State = state;
        const double signal_before = Kinds->UnsolveableVar->Value;
        EXPECT_EQ(CircleMovePoints(f, f->Terms), 1);
        EXPECT_NEAR(V("px")->Value, state == STATE_RELAXED ? 6 : 3, 1e-9);
        EXPECT_EQ(Kinds->UnsolveableVar->Value,
                  state == STATE_RELAXED ? signal_before : -signal_before);
        SetVarIsNewVal(V("px"), 0);
        Base->State = STATE_NORMAL;
        ClearQueue();
    }
}

// The second point written as "3 q.y" and older than p: the number cannot move, q.y does, and
// the miss of the number raises the signal; the number itself is never written.
TEST_F(CircleTest, NumberInTheMovingPointStays) {
    Formula* f = Circle5(Free("px", 0), Free("py", 0), Num(10), Num(3), Free("qy", 4));
    Age({"qy", "px", "py"});
    const double signal_before = Kinds->UnsolveableVar->Value;
    EXPECT_EQ(CircleMovePoints(f, f->Terms), 1);
    EXPECT_EQ(f->Terms[3]->ConstValue, 3);
    EXPECT_NEAR(V("qy")->Value, 8, 1e-9);
    EXPECT_EQ(Kinds->UnsolveableVar->Value, -signal_before);
}

// The radius way with d = 12 and r bounded to [0, 10]: r takes 10, the moving point is
// projected to distance 10, and the signal is raised. With all four coordinates fixed the
// radius is fixed at the distance.
TEST_F(CircleTest, RadiusWayClampsAndSignals) {
    Formula* f = Circle5(Free("px", 12), Free("py", 0), Bounded("r", 1, 0, 10), Fixed("qx", 0), Fixed("qy", 0));
    const double signal_before = Kinds->UnsolveableVar->Value;
    EXPECT_EQ(CircleChangeRadius(f, f->Terms), 1);
    EXPECT_DOUBLE_EQ(V("r")->Value, 10);
    EXPECT_NEAR(V("px")->Value, 10, 1e-9);
    EXPECT_EQ(Kinds->UnsolveableVar->Value, -signal_before);

    NextCase();
    f = Circle5(Fixed("px", 3), Fixed("py", 4), Free("r", 1), Fixed("qx", 0), Fixed("qy", 0));
    EXPECT_EQ(CircleChangeRadius(f, f->Terms), 1);
    ExpectBounds(V("r"), 5, 5);
}

// The truth test is the fixed 1e-6, whatever Zenkor.Epsilon says; the error has no threshold.
TEST_F(CircleTest, TruthTestUsesTheFixedTolerance) {
    Base->Zenkor.Epsilon = 0.01;
    struct Case {
        double r;
        int holds;
    } cases[] = {{5.0000005, 1}, {5.000002, 0}, {4.9999995, 1}};
    for (const Case& c : cases) {
        NextCase();
        Formula* f = Circle5(Free("px", 3), Free("py", 4), Num(c.r), Free("qx", 0), Free("qy", 0));
        EXPECT_EQ(CircleFormulaIsTrue(f), c.holds) << c.r;
        EXPECT_NEAR(CircleFormulaError(f), std::fabs(5 - c.r), 1e-12);
    }
}

}  // namespace
}  // namespace zenkor
