// Linear formulas: c1 x1 + ... + cn xn (op) d. Terms 0, 2, ..., 2n-2 are the coefficients,
// 1, 3, ..., 2n-1 the variables and the last term is d. Every operation computes the residual
// S = sum ci*xi - d afresh from the current values; bounds are read as they stand. A variable
// is changed only when it is free (bounds at least BOUND_EPS apart), and only through the term
// setters, which check bounds, count the change and re-queue the dependent formulas.
#include "kinds/solve.linear.h"

#include <cmath>

#include "base/session.h"
#include "base/settings.h"
#include "base/state.h"
#include "store/formula.h"
#include "store/term.h"
#include "store/variable.h"

namespace zenkor {

namespace {

// A bound that stands for infinity: exactly INFINITE_BOUND in magnitude (a bound beyond it
// counts as finite).
bool IsInfiniteBound(double bound) { return std::fabs(bound) == INFINITE_BOUND; }

int NumberOfPairs(const Formula* formula) {
    return formula->NTerms > 0 ? (formula->NTerms - 1) / 2 : 0;
}

double Residual(const Formula* formula) {
    if (formula->Terms == nullptr || formula->NTerms == 0) return 0.0;
    Term* const* terms = formula->Terms;
    double sum = 0.0;
    for (int i = 0, n = NumberOfPairs(formula); i < n; ++i)
        sum += TermValue(terms[2 * i]) * TermValue(terms[2 * i + 1]);
    return sum - TermValue(terms[formula->NTerms - 1]);
}

// Gives the variable of the term a lower (is_lower) or upper bound; 0 done, nonzero refused.
// Constant terms and zero coefficients take no bound: there is nothing to narrow, and a bound
// divided by a zero coefficient would not be a number.
int SetPairBound(Term* term, double coefficient, double bound, bool is_lower) {
    if (!IsVarType(term) || coefficient == 0.0) return 0;
    return is_lower ? SetLowerBound(term, bound) : SetUpperBound(term, bound);
}

// The derivation itself: what DeriveLinearBounds returns. Kept out of line, so that the
// marked formula's return costs no more than its test.
[[gnu::noinline]] int DeriveLinearBoundsAfresh(Formula* formula) {
    Term* const* terms = formula->Terms;
    const int n = NumberOfPairs(formula);
    const double d = TermValue(terms[formula->NTerms - 1]);

    const bool max_active =
        formula->Type == FT_EQ || formula->Type == FT_L_EQ || formula->Type == FT_GE;
    const bool min_active =
        formula->Type == FT_EQ || formula->Type == FT_L_EQ || formula->Type == FT_LE;

    // Step 1: the largest and smallest contribution of every pair, the infinite ones counted.
    double sum_max = 0.0, sum_min = 0.0;
    int inf_max = 0, inf_min = 0, last_inf_max = -1, last_inf_min = -1;
    for (int i = 0; i < n; ++i) {
        const double c = TermValue(terms[2 * i]);
        const Term* x = terms[2 * i + 1];
        const double e_max = c < 0 ? TermLower(x) : TermUpper(x);
        const double e_min = c > 0 ? TermLower(x) : TermUpper(x);
        // A constant is always a finite contribution, and so is a zero coefficient.
        const bool may_be_infinite = IsVarType(x) && c != 0.0;
        if (may_be_infinite && IsInfiniteBound(e_max)) {
            ++inf_max;
            last_inf_max = i;
        } else {
            sum_max += c * e_max;
        }
        if (may_be_infinite && IsInfiniteBound(e_min)) {
            ++inf_min;
            last_inf_min = i;
        } else {
            sum_min += c * e_min;
        }
        // Two unbounded contributions on either side: no step below can derive anything (each
        // needs at most one), and the formula cannot be found contradictory.
        if (inf_max >= 2 && inf_min >= 2) return 2;
    }
    const double s_max = sum_max - d;
    const double s_min = sum_min - d;

    // Step 4: the one unbounded pair of the maximal side must reach d alone: ck*xk >= -Smax.
    if (max_active && inf_max == 1) {
        const double c = TermValue(terms[2 * last_inf_max]);
        if (SetPairBound(terms[2 * last_inf_max + 1], c, -s_max / c, c >= 0)) return 1;
    }
    // Step 5: the one unbounded pair of the minimal side: ck*xk <= -Smin.
    if (min_active && inf_min == 1) {
        const double c = TermValue(terms[2 * last_inf_min]);
        if (SetPairBound(terms[2 * last_inf_min + 1], c, -s_min / c, c <= 0)) return 1;
    }
    // Steps 6 and 7: with every contribution finite, each pair is bounded by the others. The
    // sums stay as computed; the pair's own bound is read afresh, so an earlier tightening
    // enters (which can only make the derived bound looser, never wrong).
    if (max_active && inf_max == 0) {
        for (int i = 0; i < n; ++i) {
            const double c = TermValue(terms[2 * i]);
            Term* x = terms[2 * i + 1];
            const double e = c < 0 ? TermLower(x) : TermUpper(x);
            if (SetPairBound(x, c, -(s_max - c * e) / c, c >= 0)) return 1;
        }
    }
    if (min_active && inf_min == 0) {
        for (int i = 0; i < n; ++i) {
            const double c = TermValue(terms[2 * i]);
            Term* x = terms[2 * i + 1];
            const double e = c > 0 ? TermLower(x) : TermUpper(x);
            if (SetPairBound(x, c, -(s_min - c * e) / c, c <= 0)) return 1;
        }
    }

    // Step 9: even the extreme left-hand side misses d.
    if (min_active && inf_min == 0 && s_min > LINEAR_EPS) return 1;
    if (max_active && inf_max == 0 && s_max < -LINEAR_EPS) return 1;
    return 2;
}

}  // namespace

int DeriveLinearBounds(Formula* formula) {
    if (formula->Terms == nullptr || formula->NTerms == 0) return 2;
    // Nothing has changed since the last derivation began: it would set the bounds it set then
    // (the trace alone would show them again). A bound this one changes clears the mark again.
    if (formula->BoundsDerived && Base->Zenkor.Verbose == 0) return 2;
    formula->BoundsDerived = 1;
    const int result = DeriveLinearBoundsAfresh(formula);
    if (result != 2) formula->BoundsDerived = 0;  // a contradiction is found, and said, again
    return result;
}

namespace {

// The free variables of a formula by age, oldest first, as AddTermToAgeList ranks them: a term
// goes after the terms of its age; a full list drops its youngest entry for an older term, and
// a term not older than any of a full list's is not taken. The ages are kept beside the term
// indices, so that an insertion compares without reading the variables again.
struct AgeRanking {
    int Index[AGE_LIST_ENTRIES];
    uint32_t Age[AGE_LIST_ENTRIES];
    int Count = 0;
};

inline void Rank(AgeRanking& ranking, int index, uint32_t age) {
    int at;
    if (ranking.Count < AGE_LIST_ENTRIES)
        at = ranking.Count++;
    else if (age < ranking.Age[AGE_LIST_ENTRIES - 1])
        at = AGE_LIST_ENTRIES - 1;  // the youngest falls off
    else
        return;
    // Down past the younger ones, one step at a time (the lists are short).
    while (at > 0 && ranking.Age[at - 1] > age) {
        ranking.Index[at] = ranking.Index[at - 1];
        ranking.Age[at] = ranking.Age[at - 1];
        at--;
    }
    ranking.Index[at] = index;
    ranking.Age[at] = age;
}

// The formula holds for good: at most one free variable, which the bound derivation that has
// just run has settled. 0, the step is done. Out of line, so that the scan stays a leaf.
[[gnu::noinline]] int MarkLinearHolding(Formula* formula) {
    NoteFormulaState(formula);
    formula->IsTrue = 1;
    return 0;
}

// The age of a variable that may move, as the ranking takes it (GetTermTimeMark: a new value
// is as fixed unless the solve has relaxed).
inline uint32_t RankAge(const Variable* var, bool relaxed) {
    return var->IsNewVal && !relaxed ? FIXED_TIME_MARK : var->TimeMark;
}

// Calls fn(term index, age) for each variable of the formula that a move may change: a free
// variable with a nonzero coefficient, in the order of the terms.
template <class Fn>
inline void ForEachMovable(const Formula* formula, Fn fn) {
    Term* const* terms = formula->Terms;
    const int n = NumberOfPairs(formula);
    const bool relaxed = Base->State == STATE_RELAXED;
    for (int i = 0; i < n; ++i) {
        const double c = TermValue(terms[2 * i]);
        const Term* x = terms[2 * i + 1];
        if (x->Type != TERM_VAR || c == 0.0) continue;
        const Variable* var = x->VarRef;
        if (IsFixedVar(var)) continue;
        fn(2 * i + 1, RankAge(var, relaxed));
    }
}

// "L=": the minimal-norm correction, all free variables at once, with S and Q as they were.
int MoveLinearAtOnce(Formula* formula, double s, double q) {
    Term* const* terms = formula->Terms;
    const int n = NumberOfPairs(formula);
    for (int i = 0; i < n; ++i) {
        Term* x = terms[2 * i + 1];
        const double c = TermValue(terms[2 * i]);
        if (!IsFreeTerm(x) || c == 0.0) continue;
        if (SetTermNearestValue(x, TermValue(x) - (c / q) * s) != 0) return 0;
    }
    return 1;
}

// "=", ">=", "<=": the free variables ranked by age, only for a formula that must move one
// (most steps find it holding), then the oldest first; a violated inequality is made tight.
[[gnu::noinline]] int MoveLinearRanked(Formula* formula, double s) {
    Term* const* terms = formula->Terms;
    AgeRanking ranking;
    ForEachMovable(formula, [&ranking](int index, uint32_t age) { Rank(ranking, index, age); });

    for (int k = 0; k < ranking.Count; ++k) {
        if (formula->Type == FT_LE && s < 0) return 1;
        if (formula->Type == FT_GE && s > 0) return 1;
        Term* x = terms[ranking.Index[k]];
        const double c = TermValue(terms[ranking.Index[k] - 1]);
        const double v = TermValue(x);
        const double target = v - s / c;
        double nearest = target;
        if (IsValidTermValue(x, target, &nearest)) return SetTermValue(x, target) == 0 ? 1 : 0;
        // The target lies beyond a bound: take the bound and leave the rest to the next one.
        const int refused = SetTermValue(x, nearest);
        s -= c * (v - nearest);
        if (refused) return 0;
        if (std::fabs(s) < LINEAR_EPS) return 1;
    }
    return std::fabs(s) < LINEAR_EPS ? 1 : 0;
}

// The term index of the first free variable of the least age: the ranking's first entry.
int OldestMovable(const Formula* formula) {
    int oldest = -1;
    uint32_t oldest_age = 0;
    ForEachMovable(formula, [&](int index, uint32_t age) {
        if (oldest < 0 || age < oldest_age) {
            oldest = index;
            oldest_age = age;
        }
    });
    return oldest;
}

// The change of a move under trace (the trace line, then the value) or during a write-back.
[[gnu::noinline]] int SetMovedValue(Variable* var, double value) {
    if (Base->Zenkor.Verbose && std::fabs(var->Value - value) > Base->Zenkor.Epsilon)
        TraceTermChange(var, ":=", value);
    return SetValue(var, value);
}

[[gnu::noinline]] int MoveLinearRankedFails(Formula* formula, double s) {
    return MoveLinearRanked(formula, s) == 0;
}

// The move of the oldest free variable `var`, of coefficient `c`, when its target lies within
// its bounds; otherwise the ranked move. 0 done, nonzero failed. Every end is a tail call, so
// that the common one needs no frame.
inline int MoveOldestFails(Formula* formula, double s, Variable* var, double c) {
    const double target = var->Value - s / c;
    if (!IsValidValue(var, target)) return MoveLinearRankedFails(formula, s);
    if (Base->Zenkor.Verbose || Base->State == STATE_WRITE_BACK) return SetMovedValue(var, target);
    return SetValueChecked(var, target);
}
inline int MoveOldestFails(Formula* formula, double s, int oldest) {
    Term* const* terms = formula->Terms;
    return MoveOldestFails(formula, s, terms[oldest]->VarRef, TermValue(terms[oldest - 1]));
}

// Whether `second` is older than `first`, which comes first in the terms (and so wins a tie).
inline bool IsOlder(const Variable* second, const Variable* first) {
    const bool relaxed = Base->State == STATE_RELAXED;
    return RankAge(second, relaxed) < RankAge(first, relaxed);
}

[[gnu::noinline]] int MoveLinearAtOnceFails(Formula* formula, double s, double q) {
    return MoveLinearAtOnce(formula, s, q) == 0;
}

// More than two free variables: the oldest is found by a second walk.
[[gnu::noinline]] int MoveOldestOfManyFails(Formula* formula, double s) {
    return MoveOldestFails(formula, s, OldestMovable(formula));
}

// The move of a formula the scan found violated: 0 done, nonzero failed. `s` is its residual,
// `q` the sum of the squared coefficients of its free variables, of which there are `n_free`
// (at least two), `first` and `second` the term indices of the first two. The ranking's first
// entry is the oldest free variable (the first of equal age), and most moves end with it, its
// target within its bounds: that one is found without the ranking, which is made only when
// the target is not. Nothing has changed by then, so the ranking is the one made at the start.
[[gnu::noinline]] int MoveLinearFails(Formula* formula, double s, double q, int n_free, int first,
                                      int second) {
    if (formula->Type == FT_L_EQ) return MoveLinearAtOnceFails(formula, s, q);
    if (formula->Type == FT_LE && s < 0) return 0;
    if (formula->Type == FT_GE && s > 0) return 0;
    if (n_free != 2) return MoveOldestOfManyFails(formula, s);
    Term* const* terms = formula->Terms;
    return MoveOldestFails(formula, s,
                           IsOlder(terms[second]->VarRef, terms[first]->VarRef) ? second : first);
}

// What the solving step reads of a formula: the residual S, the sum Q of the squared
// coefficients of the free variables (those a move may change), their number and the term
// indices of the first two of them.
struct LinearScan {
    double S = 0.0, Q = 0.0;
    int NFree = 0, First = -1, Second = -1;
};

// The scan over `n` pairs, each variable read once.
LinearScan ScanLinear(Term* const* terms, int n) {
    LinearScan scan;
    for (int i = 0; i < n; ++i) {
        const double c = TermValue(terms[2 * i]);
        const Term* x = terms[2 * i + 1];
        if (x->Type != TERM_VAR) {
            scan.S += c * x->ConstValue;
            continue;
        }
        const Variable* var = x->VarRef;
        scan.S += c * var->Value;
        // A zero coefficient cannot move the sum; such a term is no candidate.
        if (!IsFixedVar(var) && c != 0.0) {
            if (scan.NFree == 0) scan.First = 2 * i + 1;
            if (scan.NFree == 1) scan.Second = 2 * i + 1;
            ++scan.NFree;
            scan.Q += c * c;
        }
    }
    return scan;
}

// The form of most formulas, a x + b y (op) d with constant coefficients other than 0 and two
// variables (the formula's TwoVariableForm): the scan and its tests written out. The sums are
// the walk's (which adds to 0 first, as Q starts at a * a), except for the sign of a zero
// residual, which no step reads: it holds then.
inline int TwoVariableStepFails(Formula* formula) {
    Term* const* terms = formula->Terms;
    const double a = terms[0]->ConstValue;
    const double b = terms[2]->ConstValue;
    Variable* x = terms[1]->VarRef;
    Variable* y = terms[3]->VarRef;
    const double s = a * x->Value + b * y->Value - terms[4]->ConstValue;
    // Fewer than two free variables (the form has no zero coefficient).
    if (IsFixedVar(x) || IsFixedVar(y))
        return formula->QueueReason == 0 ? MarkLinearHolding(formula) : 0;
    if (std::fabs(s) < LINEAR_EPS) return 0;
    // The move, as MoveLinearFails makes it, with the two variables at hand.
    if (formula->Type != FT_EQ) {
        if (formula->Type == FT_L_EQ) return MoveLinearAtOnceFails(formula, s, a * a + b * b);
        if (formula->Type == FT_LE && s < 0) return 0;
        if (formula->Type == FT_GE && s > 0) return 0;
    }
    const bool y_older = IsOlder(y, x);
    return MoveOldestFails(formula, s, y_older ? y : x, y_older ? b : a);
}

}  // namespace

// SolveLinear as 0 done, nonzero failed: in this form its last calls are tail calls (the move,
// then the value setter), so that a step that moves needs no frame of its own.
int LinearStepFails(Formula* formula) {
    if (formula->TwoVariableForm) return TwoVariableStepFails(formula);
    if (formula->Terms == nullptr || formula->NTerms == 0) return 0;
    Term* const* terms = formula->Terms;
    const LinearScan scan = ScanLinear(terms, NumberOfPairs(formula));
    const double s = scan.S - TermValue(terms[formula->NTerms - 1]);

    // At most one free variable: bound derivation, which has just run, has settled it. Mark the
    // formula as holding for good unless the derivation queued it again.
    if (scan.NFree <= 1) return formula->QueueReason == 0 ? MarkLinearHolding(formula) : 0;
    if (std::fabs(s) < LINEAR_EPS) return 0;
    return MoveLinearFails(formula, s, scan.Q, scan.NFree, scan.First, scan.Second);
}

int SolveLinear(Formula* formula) { return LinearStepFails(formula) == 0 ? 1 : 0; }

int LinearFormulaIsTrue(Formula* formula) {
    const double s = Residual(formula);
    const double eps = Base->Zenkor.Epsilon;
    switch (formula->Type) {
    case FT_EQ:
    case FT_L_EQ:
        return std::fabs(s) < eps ? 1 : 0;
    case FT_GE:
        return s > -eps ? 1 : 0;
    case FT_LE:
        return s < eps ? 1 : 0;
    default:
        return 0;
    }
}

double LinearFormulaError(Formula* formula) {
    return LinearFormulaIsTrue(formula) ? 0.0 : std::fabs(Residual(formula));
}

}  // namespace zenkor
