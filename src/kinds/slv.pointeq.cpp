// Point equality. A constant term (the second point written as numbers) takes no bound and no
// value: a bound or value within 1e-6 of the constant changes nothing, and one that excludes it
// by more is refused like one that crosses a fixed variable, so a point bounded away from the
// given numbers is a contradiction.
#include "kinds/slv.pointeq.h"

#include <cmath>

#include "store/formula.h"
#include "store/term.h"
#include "store/variable.h"
#include "store/variable_record.h"

namespace zenkor {

namespace {

bool IsFixedTerm(const Term* term) { return !IsFreeTerm(term); }

struct Interval {
    double lower, upper;
};
Interval Bounds(const Term* term) { return {TermLower(term), TermUpper(term)}; }

// One axis, from bounds read before the derivation changed anything: the larger lower bound and
// the smaller upper bound go to the other term (on a tie to b, which changes nothing). 0 done,
// 1 a setter refused.
int IntersectAxis(Term* a, Interval ia, Term* b, Interval ib) {
    if (ia.lower < ib.lower ? SetLowerBound(a, ib.lower) : SetLowerBound(b, ia.lower)) return 1;
    if (ia.upper > ib.upper ? SetUpperBound(a, ib.upper) : SetUpperBound(b, ia.upper)) return 1;
    return 0;
}

}  // namespace

int DerivePointeqBounds(Formula* formula) {
    Term** t = formula->Terms;
    // All eight bounds are read first (a variable may stand on both axes).
    const Interval x1 = Bounds(t[0]), y1 = Bounds(t[1]), x2 = Bounds(t[2]), y2 = Bounds(t[3]);
    if (IntersectAxis(t[0], x1, t[2], x2)) return 1;
    if (IntersectAxis(t[1], y1, t[3], y2)) return 1;
    return 2;
}

int PointEqualIsTrue(Formula* formula) {
    Term** t = formula->Terms;
    if (TermValue(t[0]) != TermValue(t[2]) || TermValue(t[1]) != TermValue(t[3])) return 0;
    if (IsFixedTerm(t[0]) && IsFixedTerm(t[1]) && IsFixedTerm(t[2]) && IsFixedTerm(t[3])) {
        NoteFormulaState(formula);
        formula->IsTrue = 1;
    }
    return 1;
}

int SolvePointEqual(Formula* formula) {
    Term** t = formula->Terms;
    DerivePointeqBounds(formula);  // no news right after RefineFormula; the result is not needed
    if (PointEqualIsTrue(formula)) return 1;
    // A side of constants never counts as older, so numbers are never written.
    Term *x_to = t[2], *y_to = t[3], *x_from = t[0], *y_from = t[1];
    if (SearchOlderSide(t[0], t[1], t[2], t[3])) {
        x_to = t[0], y_to = t[1], x_from = t[2], y_from = t[3];
    }
    if (SetTermValue(x_to, TermValue(x_from))) return 0;
    if (SetTermValue(y_to, TermValue(y_from))) return 0;
    return 1;
}

double PointEqualError(const Formula* formula) {
    Term* const* t = formula->Terms;
    const double dx = TermValue(t[0]) - TermValue(t[2]);
    const double dy = TermValue(t[1]) - TermValue(t[3]);
    const double d = std::sqrt(dx * dx + dy * dy);
    return d > POINTEQ_ERROR_EPS ? d : 0.0;
}

}  // namespace zenkor
