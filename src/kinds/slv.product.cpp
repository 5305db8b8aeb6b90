// Product formulas. The derivation uses the bounds as they were on entry in all three blocks;
// +-INFINITE_BOUND count as ordinary numbers in the products and mark the open ends of a
// divisor in the quotient table. A number z takes no bound: a derived interval of x * y that
// excludes it by more than 1e-6 is refused, a contradiction like one of a fixed variable.
#include "kinds/slv.product.h"

#include <cmath>

#include "base/session.h"
#include "base/settings.h"
#include "base/state.h"
#include "store/formula.h"
#include "store/term.h"
#include "store/variable.h"
#include "store/variable_record.h"

namespace zenkor {

namespace {

constexpr double INF = INFINITE_BOUND;

struct Interval {
    double lower, upper;
};

double Min4(double a, double b, double c, double d) { return std::fmin(std::fmin(a, b), std::fmin(c, d)); }
double Max4(double a, double b, double c, double d) { return std::fmax(std::fmax(a, b), std::fmax(c, d)); }

// The quotient table: candidate bounds of z / d by the ends of the divisor d. An end that is
// exactly 0 or +-INFINITE_BOUND opens the quotient on one side; a divisor across 0 gives none.
Interval TableQuotient(Interval z, Interval d) {
    Interval q = {-INF, INF};
    if (d.lower < 0 && 0 < d.upper) return q;
    if (d.lower == 0 && d.upper == 0) return q;
    if ((d.lower == 0 && 0 < d.upper) || (d.lower == -INF && d.upper < 0)) {
        q.lower = std::fmin(z.lower / d.upper, z.upper / d.upper);
        return q;
    }
    if ((d.upper == 0 && d.lower < 0) || (d.upper == INF && d.lower > 0)) {
        q.upper = std::fmax(z.lower / d.lower, z.upper / d.lower);
        return q;
    }
    q.lower = Min4(z.lower / d.lower, z.lower / d.upper, z.upper / d.lower, z.upper / d.upper);
    q.upper = Max4(z.lower / d.lower, z.lower / d.upper, z.upper / d.lower, z.upper / d.upper);
    return q;
}

// Every quotient of a value of z by a value of d, with +-INFINITE_BOUND taken as numbers: the
// interval that no derived bound may cut into. Zero in the divisor opens the side(s) toward
// which z / d grows without limit; zero in both gives no bound.
Interval TrueQuotient(Interval z, Interval d) {
    Interval q = {-INF, INF};
    const bool d_has_zero = d.lower <= 0 && 0 <= d.upper;
    if (!d_has_zero)
        return {Min4(z.lower / d.lower, z.lower / d.upper, z.upper / d.lower, z.upper / d.upper),
                Max4(z.lower / d.lower, z.lower / d.upper, z.upper / d.lower, z.upper / d.upper)};
    if (z.lower <= 0 && 0 <= z.upper) return q;
    if (d.lower < 0 && 0 < d.upper) return q;  // both signs of arbitrarily small divisors
    // The divisor touches 0 from one side only and z keeps one sign: one side stays bounded,
    // at the quotient by the divisor's far end.
    const double far = d.upper > 0 ? d.upper : d.lower;
    if (far == 0) return q;  // the divisor is 0 itself
    const double edge = (z.lower > 0 ? z.lower : z.upper) / far;
    const bool positive = (z.lower > 0) == (far > 0);
    if (positive) q.lower = edge; else q.upper = edge;
    return q;
}

// Candidate bounds of z / d: the table's, widened where the table cuts off quotients that the
// intervals allow (a dividend of either sign over a divisor that touches 0 or an open end), so
// that no solution of the formula is excluded. A non-finite candidate derives nothing.
Interval QuotientBounds(Interval z, Interval d) {
    const Interval table = TableQuotient(z, d);
    const Interval truth = TrueQuotient(z, d);
    Interval q = {std::fmin(table.lower, truth.lower), std::fmax(table.upper, truth.upper)};
    if (!std::isfinite(q.lower)) q.lower = -INF;
    if (!std::isfinite(q.upper)) q.upper = INF;
    return q;
}

// Tightens the term to the candidate interval where it is narrower. 0 done, 1 refused.
int Tighten(Term* term, Interval now, Interval candidate) {
    if (candidate.lower > now.lower && SetLowerBound(term, candidate.lower)) return 1;
    if (candidate.upper < now.upper && SetUpperBound(term, candidate.upper)) return 1;
    return 0;
}

}  // namespace

int DeriveProductBounds(Formula* formula) {
    Term** t = formula->Terms;
    const Interval x = {TermLower(t[0]), TermUpper(t[0])};
    const Interval y = {TermLower(t[1]), TermUpper(t[1])};
    const Interval z = {TermLower(t[2]), TermUpper(t[2])};
    if (Tighten(t[0], x, QuotientBounds(z, y))) return 1;
    if (Tighten(t[1], y, QuotientBounds(z, x))) return 1;
    Interval product = {Min4(x.lower * y.lower, x.lower * y.upper, x.upper * y.lower, x.upper * y.upper),
                        Max4(x.lower * y.lower, x.lower * y.upper, x.upper * y.lower, x.upper * y.upper)};
    if (!std::isfinite(product.lower)) product.lower = -INF;
    if (!std::isfinite(product.upper)) product.upper = INF;
    if (Tighten(t[2], z, product)) return 1;
    return 2;
}

int ProductFormulaIsTrue(Formula* formula) {
    Term** t = formula->Terms;
    const int last = formula->NTerms - 1;
    double product = 1.0;
    for (int i = 0; i < last; i++) product *= TermValue(t[i]);
    return std::fabs(product - TermValue(t[last])) < Base->Zenkor.Epsilon ? 1 : 0;
}

double ProduktFormulaError(const Formula* formula) {
    Term* const* t = formula->Terms;
    return std::fabs(TermValue(t[2]) - TermValue(t[0]) * TermValue(t[1]));
}

int SolveProduct(Formula* formula) {
    if (ProductFormulaIsTrue(formula)) return 1;
    Term** t = formula->Terms;
    const int zi = formula->NTerms - 1;

    // The product of the factors; a free factor at exactly 0 is left out, so that scaling it
    // means setting it.
    AgeList ages;
    InitAgeList(ages);
    double product = 1.0;
    int free_factors = 0;
    for (int i = 0; i < zi; i++) {
        const bool free_term = IsFreeTerm(t[i]);
        if (!(free_term && TermValue(t[i]) == 0.0)) product *= TermValue(t[i]);
        if (free_term) {
            AddTermToAgeList(t, ages, i);
            free_factors++;
        }
    }
    const double z = TermValue(t[zi]);
    if (product == 0.0) {
        // A fixed factor is 0, so the product is 0 whatever the free factors do: with no free
        // factor a z of exactly 0 holds for good; otherwise only z itself can meet the product
        // (the formula is false, so z is not 0).
        if (free_factors == 0 && z == 0.0) {
            NoteFormulaState(formula);
            formula->IsTrue = 1;
            return 1;
        }
        if (!IsFreeTerm(t[zi])) return 0;
        double bound = 0.0;
        if (IsValidTermValue(t[zi], 0.0, &bound)) return SetTermValue(t[zi], 0.0) == 0 ? 1 : 0;
        SetTermValue(t[zi], bound);
        return 0;
    }
    double ratio = (z == 0.0 ? 1.0 : z) / product;  // for z = 0 the z entry gives z the product
    if (IsFreeTerm(t[zi])) {
        AddTermToAgeList(t, ages, zi);
        // "=:" is an assignment z := x * y: z first, whatever its age (a value just given to
        // it included), the factors behind it in age order.
        if (!(formula->ModeBits & PRODUCT_PLAIN)) {
            int k = 0;
            while (k < AGE_LIST_ENTRIES && ages[k] != -1 && ages[k] != zi) k++;
            if (k < AGE_LIST_ENTRIES && ages[k] == zi) {
                for (; k > 0; k--) ages[k] = ages[k - 1];
                ages[0] = zi;
            }
        }
    }
    if (ages[0] == -1) return 0;

    // While z is 0 (and not yet moved), the product must become 0: a factor's target is 0.
    bool zero_z = z == 0.0;
    for (int k = 0; k < AGE_LIST_SIZE && ages[k] != -1; k++) {
        Term* term = t[ages[k]];
        const bool is_z = ages[k] == zi;
        const double v = TermValue(term);
        if (is_z) ratio = 1.0 / ratio;
        double target = zero_z && !is_z ? 0.0 : (v == 0.0 ? ratio : v * ratio);
        // A ratio that has run off to infinity (a factor stuck at 0) cannot be met here.
        if (!std::isfinite(target)) {
            if (is_z) ratio = 1.0 / ratio;
            continue;
        }
        double bound = target;
        if (IsValidTermValue(term, target, &bound)) {
            SetTermValue(term, target);
            if (zero_z && !is_z) return 1;  // a factor at 0 meets z = 0
            ratio = 1.0;
        } else {
            SetTermValue(term, bound);
            // The part of the ratio that the bound leaves unmet.
            ratio = v == 0.0 ? ratio / bound : ratio * (v / bound);
        }
        if (is_z) {
            ratio = 1.0 / ratio;
            zero_z = false;
        }
        if (!zero_z && std::fabs(ratio - 1.0) < PRODUCT_RATIO_EPS) return 1;
    }
    return 0;
}

}  // namespace zenkor
