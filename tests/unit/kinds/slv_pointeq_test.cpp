// Point equality: the interval intersection with its refusals (numbers included), the copy of
// the newer point onto the older one, the exact truth test with its settled mark, and the error
// measure. Every case gets its own variable names.
#include "kinds/slv.pointeq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kind_fixture.h"
#include "store/session.h"

namespace zenkor {
namespace {

using namespace test;


class PointEqualTest : public test::KindTest {
protected:
    Formula* PointEq(T x1, T y1, T x2, T y2) { return Build(FT_P_EQ, {x1, y1, x2, y2}); }
};

// Each axis gets the intersection of the two intervals; an interval that the other one lies
// beyond is refused and ends the derivation with a contradiction. A number takes no bound: one
// within 1e-6 of it changes nothing, one that excludes it by more is refused.
TEST_F(PointEqualTest, DerivationIntersectsTheIntervals) {
    struct Case {
        const char* what;
        double px_lower, px_upper;
        double qx_lower, qx_upper;  // NAN: q.x is the number 3 (and q.y the number 4)
        int result;
        double want_lower, want_upper;
    } cases[] = {
        {"overlapping", 0, 10, 5, 20, 2, 5, 10},
        {"disjoint", 0, 4, 5, 20, 1, 0, 4},
        {"number inside", LO, HI, NAN, NAN, 2, 3, 3},
        {"number within 1e-6", 0, 3 - 5e-7, NAN, NAN, 2, 3, 3 - 5e-7},  // the bounds cross within the slack
        {"number excluded", 0, 2, NAN, NAN, 1, 0, 2},
    };
    for (const Case& c : cases) {
        NextCase();
        const bool numbers = std::isnan(c.qx_lower);
        const double px = c.px_lower > LO ? c.px_lower : 0;
        Formula* f = numbers ? PointEq(Bounded("px", px, c.px_lower, c.px_upper), Free("py", 0), Num(3), Num(4))
                             : PointEq(Bounded("px", px, c.px_lower, c.px_upper), Free("py", 0),
                                       Bounded("qx", c.qx_lower, c.qx_lower, c.qx_upper), Free("qy", 0));
        EXPECT_EQ(DerivePointeqBounds(f), c.result) << c.what;
        ExpectBounds(V("px"), c.want_lower, c.want_upper);
        if (numbers) {
            EXPECT_EQ(f->Terms[2]->ConstValue, 3);
        } else if (c.result == 2) {
            ExpectBounds(V("qx"), c.want_lower, c.want_upper);
        }
    }
}

// p P= 3 4 with p free: the derivation fixes p at (3, 4), which moves it there; the formula
// then holds and, all four terms being fixed, is marked as holding for good.
TEST_F(PointEqualTest, NumbersFixThePointAndSettleTheFormula) {
    Formula* f = PointEq(Free("px", 0), Free("py", 0), Num(3), Num(4));
    EXPECT_EQ(DerivePointeqBounds(f), 2);
    ExpectBounds(V("px"), 3, 3);
    ExpectBounds(V("py"), 4, 4);
    EXPECT_EQ(V("px")->Value, 3);
    EXPECT_EQ(PointEqualIsTrue(f), 1);
    EXPECT_EQ(f->IsTrue, 1);
}

// Equal points that may still move hold now but not for good: a later change must queue the
// formula again.
TEST_F(PointEqualTest, EqualFreePointsAreNotSettled) {
    Formula* f = PointEq(Free("px", 2), Free("py", 5), Free("qx", 2), Free("qy", 5));
    EXPECT_EQ(PointEqualIsTrue(f), 1);
    EXPECT_EQ(f->IsTrue, 0);
}

// The less recently changed point takes the other's coordinates; the other stays.
TEST_F(PointEqualTest, OlderPointTakesTheOthersCoordinates) {
    for (bool p_older : {true, false}) {
        NextCase();
        Formula* f = PointEq(Free("px", 1), Free("py", 2), Free("qx", 3), Free("qy", 4));
        if (p_older)
            Age({"px", "py", "qx", "qy"});
        else
            Age({"qx", "qy", "px", "py"});
        EXPECT_EQ(SolvePointEqual(f), 1);
        const double x = p_older ? 3 : 1, y = p_older ? 4 : 2;
        EXPECT_EQ(V("px")->Value, x);
        EXPECT_EQ(V("py")->Value, y);
        EXPECT_EQ(V("qx")->Value, x);
        EXPECT_EQ(V("qy")->Value, y);
        EXPECT_EQ(f->IsTrue, 0);  // free variables: it may break again
    }
}

// The truth test is exact: 1 and 1 + 1e-9 differ, and solving copies the value across.
TEST_F(PointEqualTest, TruthTestIsExact) {
    Formula* f = PointEq(Free("px", 1), Free("py", 0), Free("qx", 1 + 1e-9), Free("qy", 0));
    Age({"px", "py", "qx", "qy"});
    EXPECT_EQ(PointEqualIsTrue(f), 0);
    EXPECT_EQ(SolvePointEqual(f), 1);
    EXPECT_EQ(V("px")->Value, 1 + 1e-9);
    EXPECT_EQ(PointEqualIsTrue(f), 1);
}

// A refused value fails the step at once and leaves the y coordinate alone: p.x bounded to
// [0, 2] cannot take the number 3 (the derivation's own refusal is not consulted by the step).
TEST_F(PointEqualTest, RefusedValueFailsAndLeavesYAlone) {
    Formula* f = PointEq(Bounded("px", 0, 0, 2), Free("py", 0), Num(3), Num(4));
    EXPECT_EQ(SolvePointEqual(f), 0);
    EXPECT_EQ(V("px")->Value, 0);
    EXPECT_EQ(V("py")->Value, 0);
    EXPECT_TRUE(Store->ErrorFlagged);
}

// The error is the distance above 1e-4, else 0.
TEST_F(PointEqualTest, ErrorIsTheDistanceAboveTheTolerance) {
    Formula* f = PointEq(Free("px", 0), Free("py", 0), Num(3), Num(4));
    EXPECT_DOUBLE_EQ(PointEqualError(f), 5);
    NextCase();
    f = PointEq(Free("px", 0), Free("py", 0), Num(3e-5), Num(4e-5));
    EXPECT_EQ(PointEqualError(f), 0);
}

}  // namespace
}  // namespace zenkor
