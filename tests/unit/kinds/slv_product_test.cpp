// Product formulas: the quotient table row by row and the product block of the derivation,
// the ratio walk of the solving step (bounds, "=:", zero factors, z = 0), the truth test and
// the error measure, on states built through the store. Every case gets its own names.
#include "base/session.h"
#include "kinds/slv.product.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kind_fixture.h"

namespace zenkor {
namespace {

using namespace test;


class ProductTest : public test::KindTest {
protected:
    // x y z; plain is "=", otherwise "=:".
    Formula* Product(T x, T y, T z, bool plain = true) {
        return Build(FT_PRODUCT, {x, y, z}, plain ? PRODUCT_PLAIN : 0);
    }
};

// ---------------------------------------------------------------------------------------------
// DeriveProductBounds

// The bounds x gets from z / y, one row of the divisor table per case (z in [12, 24], x open).
// The rows where y touches 0 or an open end give one side only; y at 0 cannot make z at all.
TEST_F(ProductTest, QuotientTableRowByRow) {
    struct Case {
        const char* row;
        double y_lower, y_upper;
        double z_lower, z_upper;
        double want_lower, want_upper;
        int result = 2;
    } cases[] = {
        {"y spans 0", -2, 3, 12, 24, LO, HI},
        {"y is 0", 0, 0, 12, 24, LO, HI, 1},  // z from x * 0 is refused
        {"y in [0, 4]", 0, 4, 12, 24, 3, HI},
        {"y in [-oo, -4]", LO, -4, 12, 24, -6, HI},
        {"y in [-4, 0]", -4, 0, 12, 24, LO, -3},
        {"y in [4, +oo]", 4, HI, 12, 24, LO, 6},
        {"y in [2, 4]", 2, 4, 12, 24, 3, 12},
        {"y in [-4, -2]", -4, -2, 12, 24, -12, -3},
    };
    for (const Case& c : cases) {
        NextCase();
        const double y = c.y_lower > LO ? c.y_lower : c.y_upper;
        Formula* f = Product(Free("x", 5), Bounded("y", y, c.y_lower, c.y_upper),
                             Bounded("z", c.z_lower, c.z_lower, c.z_upper));
        EXPECT_EQ(DeriveProductBounds(f), c.result) << c.row;
        ExpectBounds(V("x"), c.want_lower, c.want_upper);
    }
}

// The table's one-sided rows assume a positive z: a z that may be negative over a y in
// [0, 10] lets x fall without limit, so the lower bound the table gives (x >= -0.5, which would
// clamp a drag to x = -5, y = 1, z = -5) is not derived; the same over an open y.
TEST_F(ProductTest, NoBoundCutsOffASolution) {
    struct Case {
        const char* what;
        double y_lower, y_upper, z_lower, z_upper;
        double want_lower, want_upper;
    } cases[] = {
        {"z of both signs over [0, 10]", 0, 10, -5, 5, LO, HI},
        {"negative z over [0, 10]", 0, 10, -5, -1, LO, HI},
        {"negative z over [-oo, -1]", LO, -1, -5, -1, 1e-7, HI},  // not the table's x >= 1
    };
    for (const Case& c : cases) {
        NextCase();
        const double y = c.y_upper;
        Formula* f = Product(Free("x", -1), Bounded("y", y, c.y_lower, c.y_upper),
                             Bounded("z", c.z_upper, c.z_lower, c.z_upper));
        EXPECT_EQ(DeriveProductBounds(f), 2) << c.what;
        ExpectBounds(V("x"), c.want_lower, c.want_upper);
    }
}

// Block three: z gets the products' range; x and y get nothing when the quotients with z's
// open bounds are wider than their own. From a constant z and x in [0, 3], y gets 12/3 = 4 as
// its lower bound only.
TEST_F(ProductTest, ProductBlockAndAConstantResult) {
    Formula* f = Product(Bounded("x", 2, 2, 3), Bounded("y", 4, 4, 5), Free("z", 0));
    EXPECT_EQ(DeriveProductBounds(f), 2);
    ExpectBounds(V("z"), 8, 15);
    ExpectBounds(V("x"), 2, 3);
    ExpectBounds(V("y"), 4, 5);

    NextCase();
    f = Product(Bounded("x", 1, 0, 3), Free("y", 0), Num(12));
    EXPECT_EQ(DeriveProductBounds(f), 2);
    ExpectBounds(V("y"), 4, HI);
}

// A refused bound is a contradiction: x in [2, 3] and y in [4, 5] cannot make the number 100
// (the first block already asks x >= 20), nor a z bounded to [0, 1].
TEST_F(ProductTest, ExcludedResultIsAContradiction) {
    Formula* f = Product(Bounded("x", 2, 2, 3), Bounded("y", 4, 4, 5), Num(100));
    EXPECT_EQ(DeriveProductBounds(f), 1);
    EXPECT_EQ(f->Terms[2]->ConstValue, 100);

    NextCase();
    f = Product(Bounded("x", 2, 2, 3), Bounded("y", 4, 4, 5), Bounded("z", 0, 0, 1));
    EXPECT_EQ(DeriveProductBounds(f), 1);
}

// Divisors so small that the quotients overflow derive nothing rather than an infinite bound.
// x >= 5e304 is refused (no variable reaches beyond 1e7); the infinite quotients are no bounds.
TEST_F(ProductTest, OverflowDerivesNothing) {
    Formula* f = Product(Free("x", 0), Bounded("y", 1e-305, 1e-305, 2e-305), Bounded("z", 1, 1, 1e6));
    EXPECT_EQ(DeriveProductBounds(f), 1);
    ExpectBounds(V("x"), LO, HI);
    NextCase();
    f = Product(Free("x", 0), Bounded("y", -1e-305, -2e-305, -1e-305), Bounded("z", 0, -1e6, 1e6));
    EXPECT_EQ(DeriveProductBounds(f), 2);
    ExpectBounds(V("x"), LO, HI);
}

// ---------------------------------------------------------------------------------------------
// SolveProduct

// The ratio walk, oldest first: the oldest factor takes the whole ratio; one its bound stops
// passes the unmet part on; with "=:" z goes first and takes the product.
TEST_F(ProductTest, RatioWalk) {
    Formula* f = Product(Free("x", 2), Free("y", 3), Num(12));
    Age({"x", "y"});
    EXPECT_EQ(SolveProduct(f), 1);
    EXPECT_DOUBLE_EQ(V("x")->Value, 4);
    EXPECT_DOUBLE_EQ(V("y")->Value, 3);

    NextCase();
    f = Product(Bounded("x", 2, 0, 3), Free("y", 3), Free("z", 12));
    Age({"x", "y", "z"});
    EXPECT_EQ(SolveProduct(f), 1);
    EXPECT_DOUBLE_EQ(V("x")->Value, 3);
    EXPECT_DOUBLE_EQ(V("y")->Value, 4);  // 3 * 4/3: the ratio 2 less the 3/2 x could take
    EXPECT_DOUBLE_EQ(V("z")->Value, 12);

    NextCase();
    f = Product(Free("x", 2), Free("y", 3), Free("z", 12), false);
    Age({"x", "y", "z"});
    EXPECT_EQ(SolveProduct(f), 1);
    EXPECT_DOUBLE_EQ(V("z")->Value, 6);
    EXPECT_DOUBLE_EQ(V("x")->Value, 2);
}

// "=:" with a value just given to z: an assignment z := x * y, so z is changed first before
// the solve relaxes as after it.
TEST_F(ProductTest, GivenResultIsStillChangedFirst) {
    for (int state : {STATE_NORMAL, STATE_RELAXED}) {
        NextCase();
        Formula* f = Product(Free("x", 2), Free("y", 3), Free("z", 12), false);
        Age({"x", "y", "z"});
        SetVarIsNewVal(V("z"), 1);
        Base->State = state;
        EXPECT_EQ(SolveProduct(f), 1);
        EXPECT_DOUBLE_EQ(V("z")->Value, 6);
        EXPECT_DOUBLE_EQ(V("x")->Value, 2);
        SetVarIsNewVal(V("z"), 0);
        Base->State = STATE_NORMAL;
    }
}

// Every term stopped by its bounds: the walk ends without meeting z and fails.
TEST_F(ProductTest, WalkFailsWhenEveryTermHitsItsBound) {
    Formula* f = Product(Bounded("x", 2, 1, 3), Bounded("y", 3, 1, 3), Num(100));
    EXPECT_EQ(SolveProduct(f), 0);
    EXPECT_DOUBLE_EQ(V("x")->Value, 3);
    EXPECT_DOUBLE_EQ(V("y")->Value, 3);
}

// A free factor at exactly 0 is left out of the product and set to the ratio itself.
TEST_F(ProductTest, FreeZeroFactorIsSetToTheRatio) {
    Formula* f = Product(Free("x", 0), Free("y", 3), Num(12));
    Age({"x", "y"});
    EXPECT_EQ(SolveProduct(f), 1);
    EXPECT_DOUBLE_EQ(V("x")->Value, 4);
}

// A fixed factor at 0: with z = 0 the formula holds; with another z only z itself can
// meet the product, and without a free z the step fails (the free factor is not touched, as no
// value of it helps).
TEST_F(ProductTest, FixedZeroFactor) {
    Formula* f = Product(Fixed("x", 0), Free("y", 3), Num(0));
    EXPECT_EQ(SolveProduct(f), 1);


    NextCase();
    f = Product(Fixed("x", 0), Free("y", 3), Free("z", 5));
    EXPECT_EQ(SolveProduct(f), 1);
    EXPECT_EQ(V("z")->Value, 0);
    EXPECT_EQ(V("y")->Value, 3);

    NextCase();
    f = Product(Fixed("x", 0), Free("y", 3), Num(5));
    EXPECT_EQ(SolveProduct(f), 0);
    EXPECT_EQ(V("y")->Value, 3);
}

// z exactly 0: a factor is set to 0, so that the formula holds; one that cannot reach 0 stops
// at its bound and the next entry tries; z itself, when it comes first ("=:"), takes the
// product. No entry able to meet 0 is a failure, not a success.
TEST_F(ProductTest, ZeroResult) {
    Formula* f = Product(Free("x", 2), Free("y", 3), Num(0));
    Age({"x", "y"});
    EXPECT_EQ(SolveProduct(f), 1);
    EXPECT_EQ(V("x")->Value, 0);
    EXPECT_EQ(ProductFormulaIsTrue(f), 1);

    NextCase();
    f = Product(Bounded("x", 2, 1, 5), Free("y", 3), Num(0));
    Age({"x", "y"});
    EXPECT_EQ(SolveProduct(f), 1);
    EXPECT_EQ(V("x")->Value, 1);
    EXPECT_EQ(V("y")->Value, 0);

    NextCase();
    f = Product(Free("x", 2), Free("y", 3), Free("z", 0), false);
    Age({"x", "y", "z"});
    EXPECT_EQ(SolveProduct(f), 1);
    EXPECT_EQ(V("z")->Value, 6);

    NextCase();
    f = Product(Bounded("x", 2, 1, 5), Bounded("y", 3, 2, 5), Num(0));
    EXPECT_EQ(SolveProduct(f), 0);
    EXPECT_EQ(ProductFormulaIsTrue(f), 0);
}

// The truth test uses Zenkor.Epsilon; the error has no tolerance.
TEST_F(ProductTest, TruthTestAndError) {
    Base->Zenkor.Epsilon = 0.01;
    Formula* f = Product(Free("x", 2), Free("y", 3), Num(6.005));
    EXPECT_EQ(ProductFormulaIsTrue(f), 1);
    EXPECT_NEAR(ProduktFormulaError(f), 0.005, 1e-12);
    Base->Zenkor.Epsilon = 0.001;
    EXPECT_EQ(ProductFormulaIsTrue(f), 0);
}

}  // namespace
}  // namespace zenkor
