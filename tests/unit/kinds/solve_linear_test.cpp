// Linear formulas: bound derivation, the solving step, the truth test and the error measure,
// on states built through the store. Cases of a table each get their own variable names, so
// that they stay independent when the program runs all tests in one process.
#include "base/session.h"
#include "kinds/solve.linear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/solve.h"
#include "kind_fixture.h"
#include "store/formula.h"
#include "store/queue.h"
#include "store/session.h"
#include "store/term.h"
#include "store/variable.h"

namespace zenkor {
namespace {

struct Pair {
    double c;
    const char* name;
};

constexpr double LO = -INFINITE_BOUND;
constexpr double HI = INFINITE_BOUND;

class LinearTest : public test::KindTest {
protected:
    // The formula c1 x1 ... cn xn d of the given type, with value and bounds of each variable
    // left as they are; the formula is not queued.
    Formula* Linear(FormulaType type, std::vector<Pair> pairs, double d) {
        Formula* f = NewFormula(type, 0);
        for (const Pair& p : pairs) {
            AddConstTerm(f, p.c);
            AddVarTerm(f, (prefix_ + p.name).c_str());
        }
        AddConstTerm(f, d);
        return f;
    }

    // Value and bounds through the store's setters (bounds only tighten from +-1e7).
    Variable* Var(const char* name, double value, double lower = LO, double upper = HI) {
        Variable* v = V(name);
        EXPECT_EQ(SetVarLowerBound(v, lower), 0);
        EXPECT_EQ(SetVarUpperBound(v, upper), 0);
        EXPECT_EQ(SetValue(v, value), 0);
        return v;
    }

    // Stamps the variables in this order, so the first is the oldest changed one.
    void Age(std::vector<Variable*> order) {
        for (Variable* v : order) EXPECT_EQ(IncVarTimeMark(v), 0);
    }

};

void ExpectBounds(const Variable* v, double lower, double upper) {
    EXPECT_DOUBLE_EQ(v->LowerBound, lower) << v->Name;
    EXPECT_DOUBLE_EQ(v->UpperBound, upper) << v->Name;
}

// ---------------------------------------------------------------------------------------------
// DeriveLinearBounds

// x + y = 10 with y fixed at 3 pins x at 7 and moves it there, for "=" and "L=" alike. The
// tightened bounds queue the formula again, so the solving step only reports success; once
// the formula is no longer queued, the solving step marks it as holding for good.
TEST_F(LinearTest, OneFreeVariableIsPinnedAndThenMarkedTrue) {
    for (FormulaType type : {FT_EQ, FT_L_EQ}) {
        NextCase();
        Variable* x = Var("x", 0);
        Variable* y = V("y");
        ASSERT_EQ(SaveConst(y, 3), 0);
        Formula* f = Linear(type, {{1, "x"}, {1, "y"}}, 10);
        ClearQueue();

        EXPECT_EQ(DeriveLinearBounds(f), 2);
        ExpectBounds(x, 7, 7);
        EXPECT_DOUBLE_EQ(x->Value, 7);
        EXPECT_NE(f->QueueReason, 0);

        EXPECT_NE(SolveLinear(f), 0);
        EXPECT_EQ(f->IsTrue, 0);
        ClearQueue();
        EXPECT_NE(SolveLinear(f), 0);
        EXPECT_EQ(f->IsTrue, 1);
        EXPECT_DOUBLE_EQ(x->Value, 7);
    }
}

// A step that finds a single free variable takes the formula as settled by the bound
// derivation (which pins that variable where it runs): it marks the formula as holding for
// good and moves nothing, whether the other variable is fixed or has a zero coefficient.
TEST_F(LinearTest, OneFreeVariableMarksTheFormulaWithoutAMove) {
    struct Case {
        bool fix_y;
        double cy;  // coefficient of y
    } cases[] = {{true, 1}, {false, 0}};
    for (const Case& c : cases) {
        NextCase();
        Variable* x = Var("x", 0);
        Variable* y = Var("y", 3);
        if (c.fix_y) {
            ASSERT_EQ(SaveConst(y, 3), 0);
        }
        Formula* f = Linear(FT_EQ, {{1, "x"}, {c.cy, "y"}}, 10);
        ClearQueue();
        EXPECT_NE(SolveLinear(f), 0);
        EXPECT_EQ(f->IsTrue, 1);
        EXPECT_DOUBLE_EQ(x->Value, 0);
        EXPECT_DOUBLE_EQ(y->Value, 3);
    }
}

// x >= 5 with x = 3: the lower bound 5 moves x; the single free variable then needs no step.
TEST_F(LinearTest, SingleInequalityRaisesTheBound) {
    Variable* x = Var("x", 3);
    Formula* f = Linear(FT_GE, {{1, "x"}}, 5);
    EXPECT_EQ(DeriveLinearBounds(f), 2);
    ExpectBounds(x, 5, HI);
    EXPECT_DOUBLE_EQ(x->Value, 5);
    ClearQueue();
    EXPECT_NE(SolveLinear(f), 0);
    EXPECT_EQ(f->IsTrue, 1);
}

// One unbounded pair per side takes the bound the other pairs leave: x in [0, 4], y open.
// ">=" uses only the largest left-hand side, "<=" only the smallest; a negative coefficient
// swaps which bound of y is derived.
TEST_F(LinearTest, OneInfiniteContributionBoundsThatPair) {
    struct Case {
        FormulaType type;
        double cy;
        double y_lower, y_upper;
    } cases[] = {
        {FT_EQ, 1, 6, 10},   // 6 <= 10 - x <= 10
        {FT_L_EQ, 1, 6, 10},
        {FT_GE, 1, 6, HI},
        {FT_LE, 1, LO, 10},
        {FT_EQ, -1, 0, 4},   // x - y = 0 -> y = x in [0, 4]
        {FT_GE, -1, LO, 4},  // y <= x <= 4
        {FT_LE, -1, 0, HI},  // y >= x >= 0
    };
    for (const Case& c : cases) {
        NextCase();
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " cy " << c.cy);
        Variable* x = Var("x", 0, 0, 4);
        Variable* y = Var("y", 0);
        Formula* f = Linear(c.type, {{1, "x"}, {c.cy, "y"}}, c.cy > 0 ? 10 : 0);
        EXPECT_EQ(DeriveLinearBounds(f), 2);
        ExpectBounds(x, 0, 4);
        ExpectBounds(y, c.y_lower, c.y_upper);
        EXPECT_TRUE(y->Value >= y->LowerBound && y->Value <= y->UpperBound);
    }
}

// Two unbounded pairs on a side derive nothing on that side: x + y + z = 10 with x in [0, 4].
TEST_F(LinearTest, TwoInfiniteContributionsDeriveNothing) {
    Variable* x = Var("x", 0, 0, 4);
    Variable* y = Var("y", 0);
    Variable* z = Var("z", 0);
    Formula* f = Linear(FT_EQ, {{1, "x"}, {1, "y"}, {1, "z"}}, 10);
    ClearQueue();
    EXPECT_EQ(DeriveLinearBounds(f), 2);
    ExpectBounds(x, 0, 4);
    ExpectBounds(y, LO, HI);
    ExpectBounds(z, LO, HI);
    EXPECT_EQ(f->QueueReason, 0);  // nothing tightened, nothing queued
}

// All contributions finite: x + y = 10, x in [0, 12], y in [0, 5]. One pass keeps the sums of
// its start but reads each pair's own bound afresh: the lower bound 5 that the largest side
// gives x enters the smallest side, so x keeps its upper bound 12 although 10 would follow.
// Bounds never loosen (y's derived lower bound -2 is ignored). The next pass reaches 10.
TEST_F(LinearTest, OnePassUsesTheSumsOfItsStart) {
    Variable* x = Var("x", 6, 0, 12);
    Variable* y = Var("y", 4, 0, 5);
    Formula* f = Linear(FT_EQ, {{1, "x"}, {1, "y"}}, 10);
    ClearQueue();
    EXPECT_EQ(DeriveLinearBounds(f), 2);
    ExpectBounds(x, 5, 12);
    ExpectBounds(y, 0, 5);
    EXPECT_NE(f->QueueReason, 0);  // the tighter bound of x queued the formula again
    EXPECT_EQ(DeriveLinearBounds(f), 2);
    ExpectBounds(x, 5, 10);
    ExpectBounds(y, 0, 5);
    EXPECT_DOUBLE_EQ(x->Value, 6);  // values inside the new bounds stay
    EXPECT_DOUBLE_EQ(y->Value, 4);
}

// Contradictions come back as 1: a refused bound setter (message in the error flag), or a
// shortfall that is within the setters' slack but beyond 1e-6 in the sum.
TEST_F(LinearTest, ContradictionsReportOne) {
    struct Case {
        FormulaType type;
        double c, x_lower, x_upper, d;
        int result;
        const char* message;  // null: the setters accepted everything
    } cases[] = {
        {FT_GE, 1, 0, 2, 7, 1, "SetLowerBound: Overriding Lower Bound!"},
        {FT_LE, 1, 2, 5, 1, 1, "SetUpperBound: Overriding Upper Bound!"},
        {FT_EQ, 1, 0, 2, 7, 1, "SetLowerBound: Overriding Lower Bound!"},
        {FT_EQ, 1, 5, 9, 1, 1, "SetUpperBound: Overriding Upper Bound!"},
        // 10x <= -5e-6 with x in [0, 1]: upper bound -5e-7 is within slack, the sum is not.
        {FT_LE, 10, 0, 1, -5e-6, 1, nullptr},
        {FT_GE, 10, -1, 0, 5e-6, 1, nullptr},
        // A shortfall below 1e-6 is no contradiction.
        {FT_LE, 10, 0, 1, -5e-7, 2, nullptr},
        {FT_GE, 10, -1, 0, 5e-7, 2, nullptr},
    };
    for (const Case& c : cases) {
        NextCase();
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " d " << c.d);
        Variable* x = Var("x", c.x_lower, c.x_lower, c.x_upper);
        Formula* f = Linear(c.type, {{c.c, "x"}}, c.d);
        EXPECT_EQ(DeriveLinearBounds(f), c.result);
        if (c.message != nullptr) {
            EXPECT_EQ(Store->ErrorFlagged, 1);
            EXPECT_STREQ(GetFlaggedErrorMessage(), c.message);
        } else {
            EXPECT_EQ(Store->ErrorFlagged, 0);
        }
        EXPECT_TRUE(x->LowerBound <= x->UpperBound + BOUND_EPS);
    }
}

// The two-variable form: x + y = 10 with x in [0, 2], y in [0, 3] cannot reach 10.
TEST_F(LinearTest, ContradictionOfTwoBoundedVariables) {
    Var("x", 0, 0, 2);
    Var("y", 0, 0, 3);
    Formula* f = Linear(FT_EQ, {{1, "x"}, {1, "y"}}, 10);
    EXPECT_EQ(DeriveLinearBounds(f), 1);
    EXPECT_STREQ(GetFlaggedErrorMessage(), "SetLowerBound: Overriding Lower Bound!");
}

// A bound that moves the value is refused when the value setter refuses (here the time mark
// counter is at its limit).
TEST_F(LinearTest, DerivationFailsWhenMovingTheValueIsRefused) {
    Variable* x = Var("x", 3);
    Formula* f = Linear(FT_GE, {{1, "x"}}, 5);
    SetCurrentTimeMark(MAX_TIME_MARK);
    EXPECT_EQ(DeriveLinearBounds(f), 1);
    EXPECT_STREQ(GetFlaggedErrorMessage(), "SetValue: Too many iterations!");
    EXPECT_DOUBLE_EQ(x->LowerBound, 5);
}

// ---------------------------------------------------------------------------------------------
// SolveLinear, "=", ">=", "<=": the oldest free variable first

// x + y + z = 10 from 0 with x in [0, 4] and age order x, y, z: x stops at its bound 4, the
// rest (6) goes to y, z stays. Bound derivation finds nothing here.
TEST_F(LinearTest, OldestFirstSpillsOverABound) {
    Variable* x = Var("x", 0, 0, 4);
    Variable* y = Var("y", 0);
    Variable* z = Var("z", 0);
    Age({x, y, z});
    Formula* f = Linear(FT_EQ, {{1, "x"}, {1, "y"}, {1, "z"}}, 10);
    EXPECT_EQ(DeriveLinearBounds(f), 2);
    EXPECT_NE(SolveLinear(f), 0);
    EXPECT_DOUBLE_EQ(x->Value, 4);
    EXPECT_DOUBLE_EQ(y->Value, 6);
    EXPECT_DOUBLE_EQ(z->Value, 0);
    EXPECT_EQ(f->IsTrue, 0);
}

// Who moves first: the smallest time mark; among equal marks the earlier term. Fixed
// variables never move, even when their mark is the oldest, and a value the user gave counts
// as fixed; coefficients scale the step. With x fixed, two free variables remain.
TEST_F(LinearTest, AgeOrderDecidesWhoMoves) {
    struct Case {
        int stamps[3];    // time marks given to x, y, z: the number of stamps after reset
        double cz;        // coefficient of z
        bool fix_x;       // x fixed at 0
        bool new_y;       // y holds a value the user gave
        double expect[3];
    } cases[] = {
        {{0, 0, 0}, 1, false, false, {10, 0, 0}},  // three equal marks: term order
        {{1, 0, 0}, 1, false, false, {0, 10, 0}},  // y and z equal: y before z
        {{1, 1, 0}, 1, false, false, {0, 0, 10}},
        {{0, 1, 1}, 2, true, false, {0, 10, 0}},   // x oldest but fixed
        {{0, 1, 2}, 2, true, false, {0, 10, 0}},   // two free ones: the older
        {{0, 2, 1}, 2, true, false, {0, 0, 5}},
        {{0, 0, 1}, 2, true, true, {0, 0, 5}},     // y older, but given by the user
        {{1, 2, 0}, 4, false, false, {0, 0, 2.5}}, // 4z = 10
    };
    for (const Case& c : cases) {
        NextCase();
        Variable* v[3] = {Var("x", 0), Var("y", 0), Var("z", 0)};
        if (c.fix_x) {
            ASSERT_EQ(SaveConst(v[0], 0), 0);
        }
        if (c.new_y) SetVarIsNewVal(v[1], 1);
        ResetTimeStamps();
        // Stamp in rounds so that a variable with more stamps is younger.
        for (int round = 1; round <= 2; ++round)
            for (int i = 0; i < 3; ++i)
                if (c.stamps[i] >= round) {
                    ASSERT_EQ(IncVarTimeMark(v[i]), 0);
                }
        Formula* f = Linear(FT_EQ, {{1, "x"}, {1, "y"}, {c.cz, "z"}}, 10);
        EXPECT_NE(SolveLinear(f), 0);
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(v[i]->Value, c.expect[i]) << "term " << i;
    }
}

// Inequalities: a violated one is made tight by the oldest variable, a holding one is left
// alone (also when it holds by more than the 1e-6 tolerance).
TEST_F(LinearTest, InequalitiesAreMadeTight) {
    struct Case {
        FormulaType type;
        double x, y;            // x - y (op) 0, x older than y
        double x_after;
    } cases[] = {
        {FT_LE, 5, 2, 2},
        {FT_LE, 1, 2, 1},
        {FT_GE, 1, 2, 2},
        {FT_GE, 5, 2, 5},
    };
    for (const Case& c : cases) {
        NextCase();
        Variable* x = Var("x", c.x);
        Variable* y = Var("y", c.y);
        ResetTimeStamps();
        Age({x, y});
        Formula* f = Linear(c.type, {{1, "x"}, {-1, "y"}}, 0);
        EXPECT_NE(SolveLinear(f), 0);
        EXPECT_DOUBLE_EQ(x->Value, c.x_after);
        EXPECT_DOUBLE_EQ(y->Value, c.y);
    }
}

// An inequality whose oldest candidate hits a bound goes on with the next one: x + y <= 0 from
// x = 5 (bounds [3, 9], oldest), y = 1: x stops at 3, then y goes to -3 (tight).
TEST_F(LinearTest, InequalityGoesOnAfterABound) {
    Variable* x = Var("x", 5, 3, 9);
    Variable* y = Var("y", 1);
    ResetTimeStamps();
    Age({x, y});
    Formula* f = Linear(FT_LE, {{1, "x"}, {1, "y"}}, 0);
    EXPECT_NE(SolveLinear(f), 0);
    EXPECT_DOUBLE_EQ(x->Value, 3);
    EXPECT_DOUBLE_EQ(y->Value, -3);
}

// The candidates exhausted with a residual left: failure, values at their bounds.
TEST_F(LinearTest, ResidualLeftOverFails) {
    Variable* x = Var("x", 0, 0, 4);
    Variable* y = Var("y", 0, 0, 3);
    Formula* f = Linear(FT_EQ, {{1, "x"}, {1, "y"}}, 10);
    EXPECT_EQ(SolveLinear(f), 0);
    EXPECT_DOUBLE_EQ(x->Value, 4);
    EXPECT_DOUBLE_EQ(y->Value, 3);
}

// A residual below 1e-6 needs no change; one just above it does.
TEST_F(LinearTest, SolvingToleranceIsOneMillionth) {
    struct Case {
        double off;
        bool moves;
    } cases[] = {{5e-7, false}, {-5e-7, false}, {2e-6, true}, {-2e-6, true}};
    for (const Case& c : cases) {
        NextCase();
        Variable* x = Var("x", 4 + c.off);
        Variable* y = Var("y", 6);
        Formula* f = Linear(FT_EQ, {{1, "x"}, {1, "y"}}, 10);
        EXPECT_NE(SolveLinear(f), 0);
        EXPECT_EQ(x->Value != 4 + c.off, c.moves) << c.off;
        if (c.moves) {
            EXPECT_NEAR(x->Value + y->Value, 10, 1e-12);
        }
    }
}

// A user-given value ranks last while State is 0 and is moved only when the older variables
// cannot take the change; after relaxation (State 1) its real age counts.
TEST_F(LinearTest, NewValuesAreProtectedByAge) {
    struct Case {
        int state;
        double x_after, y_after;
    } cases[] = {{0, 6, 4}, {1, 10, 0}};
    for (const Case& c : cases) {
        NextCase();
        Variable* x = Var("x", 0);
        Variable* y = Var("y", 0, 0, 4);
        ResetTimeStamps();
        Age({x, y});
        SetVarIsNewVal(x, 1);
        Base->State = c.state;
        Formula* f = Linear(FT_EQ, {{1, "x"}, {1, "y"}}, 10);
        EXPECT_NE(SolveLinear(f), 0);
        EXPECT_DOUBLE_EQ(x->Value, c.x_after);
        EXPECT_DOUBLE_EQ(y->Value, c.y_after);
    }
}

// A protected new value counts as a free variable: with one other free variable the formula
// is not settled by bound derivation but solved.
TEST_F(LinearTest, NewValueCountsAsFree) {
    Variable* x = Var("x", 1);
    Variable* y = Var("y", 0);
    SetVarIsNewVal(x, 1);
    Formula* f = Linear(FT_EQ, {{1, "x"}, {1, "y"}}, 10);
    ClearQueue();
    EXPECT_NE(SolveLinear(f), 0);
    EXPECT_DOUBLE_EQ(x->Value, 1);
    EXPECT_DOUBLE_EQ(y->Value, 9);
    EXPECT_EQ(f->IsTrue, 0);
}

// More free variables than the age list holds: only the oldest ones are candidates.
TEST_F(LinearTest, AgeListKeepsTheOldest) {
    const int n = AGE_LIST_ENTRIES + 2;
    std::vector<Variable*> vars;
    std::vector<Pair> pairs;
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("v" + std::to_string(i));
    for (int i = 0; i < n; ++i) {
        // Each variable can take 1; the youngest two (first in term order) have room for more.
        vars.push_back(Var(names[i].c_str(), 0, 0, i < 2 ? 100 : 1));
        pairs.push_back({1, names[i].c_str()});
    }
    ResetTimeStamps();
    for (int i = n - 1; i >= 0; --i) Age({vars[i]});  // the last term is the oldest
    Formula* f = Linear(FT_EQ, pairs, 20);
    EXPECT_EQ(SolveLinear(f), 0);  // the 10 oldest take 10, the youngest two are no candidates
    for (int i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(vars[i]->Value, i < 2 ? 0 : 1) << i;
}

// Refusals of the value setter end the step with failure and leave the message in the error
// flag: the in-bounds target, the bound on the way, and the spread.
TEST_F(LinearTest, RefusedValueFails) {
    struct Case {
        FormulaType type;
        double x_upper;
    } cases[] = {{FT_EQ, HI}, {FT_EQ, 4}, {FT_L_EQ, HI}};
    for (const Case& c : cases) {
        NextCase();
        Var("x", 0, LO, c.x_upper);
        Variable* y = Var("y", 0);
        ResetTimeStamps();
        Formula* f = Linear(c.type, {{1, "x"}, {1, "y"}}, 10);
        SetCurrentTimeMark(MAX_TIME_MARK);
        EXPECT_EQ(SolveLinear(f), 0) << int(c.type) << " " << c.x_upper;
        EXPECT_EQ(Store->ErrorFlagged, 1);
        EXPECT_STREQ(GetFlaggedErrorMessage(), "SetValue: Too many iterations!");
        EXPECT_DOUBLE_EQ(y->Value, 0);  // nothing tried after the refusal
    }
}

// ---------------------------------------------------------------------------------------------
// SolveLinear, "L=": the spread

// 2x + 2y L= 8 from 0: each moves by 2/8 * 8 in one step; the spread ignores ages and moves a
// protected new value too; a clamped share is not made up by the others.
TEST_F(LinearTest, SpreadMovesEveryFreeVariable) {
    struct Case {
        double x_upper;
        bool x_new;
        double x_after, y_after;
    } cases[] = {
        {HI, false, 2, 2},
        {HI, true, 2, 2},
        {1, false, 1, 2},  // clamped; 2x + 2y = 6 is left for the next round
    };
    for (const Case& c : cases) {
        NextCase();
        Variable* x = Var("x", 0, LO, c.x_upper);
        Variable* y = Var("y", 0);
        Variable* z = V("z");
        ASSERT_EQ(SaveConst(z, 0), 0);  // fixed: takes no share
        ResetTimeStamps();
        Age({y, x});
        SetVarIsNewVal(x, c.x_new);
        Formula* f = Linear(FT_L_EQ, {{2, "x"}, {2, "y"}, {5, "z"}}, 8);
        EXPECT_NE(SolveLinear(f), 0);
        EXPECT_DOUBLE_EQ(x->Value, c.x_after);
        EXPECT_DOUBLE_EQ(y->Value, c.y_after);
        EXPECT_DOUBLE_EQ(z->Value, 0);
    }
}

// The spread uses the residual of its start for every share: 1x + 3y L= 10 from 0 gives
// x = 1, y = 3 (Q = 10), not a sequential correction.
TEST_F(LinearTest, SpreadIsMinimalNorm) {
    Variable* x = Var("x", 0);
    Variable* y = Var("y", 0);
    Formula* f = Linear(FT_L_EQ, {{1, "x"}, {3, "y"}}, 10);
    EXPECT_NE(SolveLinear(f), 0);
    EXPECT_DOUBLE_EQ(x->Value, 1);
    EXPECT_DOUBLE_EQ(y->Value, 3);
}

// ---------------------------------------------------------------------------------------------
// Truth test and error measure

// x (op) 0 with x = S, against Zenkor.Epsilon (strict comparisons).
TEST_F(LinearTest, TruthTestAndErrorUseEpsilon) {
    struct Case {
        FormulaType type;
        double s;
        double epsilon;
        int is_true;
    } cases[] = {
        {FT_EQ, 0.0049, 0.005, 1},   {FT_EQ, 0.005, 0.005, 0},   {FT_EQ, -0.005, 0.005, 0},
        {FT_EQ, -0.0049, 0.005, 1},  {FT_L_EQ, 0.0049, 0.005, 1}, {FT_L_EQ, -0.005, 0.005, 0},
        {FT_GE, -0.0049, 0.005, 1},  {FT_GE, -0.005, 0.005, 0},  {FT_GE, 1000, 0.005, 1},
        {FT_LE, 0.0049, 0.005, 1},   {FT_LE, 0.005, 0.005, 0},   {FT_LE, -1000, 0.005, 1},
        {FT_EQ, 0.05, 0.1, 1},       {FT_GE, -0.2, 0.1, 0},
        {FT_P_EQ, 0, 0.005, 0},      // not a linear type
    };
    for (const Case& c : cases) {
        NextCase();
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " S " << c.s);
        Base->Zenkor.Epsilon = c.epsilon;
        Var("x", c.s);
        Formula* f = Linear(c.type, {{1, "x"}}, 0);
        EXPECT_EQ(LinearFormulaIsTrue(f), c.is_true);
        EXPECT_DOUBLE_EQ(LinearFormulaError(f), c.is_true ? 0.0 : std::fabs(c.s));
    }
}

// The residual is read through the values of every term: 2x - 3y = 4 with x = 5, y = 3.
TEST_F(LinearTest, ErrorIsTheResidual) {
    Var("x", 5);
    Var("y", 3);
    Formula* f = Linear(FT_EQ, {{2, "x"}, {-3, "y"}}, 4);
    EXPECT_EQ(LinearFormulaIsTrue(f), 0);
    EXPECT_DOUBLE_EQ(LinearFormulaError(f), 3);  // |10 - 9 - 4|
}

}  // namespace
}  // namespace zenkor
