// Variables: creation, the value gate with its bound slack, epsilon, cycle and time-mark
// limits, propagation, the convergence window, bound tightening, fixing, text form, deletion.
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/session.h"
#include "base/settings.h"
#include "engine/solve.h"
#include "store/formula_record.h"
#include "store/queue.h"
#include "store/session.h"
#include "store/variable.h"

using namespace zenkor;

namespace {

Formula MakeFormula(int weight = 0) {
    Formula f{};
    f.Weight = static_cast<uint8_t>(weight);
    f.OrRoot = nullptr;
    return f;
}

// Makes `f` the formula being solved (the queue's current formula).
void StartSolving(Formula* f) {
    f->OrRoot = f;
    Push(f, REASON_ALL);
    ASSERT_EQ(Pop(), f);
}

std::string Digits(double value) {
    char text[400];
    snprintf(text, sizeof text, "%.0f", value);
    return text;
}

}  // namespace

TEST(Variable, LookupCreatesOnceWithDefaults) {
    EXPECT_EQ(Store->NVars, 0);
    Variable* a = VarName2Variable("a.x");
    EXPECT_EQ(VarName2Variable("a.x"), a);
    EXPECT_STREQ(VarName(a), "a.x");
    EXPECT_EQ(a->Value, 0.0);
    EXPECT_EQ(a->LowerBound, -INFINITE_BOUND);
    EXPECT_EQ(a->UpperBound, INFINITE_BOUND);
    EXPECT_EQ(a->NDependents, 0u);
    EXPECT_EQ(a->Dependents, nullptr);
    EXPECT_STREQ(VarValueString(a), "0[-oo|+oo]");
    EXPECT_EQ(Store->VarCache.hash_size, 13);
    EXPECT_EQ(Store->NVars, 1);
    EXPECT_EQ(Store->Variables, a);

    // Many variables: the table grows, quarks stay valid and lead back to their records.
    Variable* vars[200];
    for (int i = 0; i < 200; i++) vars[i] = VarName2Variable(("v" + std::to_string(i)).c_str());
    EXPECT_EQ(Store->NVars, 201);
    EXPECT_GT(Store->VarCache.hash_size, 211);
    for (int i = 0; i < 200; i++) {
        EXPECT_EQ(VarQuark2Variable(vars[i]->Quark), vars[i]);
        EXPECT_EQ(VarName2Variable(vars[i]->Name), vars[i]);
    }
    EXPECT_EQ(VarQuark2Variable(a->Quark), a);
    EXPECT_EQ(VarQuark2Variable(5000), nullptr);
}

TEST(Variable, BoundTestAllowsSlackOfOneMillionth) {
    Variable* v = VarName2Variable("v");
    v->LowerBound = 0.0;
    v->UpperBound = 10.0;
    struct Case {
        double value;
        bool valid;
        double out;
    } cases[] = {
        {5.0, true, 5.0},        {10.0 + 0.9e-6, true, 10.0 + 0.9e-6},
        {-0.9e-6, true, -0.9e-6}, {10.0 + 2e-6, false, 10.0},
        {-2e-6, false, 0.0},
    };
    for (const Case& c : cases) {
        double out = -99;
        EXPECT_EQ(IsValidValue(v, c.value, &out), c.valid) << c.value;
        EXPECT_EQ(out, c.out) << c.value;
        EXPECT_EQ(IsValidValue(v, c.value), c.valid);
    }
    // Within the slack: accepted unchanged, without clamping.
    EXPECT_EQ(SetValue(v, 10.0 + 0.9e-6), 0);
    EXPECT_EQ(v->Value, 10.0 + 0.9e-6);
    // Beyond it: refused, old value stays.
    EXPECT_EQ(SetValue(v, 10.0 + 2e-6), 1);
    EXPECT_EQ(v->Value, 10.0 + 0.9e-6);
    EXPECT_EQ(Store->ErrorFlagged, 1);
    EXPECT_STREQ(GetFlaggedErrorMessage(), "SetValue: Overriding Bounds!");
    Store->ErrorFlagged = 0;
    EXPECT_EQ(SetValue(v, std::nan("")), 1);
    EXPECT_EQ(v->Value, 10.0 + 0.9e-6);
}

TEST(Variable, EffectiveChangeCountsStampsAndPropagates) {
    Variable* v = VarName2Variable("v");
    Formula f = MakeFormula(), g = MakeFormula(2);
    f.OrRoot = &f;
    g.OrRoot = &g;
    AddDependentFormulaToVar(v, &f);
    AddDependentFormulaToVar(v, &g);
    ResetTimeStamps();
    EXPECT_EQ(GetCurrentTimeMark(), 1u);

    // At most Zenkor.Epsilon: stored, but nothing else.
    EXPECT_EQ(SetValue(v, Base->Zenkor.Epsilon), 0);
    EXPECT_EQ(v->Value, Base->Zenkor.Epsilon);
    EXPECT_EQ(GetVarNEval(v), 0);
    EXPECT_EQ(v->TimeMark, 0u);
    EXPECT_TRUE(QueueIsEmpty());

    EXPECT_EQ(SetValue(v, 1.0), 0);
    EXPECT_EQ(GetVarNEval(v), 1);
    EXPECT_EQ(v->TimeMark, 2u);
    EXPECT_EQ(GetCurrentTimeMark(), 2u);
    EXPECT_EQ(f.QueueReason, REASON_VALUE);
    EXPECT_EQ(g.QueueReason, REASON_VALUE);
    EXPECT_EQ(Store->QueueElems, 2);
}

TEST(Variable, StateThreeOnlyStoresTheValue) {
    Variable* v = VarName2Variable("v");
    Formula f = MakeFormula();
    f.OrRoot = &f;
    AddDependentFormulaToVar(v, &f);
    Base->State = 3;
    EXPECT_EQ(SetValue(v, 5e7), 0);  // beyond the bound: no test at all
    Base->State = 0;
    EXPECT_EQ(v->Value, 5e7);
    EXPECT_EQ(v->NEval, 0);
    EXPECT_TRUE(QueueIsEmpty());
}

TEST(Variable, CycleLimitOnlyWhileSolving) {
    Variable* v = VarName2Variable("v");
    Base->Zenkor.AllowCycles = 0;
    Base->Zenkor.NFormulas = 2;
    // Outside a solve there is no limit.
    for (int i = 1; i <= 5; i++) EXPECT_EQ(SetValue(v, i), 0);
    v->NEval = 0;
    Formula f = MakeFormula();
    StartSolving(&f);
    EXPECT_EQ(SetValue(v, 10), 0);
    EXPECT_EQ(SetValue(v, 11), 0);
    // NEval reaches NFormulas + 1: stored and refused at once, before the time mark and the
    // propagation.
    Formula g = MakeFormula();
    g.OrRoot = &g;
    AddDependentFormulaToVar(v, &g);
    const uint32_t mark = v->TimeMark;
    EXPECT_EQ(SetValue(v, 12), 1);
    EXPECT_EQ(v->Value, 12);
    EXPECT_EQ(v->NEval, 3);
    EXPECT_EQ(v->TimeMark, mark);
    EXPECT_EQ(g.QueueReason, 0);
    EXPECT_STREQ(GetFlaggedErrorMessage(), "Iterating constraint system!\n");
    // With cycles allowed the same change is accepted.
    Base->Zenkor.AllowCycles = 1;
    EXPECT_EQ(SetValue(v, 13), 0);
}

TEST(Variable, TimeMarkAboveLimitIsStoredAndRefused) {
    Variable* v = VarName2Variable("v");
    SetCurrentTimeMark(MAX_TIME_MARK - 1);
    EXPECT_EQ(SetValue(v, 1.0), 0);
    EXPECT_EQ(v->TimeMark, MAX_TIME_MARK);
    EXPECT_EQ(SetValue(v, 2.0), 1);
    EXPECT_EQ(v->TimeMark, MAX_TIME_MARK + 1);
    EXPECT_EQ(v->Value, 2.0);
    EXPECT_STREQ(GetFlaggedErrorMessage(), "SetValue: Too many iterations!");
    ResetTimeStamps();
    EXPECT_EQ(v->TimeMark, 0u);
    EXPECT_EQ(IncVarTimeMark(v), 0);
    EXPECT_EQ(v->TimeMark, 2u);
}

// One variable: a window is 4 changes. The movement must shrink by 0.001 per window.
TEST(Variable, ConvergenceWindowOfFourTimesNVars) {
    Variable* v = VarName2Variable("v");
    Formula f = MakeFormula();
    StartSolving(&f);
    ResetConvergenceTest();
    double x = 0;
    auto move = [&](double delta) {
        x += delta;
        ASSERT_EQ(SetValue(v, x), 0);
    };
    for (int i = 0; i < 4; i++) move(1.0);  // window 1: 4, first window always passes
    EXPECT_EQ(ConvergenceTestFailed(), 0);
    for (int i = 0; i < 4; i++) move(0.5);  // window 2: 2 < 4
    EXPECT_EQ(ConvergenceTestFailed(), 0);
    for (int i = 0; i < 3; i++) move(0.5);  // window 3 not complete yet
    EXPECT_EQ(ConvergenceTestFailed(), 0);
    move(0.5);  // window 3: 2, no shrinking
    EXPECT_EQ(ConvergenceTestFailed(), 1);
    ResetConvergenceTest();
    EXPECT_EQ(ConvergenceTestFailed(), 0);
}

TEST(Variable, ConvergenceWindowsCloseOnlyWhileSolving) {
    Variable* v = VarName2Variable("v");
    ResetConvergenceTest();
    for (int i = 1; i <= 12; i++) SetValue(v, i % 2);
    EXPECT_EQ(ConvergenceTestFailed(), 0);
}

TEST(Variable, NoConvergenceEnvironmentSwitchesTestOff) {
    setenv("ZENKORNOCONVERGENCE", "", 1);
    Variable* v = VarName2Variable("v");
    Formula f = MakeFormula();
    StartSolving(&f);
    ResetConvergenceTest();
    for (int i = 1; i <= 12; i++) SetValue(v, i % 2);
    EXPECT_EQ(ConvergenceTestFailed(), 0);
}

TEST(Variable, TighteningBoundsPushesAndMovesValue) {
    Variable* v = VarName2Variable("v");
    Formula f = MakeFormula();
    f.OrRoot = &f;
    AddDependentFormulaToVar(v, &f);

    EXPECT_EQ(SetVarLowerBound(v, 5.0), 0);
    EXPECT_EQ(v->LowerBound, 5.0);
    EXPECT_EQ(v->Value, 5.0);
    EXPECT_EQ(v->NEval, 1);
    EXPECT_EQ(f.QueueReason, REASON_BOUND | REASON_VALUE);
    ClearQueue();

    // By at most 1e-6: stored without a push for the bound; the value move is within epsilon.
    EXPECT_EQ(SetVarLowerBound(v, 5.0 + 0.5e-6), 0);
    EXPECT_EQ(v->LowerBound, 5.0 + 0.5e-6);
    EXPECT_TRUE(QueueIsEmpty());
    // Bounds never loosen here.
    EXPECT_EQ(SetVarLowerBound(v, 1.0), 0);
    EXPECT_EQ(v->LowerBound, 5.0 + 0.5e-6);

    EXPECT_EQ(SetVarUpperBound(v, 8.0), 0);
    EXPECT_EQ(v->UpperBound, 8.0);
    EXPECT_EQ(f.QueueReason, REASON_BOUND);
    EXPECT_EQ(SetVarUpperBound(v, 9.0), 0);
    EXPECT_EQ(v->UpperBound, 8.0);
    v->Value = 7.0;
    EXPECT_EQ(SetVarUpperBound(v, 6.0), 0);
    EXPECT_EQ(v->Value, 6.0);

    ResetVariableBounds();
    EXPECT_EQ(v->LowerBound, -INFINITE_BOUND);
    EXPECT_EQ(v->UpperBound, INFINITE_BOUND);
    EXPECT_EQ(v->Value, 6.0);
}

// A bound change counts only when it is more than 1e-9 of the interval's width: a bound on an
// interval 2e7 wide that creeps by 0.001 queues nothing. A change that counts feeds the
// convergence test as a value change does: steps that do not shrink fail it.
TEST(Variable, BoundChangesCountRelativeToTheWidthAndFeedConvergence) {
    Variable* v = VarName2Variable("v");
    Formula f = MakeFormula();
    f.OrRoot = &f;
    AddDependentFormulaToVar(v, &f);
    EXPECT_EQ(SetVarUpperBound(v, INFINITE_BOUND - 0.001), 0);
    EXPECT_TRUE(QueueIsEmpty());
    EXPECT_EQ(SetVarLowerBound(v, -10), 0);  // far more than the width's part: queued
    EXPECT_EQ(f.QueueReason, REASON_BOUND);
    ClearQueue();

    Formula current = MakeFormula();
    StartSolving(&current);
    ResetConvergenceTest();
    double lower = -10;
    for (int i = 0; i < 8; i++) ASSERT_EQ(SetVarLowerBound(v, lower += 0.5), 0);  // two windows
    EXPECT_EQ(ConvergenceTestFailed(), 1);
    ClearQueue();
}

TEST(Variable, NearestValueClampsBeyondTheSlack) {
    Variable* v = VarName2Variable("v");
    v->LowerBound = 0;
    v->UpperBound = 10;
    EXPECT_EQ(SetVarNearestValue(v, 12), 0);
    EXPECT_EQ(v->Value, 10);
    EXPECT_EQ(SetVarNearestValue(v, -3), 0);
    EXPECT_EQ(v->Value, 0);
    EXPECT_EQ(SetVarNearestValue(v, 10 + 0.5e-6), 0);
    EXPECT_EQ(v->Value, 10 + 0.5e-6);
}

TEST(Variable, SaveConstFixesOnceAndRefusesAnotherValue) {
    Variable* v = VarName2Variable("v");
    Formula f = MakeFormula();
    f.OrRoot = &f;
    AddDependentFormulaToVar(v, &f);
    v->LowerBound = 0;
    v->UpperBound = 1;
    // Unfixed: both bounds are overridden even though 3 lies outside them.
    EXPECT_EQ(SaveConst(v, 3), 0);
    EXPECT_EQ(v->LowerBound, 3);
    EXPECT_EQ(v->UpperBound, 3);
    EXPECT_EQ(v->Value, 3);
    EXPECT_TRUE(IsFixedVar(v));
    EXPECT_EQ(f.QueueReason, REASON_BOUND | REASON_VALUE);
    EXPECT_STREQ(VarValueString(v), "[3]");
    EXPECT_EQ(SaveConst(v, 3), 0);
    EXPECT_EQ(Store->ErrorFlagged, 0);
    EXPECT_EQ(SaveConst(v, 4), 1);
    EXPECT_STREQ(GetFlaggedErrorMessage(), "SaveConst: Overriding const!");
    EXPECT_EQ(v->Value, 3);
}

TEST(Variable, ValueStringShowsWholeNumbers) {
    Variable* v = VarName2Variable("v");
    v->LowerBound = 0;
    v->UpperBound = 10;
    v->Value = 2.5;
    EXPECT_STREQ(VarValueString(v), "2.5[0|10]");
    v->LowerBound = -1.25;
    v->UpperBound = INFINITE_BOUND;
    v->Value = 0.1;
    EXPECT_STREQ(VarValueString(v), "0.1[-1.25|+oo]");
    v->LowerBound = -INFINITE_BOUND;
    v->UpperBound = 100;
    v->Value = -3;
    EXPECT_STREQ(VarValueString(v), "-3[-oo|100]");
    // A bound derived as negative zero, or a value that rounds to zero, shows no sign.
    Variable* zero = VarName2Variable("zero");
    zero->LowerBound = -0.0;
    zero->UpperBound = 100;
    zero->Value = -0.001;
    EXPECT_STREQ(VarValueString(zero), "0[0|100]");

    // Far longer than 80 characters, none cut off.
    Variable* big = VarName2Variable("big");
    SaveConst(big, 1e300);
    EXPECT_EQ(std::string(VarValueString(big)), "[" + Digits(1e300) + "]");
    Base->State = 3;
    SetValue(v, -1e300);
    Base->State = 0;
    const std::string expected = Digits(-1e300) + "[-oo|100]";
    EXPECT_GT(expected.size(), 300u);
    EXPECT_EQ(std::string(VarValueString(v)), expected);
    // A short text after a long one.
    EXPECT_STREQ(VarValueString(VarName2Variable("w")), "0[-oo|+oo]");
}

TEST(Variable, DependentsKeepOrderDuplicatesAndPassSixteenBits) {
    Variable* v = VarName2Variable("v");
    Formula f = MakeFormula(), g = MakeFormula();
    f.OrRoot = &f;
    g.OrRoot = &g;
    AddDependentFormulaToVar(v, &f);
    AddDependentFormulaToVar(v, &g);
    AddDependentFormulaToVar(v, &f);
    EXPECT_EQ(v->NDependents, 3u);
    EXPECT_EQ(v->Dependents[0], &f);
    EXPECT_EQ(v->Dependents[1], &g);
    EXPECT_EQ(v->Dependents[2], &f);
    EXPECT_EQ(RemoveDependentFormulaFromVar(v, &f), 1);
    EXPECT_EQ(v->NDependents, 2u);
    EXPECT_EQ(v->Dependents[0], &g);
    EXPECT_EQ(v->Dependents[1], &f);

    for (int i = 0; i < 70000; i++) AddDependentFormulaToVar(v, &f);
    EXPECT_EQ(v->NDependents, 70002u);
    EXPECT_EQ(v->Dependents[70001], &f);
    PushVariable(v, REASON_VALUE);
    EXPECT_EQ(Store->QueueElems, 2);
    EXPECT_EQ(RemoveAllDependentFormulaFromVar(v, &f), 70001);
    EXPECT_EQ(v->NDependents, 1u);
    EXPECT_EQ(v->Dependents[0], &g);
    EXPECT_EQ(RemoveDependentFormulaFromVar(v, &f), 0);
    EXPECT_EQ(RemoveDependentFormulaFromVar(v, &g), 1);
    EXPECT_EQ(v->Dependents, nullptr);

    // Removing the last entries of a formula leaves its earlier ones and the order of the rest.
    for (Formula* entry : {&f, &g, &f, &g, &f}) AddDependentFormulaToVar(v, entry);
    EXPECT_EQ(RemoveLastDependentEntries(v, &f, 2), 2);
    ASSERT_EQ(v->NDependents, 3u);
    EXPECT_EQ(v->Dependents[0], &f);
    EXPECT_EQ(v->Dependents[1], &g);
    EXPECT_EQ(v->Dependents[2], &g);
    EXPECT_EQ(RemoveLastDependentEntries(v, &f, 5), 1);  // fewer than asked: all of them
    EXPECT_EQ(v->NDependents, 2u);
}

TEST(Variable, DeletionKeepsListConsistent) {
    Variable* a = VarName2Variable("a");
    Variable* b = VarName2Variable("b");
    Variable* c = VarName2Variable("c");
    const int32_t quark_b = b->Quark;
    DeleteVariable(b);  // middle
    EXPECT_EQ(Store->NVars, 2);
    EXPECT_EQ(a->Next, c);
    EXPECT_EQ(c->Prev, a);
    EXPECT_EQ(VarQuark2Variable(quark_b), nullptr);
    DeleteVariable(a);  // first
    EXPECT_EQ(Store->Variables, c);
    EXPECT_EQ(c->Prev, nullptr);
    Variable* d = VarName2Variable("d");  // appended behind c: the tail was right
    EXPECT_EQ(c->Next, d);
    EXPECT_EQ(d->Prev, c);
    DeleteVariable(d);  // last
    EXPECT_EQ(c->Next, nullptr);
    DeleteVariable(c);  // only
    EXPECT_EQ(Store->Variables, nullptr);
    EXPECT_EQ(Store->NVars, 0);
    Variable* e = VarName2Variable("e");
    EXPECT_EQ(Store->Variables, e);
    EXPECT_EQ(e->Prev, nullptr);
    EXPECT_EQ(e->Next, nullptr);
    EXPECT_EQ(VarName2Variable("b")->Prev, e);  // a deleted name can come back
    EXPECT_EQ(Store->NVars, 2);
}

TEST(Variable, FreedQuarkIsReusedLastFreedFirst) {
    VarName2Variable("a");
    Variable* b = VarName2Variable("b");
    Variable* c = VarName2Variable("c");
    const int32_t qb = b->Quark, qc = c->Quark;
    DeleteVariable(b);
    DeleteVariable(c);
    EXPECT_EQ(VarName2Variable("x")->Quark, qc);
    EXPECT_EQ(VarName2Variable("y")->Quark, qb);
}

TEST(Variable, PrivateVariablesSurviveDeletion) {
    Variable* hidden = VarName2Variable("UnsolveableV.x");
    PrivateVar(hidden);
    HideVar(hidden);
    Variable* used = VarName2Variable("used");
    Formula f = MakeFormula();
    AddDependentFormulaToVar(used, &f);
    VarName2Variable("unused1");
    VarName2Variable("unused2");
    DeleteVariable(hidden);
    EXPECT_EQ(Store->NVars, 4);
    DeleteUnusedVariables();
    EXPECT_EQ(Store->NVars, 2);
    EXPECT_EQ(Store->Variables, hidden);
    EXPECT_EQ(hidden->Next, used);
    EXPECT_EQ(used->Next, nullptr);
    EXPECT_EQ(hidden->Hidden, 1);
    EXPECT_EQ(VarName2Variable("UnsolveableV.x"), hidden);
}

TEST(Variable, ErrorFlagIsOneSlot) {
    EXPECT_EQ(Store->ErrorFlagged, 0);
    EXPECT_STREQ(GetFlaggedErrorMessage(), "(unknown)");
    Flag("first");
    Flag("second");
    EXPECT_EQ(Store->ErrorFlagged, 1);
    EXPECT_STREQ(GetFlaggedErrorMessage(), "second");
}

// Whole units as the solution lines and the quality take them: half away from zero, saturated
// at the ends of int, NaN as 0. A case that rounds half to even, truncates or wraps fails.
TEST(Variable, WholeUnitsRoundHalfAwayAndSaturate) {
    const struct {
        double value;
        int units;
    } cases[] = {
        {0.0, 0},          {0.49999, 0},      {0.5, 1},          {2.5, 3},
        {-0.4, 0},         {-0.5, -1},        {-2.5, -3},        {1e6 + 0.5, 1000001},
        {3e9, INT32_MAX},  {-3e9, INT32_MIN}, {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundWholeUnits(c.value), c.units) << c.value;
}
