// Maximum formulas. Every term is read through its value (a constant term behaves as a
// variable fixed at its value); only free variable terms are ever changed, through the term
// setters. The most recently changed free term decides which side follows the other: m moves
// to the largest argument (or to its own bound beyond it), or the arguments follow m, those
// above it coming down and, when all are below it, the oldest that can coming up. A step never
// reports success while the formula is false and something could still make it hold.
#include "kinds/slv.maximum.h"

#include "store/formula.h"
#include "store/term.h"
#include "store/variable.h"

namespace zenkor {

namespace {

bool HasTerms(const Formula* formula) {
    return formula->Terms != nullptr && formula->NTerms > 0;
}

// Sets every argument above `value` to it, in term order: 0 done, 1 a setter refused.
int LowerArgumentsTo(Formula* formula, double value) {
    for (int i = 1; i < formula->NTerms; ++i) {
        Term* a = formula->Terms[i];
        if (TermValue(a) > value && SetTermValue(a, value) != 0) return 1;
    }
    return 0;
}

// m has been set to its lower bound b above every free argument: an argument has to stand at
// b. A fixed argument there (the bound came from it) carries the maximum already, and no free
// argument is moved, least of all a value the client has just given. Otherwise the oldest
// argument that takes b carries it. 1 success, 0 none did.
int RaiseAnArgumentTo(Formula* formula, const AgeList& ages, double b) {
    Term* const* terms = formula->Terms;
    for (int i = 1; i < formula->NTerms; ++i) {
        if (!IsFreeTerm(terms[i]) && TermValue(terms[i]) >= b - BOUND_EPS) return 1;
    }
    for (int k = 0; k < AGE_LIST_ENTRIES && ages[k] != -1; ++k) {
        if (ages[k] == 0) continue;
        if (SetTermValue(terms[ages[k]], b) == 0) return 1;
    }
    return 0;
}

// An argument changed last and m stands above every argument: m comes down to the largest of
// them, or, where its lower bound keeps it higher, stays at that bound and the oldest argument
// that can take it comes up. 1 success, 0 failure.
int FollowDown(Formula* formula, const AgeList& ages) {
    Term* m = formula->Terms[0];
    double largest = MAX_NO_ARGUMENT;
    for (int i = 1; i < formula->NTerms; ++i)
        if (i == 1 || TermValue(formula->Terms[i]) > largest) largest = TermValue(formula->Terms[i]);
    if (formula->NTerms < 2) return 0;
    double b = largest;
    if (IsValidTermValue(m, largest, &b)) return SetTermValue(m, largest) == 0 ? 1 : 0;
    SetTermValue(m, b);
    return RaiseAnArgumentTo(formula, ages, b);
}

}  // namespace

int DeriveMaxBounds(Formula* formula) {
    if (!HasTerms(formula)) return 2;
    Term* const* terms = formula->Terms;
    Term* m = terms[0];
    const double m_lower = TermLower(m), m_upper = TermUpper(m);

    // An argument's lower bound is read after its own step (which leaves it as it is).
    double largest_lower = m_lower;
    for (int i = 1; i < formula->NTerms; ++i) {
        Term* a = terms[i];
        if (m_upper < TermUpper(a) && SetUpperBound(a, m_upper) != 0) return 1;
        if (TermLower(a) > largest_lower) largest_lower = TermLower(a);
    }
    if (largest_lower > m_lower && SetLowerBound(m, largest_lower) != 0) return 1;

    // Fixedness as the new bounds left it.
    if (IsFreeTerm(m)) return 2;
    double largest_upper = MAX_NO_ARGUMENT;
    for (int i = 1; i < formula->NTerms; ++i) {
        if (IsFreeTerm(terms[i])) return 2;
        if (i == 1 || TermUpper(terms[i]) > largest_upper) largest_upper = TermUpper(terms[i]);
    }
    // Nothing can move any more. No upper bound is derived for m, so fixed arguments all below
    // m get here; marking such a formula as holding would hide the contradiction for good.
    if (formula->NTerms == 1 || largest_upper < TermLower(m) - BOUND_EPS) return 1;
    NoteFormulaState(formula);
    formula->IsTrue = 1;
    return 0;
}

int MaxFormulaIsTrue(Formula* formula) {
    if (!HasTerms(formula)) return 0;
    const double m = TermValue(formula->Terms[0]);
    int reached = 0;
    for (int i = 1; i < formula->NTerms; ++i) {
        const double a = TermValue(formula->Terms[i]);
        if (a > m) return 0;
        if (a == m) reached = 1;
    }
    return reached;
}

int SolveMaximum(Formula* formula) {
    if (!HasTerms(formula)) return 1;
    if (formula->IsTrue || MaxFormulaIsTrue(formula)) return 1;
    Term* const* terms = formula->Terms;
    Term* m = terms[0];

    // The list keeps the AGE_LIST_ENTRIES oldest free terms: the candidates for m's lower bound.
    // Which side follows is told by the youngest free term of all, found alongside. Up to the
    // list's capacity that is its last entry; beyond it the youngest have fallen off the list,
    // and its last entry would only be the tenth oldest. Equal ages: the later term is younger.
    AgeList ages;
    InitAgeList(ages);
    int youngest = -1;
    uint32_t youngest_mark = 0;
    double b_max = MAX_NO_ARGUMENT;  // the largest free argument
    for (int i = 0; i < formula->NTerms; ++i) {
        if (!IsFreeTerm(terms[i])) continue;
        AddTermToAgeList(terms, ages, i);
        const uint32_t mark = GetTermTimeMark(terms[i]);
        if (youngest == -1 || mark >= youngest_mark) {
            youngest = i;
            youngest_mark = mark;
        }
        if (i > 0 && TermValue(terms[i]) > b_max) b_max = TermValue(terms[i]);
    }
    // Nothing free: the derivation settles such a formula; false, it cannot be repaired.
    if (youngest == -1) return 0;

    const double m_value = TermValue(m);
    if (youngest != 0) {
        // An argument changed last: m follows the arguments.
        double b = b_max;
        if (IsValidTermValue(m, b_max, &b)) {
            if (b_max > m_value) return SetTermValue(m, b_max) == 0 ? 1 : 0;
            return FollowDown(formula, ages);
        }
        SetTermValue(m, b);  // b is m's own bound; a refusal is in the error flag
        if (b < b_max) return LowerArgumentsTo(formula, b) == 0 ? 1 : 0;  // m is capped
        return RaiseAnArgumentTo(formula, ages, b);  // m is held up by its lower bound
    }

    // m changed last: the arguments follow m.
    if (m_value == b_max) return 1;
    // An argument above m that cannot come down to m lifts the target to its lower bound.
    double target = m_value;
    for (int i = 1; i < formula->NTerms; ++i) {
        const Term* a = terms[i];
        double ignored = 0.0;
        if (TermValue(a) > m_value && !IsValidTermValue(a, m_value, &ignored) &&
            TermLower(a) > target)
            target = TermLower(a);
    }
    SetTermValue(m, target);  // at most an argument's lower bound, within m's after derivation
    if (LowerArgumentsTo(formula, target) != 0) return 0;
    // Every argument was below m: one of them has to come up to it for the formula to hold.
    if (MaxFormulaIsTrue(formula)) return 1;
    return RaiseAnArgumentTo(formula, ages, TermValue(m));
}

double MaximumFormulaError(const Formula* formula) {
    if (!HasTerms(formula)) return 0.0;
    const double m = TermValue(formula->Terms[0]);
    double error = 0.0;
    for (int i = 1; i < formula->NTerms; ++i) {
        const double over = TermValue(formula->Terms[i]) - m;
        if (over > error) error = over;
    }
    return error;
}

}  // namespace zenkor
