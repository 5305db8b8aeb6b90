// Maximum formulas: the exact truth test and the error measure, the bound derivation with its
// settled mark and refusals, and the solving step in both directions (m follows the arguments,
// capped or held up by its bounds; the arguments follow m), on states built through the store.
// Every case gets its own variable names, so that cases stay independent in one process.
#include "kinds/slv.maximum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kind_fixture.h"

namespace zenkor {
namespace {

using namespace test;

struct Range {
    double lower, upper;
};

// A solving case: the formula, the age order, and the outcome.
struct SolveCase {
    const char* what;
    std::vector<T> terms;              // m first
    std::vector<std::string> age;      // oldest first
    bool derive;                       // run the derivation first, as the solve driver does
    int result;
    std::vector<double> values;        // afterwards, in term order
};

class MaxTest : public test::KindTest {
protected:
    // m =Max a1 ... an.
    Formula* Max(const std::vector<T>& terms) { return Build(FT_MAX, terms); }

    void ExpectValues(const Formula* f, const std::vector<double>& values, const char* what) {
        ASSERT_EQ(static_cast<size_t>(f->NTerms), values.size()) << what;
        for (size_t i = 0; i < values.size(); i++)
            EXPECT_DOUBLE_EQ(f->Terms[i]->VarRef->Value, values[i]) << what << ", term " << i;
    }

    // Each case on its own names: build, age, derive if asked, solve, compare the values.
    void Run(const std::vector<SolveCase>& cases) {
        for (const SolveCase& c : cases) {
            NextCase();
            Formula* f = Max(c.terms);
            Age(c.age);
            if (c.derive) {
                EXPECT_NE(DeriveMaxBounds(f), 1) << c.what;
            }
            EXPECT_EQ(SolveMaximum(f), c.result) << c.what;
            ExpectValues(f, c.values, c.what);
        }
    }

};

// ---------------------------------------------------------------------------------------------
// MaxFormulaIsTrue, MaximumFormulaError

// The truth test is exact: 4.999999 below m = 5 is fine, but m 1e-7 off the largest argument
// is not (a tolerance would accept it). The error counts only arguments above m.
TEST_F(MaxTest, TruthIsExactAndTheErrorCountsArgumentsAboveM) {
    struct Case {
        double m;
        std::vector<double> args;
        int is_true;
        double error;
    } cases[] = {
        {5, {5, 4.999999}, 1, 0},
        {5.0000001, {5, 4.999999}, 0, 0},
        {4.9999999, {4.999999, 5}, 0, 5 - 4.9999999},
        {7, {5, 3}, 0, 0},
        {4, {5, 6}, 0, 2},
        {3, {}, 0, 0},  // no argument: nothing equals m
    };
    for (const Case& c : cases) {
        NextCase();
        std::vector<T> terms = {Free("m", c.m)};
        for (size_t i = 0; i < c.args.size(); i++)
            terms.push_back(Free(("a" + std::to_string(i)).c_str(), c.args[i]));
        Formula* f = Max(terms);
        EXPECT_EQ(MaxFormulaIsTrue(f), c.is_true) << c.m;
        EXPECT_DOUBLE_EQ(MaximumFormulaError(f), c.error) << c.m;
    }
}

// ---------------------------------------------------------------------------------------------
// DeriveMaxBounds

// m's upper bound caps the arguments (moving a value above it), the arguments' largest lower
// bound lifts m; fixedness is judged on the new bounds; all fixed marks the formula settled
// when an argument reaches m and is a contradiction when none can; a refused bound gives 1.
TEST_F(MaxTest, DerivationCapsArgumentsAndLiftsM) {
    struct Case {
        const char* what;
        T m, a, b;
        int result, is_true;
        std::vector<Range> bounds;  // m, a, b afterwards
        std::vector<double> values;
    } cases[] = {
        {"m in [0, 4] caps a and b", Bounded("m", 2, 0, 4), Free("a", 5), Free("b", 3), 2, 0,
         {{0, 4}, {LO, 4}, {LO, 4}}, {2, 4, 3}},
        {"a in [5, 9] lifts m", Free("m", 4), Bounded("a", 6, 5, 9), Free("b", 0), 2, 0,
         {{5, HI}, {5, 9}, {LO, HI}}, {5, 6, 0}},
        {"m fixed at 3", Fixed("m", 3), Free("a", 5), Free("b", 1), 2, 0,
         {{3, 3}, {LO, 3}, {LO, 3}}, {3, 3, 1}},
        {"all fixed", Fixed("m", 5), Fixed("a", 5), Fixed("b", 2), 0, 1,
         {{5, 5}, {5, 5}, {2, 2}}, {5, 5, 2}},
        // a becomes fixed by the cap: the settled test must see the new bound.
        {"a fixed by the cap", Fixed("m", 3), Bounded("a", 3, 3, HI), Fixed("b", 1), 0, 1,
         {{3, 3}, {3, 3}, {1, 1}}, {3, 3, 1}},
        {"all fixed, a within 1e-6", Fixed("m", 5), Fixed("a", 4.9999995), Fixed("b", 2), 0, 1,
         {{5, 5}, {4.9999995, 4.9999995}, {2, 2}}, {5, 4.9999995, 2}},
        // m fixed above every fixed argument can never hold.
        {"all fixed, none reaches m", Fixed("m", 7), Fixed("a", 5), Fixed("b", 3), 1, 0,
         {{7, 7}, {5, 5}, {3, 3}}, {7, 5, 3}},
        {"cap below a's lower bound", Bounded("m", 2, 0, 4), Bounded("a", 7, 6, 9), Free("b", 3),
         1, 0, {{0, 4}, {6, 9}, {LO, HI}}, {2, 7, 3}},
    };
    for (const Case& c : cases) {
        NextCase();
        Formula* f = Max({c.m, c.a, c.b});
        EXPECT_EQ(DeriveMaxBounds(f), c.result) << c.what;
        EXPECT_EQ(f->IsTrue, c.is_true) << c.what;
        for (int i = 0; i < 3; i++) {
            EXPECT_DOUBLE_EQ(f->Terms[i]->VarRef->LowerBound, c.bounds[i].lower) << c.what << i;
            EXPECT_DOUBLE_EQ(f->Terms[i]->VarRef->UpperBound, c.bounds[i].upper) << c.what << i;
        }
        ExpectValues(f, c.values, c.what);
    }
}

// ---------------------------------------------------------------------------------------------
// SolveMaximum

// An argument changed last and the largest free argument B lies within m's bounds: m rises to
// B; with every argument below m, m comes down to the largest (reporting success and leaving
// the formula false would hand a violated maximum to the caller as solved).
TEST_F(MaxTest, MFollowsTheArgumentsWithinItsBounds) {
    Run({
        {"m rises to a", {Free("m", 2), Free("a", 5), Free("b", 3)}, {"m", "b", "a"}, false, 1,
         {5, 5, 3}},
        // The derivation caps a at 4 (a moves, so it is the youngest); then m follows to 4.
        {"after the cap", {Bounded("m", 2, 0, 4), Free("a", 5), Free("b", 3)}, {"m", "b", "a"},
         true, 1, {4, 4, 3}},
        // 5e-7 above m's upper bound counts as within it: m takes B, a is not capped.
        {"B within tolerance", {Bounded("m", 2, 0, 4), Free("a", 4.0000005), Free("b", 1)},
         {"m", "b", "a"}, false, 1, {4.0000005, 4.0000005, 1}},
        {"B below m", {Free("m", 5), Free("a", 3), Free("b", 2)}, {"m", "b", "a"}, false, 1,
         {3, 3, 2}},
        // m's lower bound keeps it at 4: it stays there and the oldest argument comes up.
        {"B below m's bound", {Bounded("m", 5, 4, HI), Free("a", 3), Free("b", 2)},
         {"b", "m", "a"}, false, 1, {4, 3, 4}},
    });
}

// B above m's upper bound: m goes to that bound and every argument above it comes down, in
// term order; an argument that cannot come down fails the step.
TEST_F(MaxTest, CappedMBringsTheArgumentsDown) {
    Run({
        {"capped", {Bounded("m", 2, 0, 4), Free("a", 6), Free("b", 5), Free("c", 3)},
         {"m", "c", "b", "a"}, false, 1, {4, 4, 4, 3}},
        {"b cannot come down", {Bounded("m", 2, 0, 4), Free("a", 6), Bounded("b", 5, 5, 9)},
         {"m", "b", "a"}, false, 0, {4, 4, 5}},
    });
}

// B below m's lower bound: m goes to that bound and the oldest argument that takes it carries
// the maximum; without one the step fails, unless a fixed argument already stands there.
TEST_F(MaxTest, HeldUpMRaisesTheOldestArgumentThatTakesItsBound) {
    Run({
        {"oldest takes it", {Bounded("m", 6, 5, HI), Free("a", 2), Free("b", 3)},
         {"m", "b", "a"}, false, 1, {5, 2, 5}},
        {"oldest refuses", {Bounded("m", 6, 5, HI), Free("a", 2), Bounded("b", 3, 0, 4)},
         {"m", "b", "a"}, false, 1, {5, 5, 3}},
        {"none takes it", {Bounded("m", 6, 5, HI), Bounded("a", 2, 0, 4), Bounded("b", 3, 0, 4)},
         {"m", "b", "a"}, false, 0, {5, 2, 3}},
        // m's lower bound comes from c; once m is down at 5 the formula holds as it stands.
        {"fixed argument at the bound", {Bounded("m", 6, 5, HI), Bounded("a", 2, 0, 3),
         Fixed("c", 5)}, {"m", "a"}, false, 1, {5, 2, 5}},
        // ... and a free argument that could take the bound is not moved for nothing.
        {"fixed argument carries it", {Bounded("m", 6, 5, HI), Free("a", 2), Fixed("c", 5)},
         {"m", "a"}, false, 1, {5, 2, 5}},
    });
}

// m changed last: arguments above m come down to it, and an argument that cannot reach m lifts
// the target to its lower bound first. With all arguments below m the oldest that can comes
// up to it; when none can, the step fails.
TEST_F(MaxTest, ArgumentsFollowMWhenMChangedLast) {
    Run({
        {"both come down", {Free("m", 4), Free("a", 5), Free("b", 6)}, {"a", "b", "m"}, false, 1,
         {4, 4, 4}},
        {"all below m", {Free("m", 7), Free("a", 5), Free("b", 3)}, {"a", "b", "m"}, false, 1,
         {7, 7, 3}},
        {"none can reach m", {Free("m", 7), Bounded("a", 5, 0, 6), Bounded("b", 3, 0, 6)},
         {"a", "b", "m"}, false, 0, {7, 5, 3}},
        // a >= 5 cannot reach 4: m and both arguments meet at 5.
        {"target raised", {Free("m", 4), Bounded("a", 8, 5, 9), Free("b", 6)}, {"a", "b", "m"},
         false, 1, {5, 5, 5}},
    });
}

// More free terms than the age list holds. m changed last is not in the list (it keeps the
// oldest), yet the arguments must follow m; and held-up m tries only listed arguments, without
// reading past the list.
TEST_F(MaxTest, ManyArgumentsBeyondTheAgeList) {
    std::vector<T> terms = {Free("m", 4)};
    std::vector<std::string> age;
    for (int i = 0; i < 12; i++) {
        const std::string name = "a" + std::to_string(i);
        terms.push_back({name, i == 11 ? 6.0 : 1.0});
        age.push_back(name);
    }
    age.push_back("m");
    std::vector<double> values(13, 1.0);
    values[0] = 4, values[12] = 4;
    Run({{"m youngest", terms, age, false, 1, values}});

    terms = {Bounded("m", 8, 8, HI)};
    age = {"m"};
    for (int i = 0; i < 12; i++) {
        const std::string name = "a" + std::to_string(i);
        terms.push_back({name, 1, 0, 3});
        age.push_back(name);
    }
    values.assign(13, 1.0);
    values[0] = 8;
    Run({{"held up, none takes it", terms, age, false, 0, values}});
}

// With nothing free the formula cannot be repaired; a settled formula is not looked at.
TEST_F(MaxTest, NothingFreeFailsAndSettledSucceeds) {
    Formula* f = Max({Fixed("m", 7), Fixed("a", 5)});
    EXPECT_EQ(SolveMaximum(f), 0);
    f->IsTrue = 1;
    EXPECT_EQ(SolveMaximum(f), 1);
    ExpectValues(f, {7, 5}, "settled");
}

}  // namespace
}  // namespace zenkor
