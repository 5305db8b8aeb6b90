// Formulas: numbering, the list and OR chains, term arrays and dependents, the value texts,
// the limits on terms and numbers, renumbering, ResetIsTrueFlagAndPush, deletion primitives.
#include <gtest/gtest.h>

#include <string>

#include "base/session.h"
#include "base/settings.h"
#include "store/formula.h"
#include "store/queue.h"
#include "store/session.h"
#include "store/term.h"
#include "store/variable.h"

using namespace zenkor;

TEST(Formula, NumbersListAndOrChains) {
    Formula* f = NewFormula(FT_UNSPECIFIED, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Number, 1);
    EXPECT_EQ(f->OrRoot, f);
    EXPECT_EQ(f->Type, FT_UNSPECIFIED);
    EXPECT_EQ(Store->Constraints, f);
    EXPECT_EQ(Store->LastConstraint, f);
    EXPECT_FALSE(IsOrConstraint(f));
    EXPECT_EQ(Base->Zenkor.NFormulas, 1);

    Formula* second = NewOrFormula(f, FT_EQ, 1);
    Formula* third = NewOrFormula(second, FT_GE, 1);
    EXPECT_EQ(second->Number, 2);
    EXPECT_EQ(third->Number, 3);
    EXPECT_EQ(f->OrNext, second);
    EXPECT_EQ(second->OrNext, third);
    EXPECT_EQ(third->OrNext, nullptr);
    EXPECT_EQ(second->OrRoot, f);
    EXPECT_EQ(third->OrRoot, f);
    EXPECT_TRUE(IsOrConstraint(f));
    EXPECT_TRUE(IsOrConstraint(second));
    EXPECT_TRUE(IsOrConstraint(third));
    EXPECT_EQ(f->Next, nullptr);  // alternatives are not in Constraints
    EXPECT_EQ(Store->LastConstraint, f);

    Formula* g = NewFormula(FT_LE, 7);
    EXPECT_EQ(g->Number, 4);
    EXPECT_EQ(g->Weight, 7);
    EXPECT_EQ(f->Next, g);
    EXPECT_EQ(Store->LastConstraint, g);
    EXPECT_EQ(Base->Zenkor.NFormulas, 4);
    for (Formula* x : {f, second, third, g}) EXPECT_EQ(FormulaNo2Formula(x->Number), x);
    EXPECT_EQ(FormulaNo2Formula(5), nullptr);
}

TEST(Formula, TermsGrowStayTerminatedAndListDependents) {
    Formula* f = NewFormula(FT_EQ, 0);
    EXPECT_EQ(f->Terms, nullptr);
    EXPECT_EQ(AddConstTerm(f, 2), 0);
    EXPECT_EQ(AddVarTerm(f, "a.x"), 0);
    EXPECT_EQ(AddConstTerm(f, 3), 0);
    EXPECT_EQ(f->Terms[3], nullptr);
    EXPECT_EQ(AddVarTerm(f, "a.x"), 0);  // 4th term: first growth
    EXPECT_EQ(AddConstTerm(f, 10), 0);
    EXPECT_EQ(f->NTerms, 5);
    EXPECT_EQ(f->Terms[5], nullptr);
    EXPECT_EQ(GetTermType(f->Terms[0]), TERM_CONST);
    EXPECT_TRUE(IsVarType(f->Terms[1]));
    EXPECT_STREQ(GetTermName(f->Terms[3]), "a.x");
    EXPECT_EQ(f->Terms[1]->VarRef, f->Terms[3]->VarRef);
    Variable* a = VarName2Variable("a.x");
    EXPECT_EQ(a->NDependents, 2u);  // listed once per occurrence
    EXPECT_EQ(a->Dependents[0], f);
    EXPECT_EQ(a->Dependents[1], f);
    EXPECT_EQ(AddVarQuarkTerm(f, a->Quark), 0);
    EXPECT_EQ(a->NDependents, 3u);
    EXPECT_FALSE(FormulaTermsRefused(f));
}

// The two-variable form (c x c y d, neither coefficient 0) follows every change of the term
// list: appends, a pair taken out, the terms freed. A variable or 0 as a coefficient, or a
// third pair, is not that form.
TEST(Formula, TheTwoVariableFormFollowsTheTerms) {
    Formula* f = NewFormula(FT_EQ, 0);
    AddConstTerm(f, 2);
    AddVarTerm(f, "p");
    AddConstTerm(f, 3);
    AddVarTerm(f, "q");
    EXPECT_FALSE(f->TwoVariableForm);  // no constant yet
    AddConstTerm(f, 0);
    AddVarTerm(f, "r");
    AddConstTerm(f, 1);
    EXPECT_FALSE(f->TwoVariableForm);  // 2 p 3 q 0 r 1
    DeleteTermPair(f, 4);
    EXPECT_EQ(f->NTerms, 5);
    EXPECT_TRUE(f->TwoVariableForm);  // 2 p 3 q 1
    DeleteTermPair(f, 0);
    EXPECT_FALSE(f->TwoVariableForm);  // 3 q 1
    AddConstTerm(f, 5);
    AddVarTerm(f, "p");
    EXPECT_FALSE(f->TwoVariableForm);  // 3 q 1 5 p: a constant where y belongs
    FreeTerms(f);
    EXPECT_FALSE(f->TwoVariableForm);

    Formula* g = NewFormula(FT_EQ, 0);
    AddVarTerm(g, "p");
    AddVarTerm(g, "q");
    AddConstTerm(g, 3);
    AddVarTerm(g, "q");
    AddConstTerm(g, 1);
    EXPECT_FALSE(g->TwoVariableForm);  // p q 3 q 1: a variable coefficient
    Formula* h = NewFormula(FT_EQ, 0);
    AddConstTerm(h, 2);
    AddVarTerm(h, "p");
    AddConstTerm(h, 0);
    AddVarTerm(h, "q");
    AddConstTerm(h, 1);
    EXPECT_FALSE(h->TwoVariableForm);  // 2 p 0 q 1
    AddConstTerm(f, 2);
    AddVarTerm(f, "p");
    AddConstTerm(f, 3);
    AddVarTerm(f, "q");
    AddConstTerm(f, 1);
    EXPECT_TRUE(f->TwoVariableForm);  // built anew after the terms were freed
}

// A 256th term would not fit NTerms: refused once, with a message, and marked for rejection.
TEST(Formula, TwoHundredFiftySixthTermIsRefused) {
    Formula* f = NewFormula(FT_EQ, 0);
    for (int i = 0; i < MAX_TERMS; i++) ASSERT_EQ(AddConstTerm(f, i), 0);
    EXPECT_EQ(f->NTerms, 255);
    EXPECT_EQ(f->Terms[255], nullptr);
    const int32_t vars = Store->NVars;
    testing::internal::CaptureStderr();
    EXPECT_EQ(AddVarTerm(f, "fresh.x"), 1);
    EXPECT_EQ(AddConstTerm(f, 1), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Formula 1 has more than 255 terms"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1);  // one line
    EXPECT_TRUE(FormulaTermsRefused(f));
    EXPECT_EQ(f->NTerms, 255);
    EXPECT_EQ(f->Terms[255], nullptr);
    EXPECT_EQ(Store->NVars, vars);  // the refused name created no variable
    EXPECT_EQ(AddVarQuarkTerm(NewFormula(FT_EQ, 0), 12345), 1);  // unknown quark
}

// Numbers go up to the limit in sequence, passing over 65000 (the snapshots' end mark in their
// 16-bit field). At the limit, the numbers of deleted formulas are handed out again.
TEST(Formula, NumbersAreReusedOnlyAtTheLimit) {
    Formula* f = NewFormula(FT_EQ, 0);
    Store->FormulaNo = FORMULA_NUMBER_MARK - 1;
    EXPECT_EQ(NewFormula(FT_EQ, 0)->Number, 64999);
    EXPECT_EQ(NewFormula(FT_EQ, 0)->Number, 65001);
    Store->FormulaNo = MAX_FORMULA_NUMBER;
    Formula* last = NewFormula(FT_EQ, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Number, MAX_FORMULA_NUMBER);
    EXPECT_EQ(NewFormula(FT_EQ, 0)->Number, 2);  // 2 .. 64998 were never taken
    EXPECT_EQ(FormulaNo2Formula(1), f);
    EXPECT_EQ(FormulaNo2Formula(MAX_FORMULA_NUMBER), last);
}

// A small limit, as in a long session: 1 .. 4 taken, then 2 and 4 deleted. The search for a
// free number goes on from the last one handed out; with every number taken a formula is
// refused, with a message.
TEST(Formula, FreeNumbersAreFoundFromTheLastOne) {
    Store->FormulaNumberLimit = 4;
    Formula* f = NewFormula(FT_EQ, 0);
    for (int k = 2; k <= 4; k++) EXPECT_EQ(NewFormula(FT_EQ, 0)->Number, k);
    for (int32_t n : {2, 4}) {
        RemoveFormulaFromIndex(FormulaNo2Formula(n));
        Base->Zenkor.NFormulas -= 1;  // as the deletion would
    }
    EXPECT_EQ(NewFormula(FT_EQ, 0)->Number, 2);
    EXPECT_EQ(NewSubFormula(FT_EQ, 0)->Number, 4);
    const int nformulas = Base->Zenkor.NFormulas;
    testing::internal::CaptureStderr();
    EXPECT_EQ(NewFormula(FT_EQ, 0), nullptr);
    EXPECT_EQ(NewOrFormula(f, FT_EQ, 1), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Too many formulas"), std::string::npos);
    EXPECT_EQ(Base->Zenkor.NFormulas, nformulas);
    EXPECT_EQ(f->OrNext, nullptr);
    Store->FormulaNumberLimit = MAX_FORMULA_NUMBER;
}

TEST(Formula, RenumberMovesTheIndexEntry) {
    Formula* f = NewFormula(FT_EQ, 0);
    Formula* g = NewFormula(FT_EQ, 0);
    EXPECT_EQ(RenumberFormula(f, 100), 0);
    EXPECT_EQ(f->Number, 100);
    EXPECT_EQ(FormulaNo2Formula(1), nullptr);
    EXPECT_EQ(FormulaNo2Formula(100), f);
    EXPECT_EQ(NewFormula(FT_EQ, 0)->Number, 101);  // a fresh formula never collides
    EXPECT_EQ(RenumberFormula(f, MAX_FORMULA_NUMBER + 1), 1);  // out of range: nothing changes
    EXPECT_EQ(FormulaNo2Formula(100), f);
    EXPECT_EQ(RenumberFormula(f, g->Number), 2);   // taken: f is left out of the index
    EXPECT_EQ(FormulaNo2Formula(2), g);
}

TEST(Formula, ValueStringOfTerms) {
    Formula* f = NewFormula(FT_EQ, 0);
    struct Case {
        double value;
        const char* text;
    } cases[] = {{2.50, "2.5"}, {-3.00, "-3"}, {0.0, "0"}, {12.345, "12.35"}, {100, "100"}};
    for (const Case& c : cases) AddConstTerm(f, c.value);
    for (int i = 0; i < 5; i++) EXPECT_STREQ(ValueString(f->Terms[i]), cases[i].text);
    AddConstTerm(f, 1e300);
    char digits[400];
    snprintf(digits, sizeof digits, "%.0f", 1e300);
    EXPECT_STREQ(ValueString(f->Terms[5]), digits);
    AddVarTerm(f, "p.x");
    EXPECT_STREQ(ValueString(f->Terms[6]), "0[-oo|+oo]");
}

TEST(Formula, ResetIsTrueFlagAndPushSkipsTrueFormulasButClearsThem) {
    Formula* f = NewFormula(FT_EQ, 2);
    Formula* alt = NewOrFormula(f, FT_EQ, 1);
    Formula* g = NewFormula(FT_EQ, 3);
    g->IsTrue = 1;
    ResetIsTrueFlagAndPush();
    EXPECT_EQ(g->IsTrue, 0);
    EXPECT_EQ(g->QueueReason, 0);
    EXPECT_EQ(f->QueueReason, REASON_ALL);  // the alternative queued its root
    EXPECT_EQ(alt->QueueReason, 0);
    EXPECT_EQ(Store->QueueElems, 1);
}

TEST(Formula, DeletionPrimitivesKeepTheListRight) {
    Formula* a = NewFormula(FT_EQ, 0);
    Formula* b = NewFormula(FT_EQ, 0);
    Formula* c = NewFormula(FT_EQ, 0);
    UnlinkConstraint(c);  // last
    EXPECT_EQ(Store->LastConstraint, b);
    EXPECT_EQ(b->Next, nullptr);
    Formula* b2 = NewOrFormula(b, FT_EQ, 1);
    ReplaceConstraint(b, b2);  // the new root takes the old one's place
    EXPECT_EQ(a->Next, b2);
    EXPECT_EQ(Store->LastConstraint, b2);
    UnlinkConstraint(a);  // first
    EXPECT_EQ(Store->Constraints, b2);
    UnlinkConstraint(b2);  // only
    EXPECT_EQ(Store->Constraints, nullptr);
    EXPECT_EQ(Store->LastConstraint, nullptr);

    AddVarTerm(a, "v");
    EXPECT_EQ(RemoveFormulaFromIndex(a), 1);
    EXPECT_EQ(FormulaNo2Formula(a->Number), nullptr);
    EXPECT_EQ(RemoveFormulaFromIndex(a), 0);
    FreeTerms(a);
    EXPECT_EQ(a->Terms, nullptr);
    EXPECT_EQ(a->NTerms, 0);
    EXPECT_EQ(VarName2Variable("v")->NDependents, 1u);  // dependents are the caller's part
    FreeFormula(a);
}
