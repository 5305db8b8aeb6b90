// Circle formulas: the solving step with its three ways and the bound derivation. Numbers in
// the formula behave like variables fixed at their value: they are never written, a bound or
// value within 1e-6 of a number changes nothing, and one that excludes it by more is refused.
// A coordinate that is a number (the second point written as "3 y.v") cannot move: when it is
// on the moving side it is blocked like a coordinate at its bound, and raises the signal when
// it is more than Zenkor.Epsilon from its target.
#include "kinds/solve.circle.h"

#include <cmath>
#include <cstdio>

#include "base/mallocwatch.h"
#include "base/session.h"
#include "base/settings.h"
#include "base/state.h"
#include "kinds/circle.h"
#include "kinds/session.h"
#include "shell/printformula.h"
#include "shell/timer.h"
#include "store/formula.h"
#include "store/term.h"
#include "store/variable.h"

namespace zenkor {

void (*SaveAlternative)(Formula* formula) = nullptr;

namespace {

enum TermPosition { X1 = 0, Y1 = 1, R = 2, X2 = 3, Y2 = 4 };

bool IsFixed(const Term* term) { return !IsFreeTerm(term); }
bool IsNewValue(const Term* term) { return term->Type == TERM_VAR && term->VarRef->IsNewVal; }

double Distance(Term* const* t) {
    return std::sqrt(sqr(TermValue(t[X1]) - TermValue(t[X2])) +
                     sqr(TermValue(t[Y1]) - TermValue(t[Y2])));
}

// Queues the formulas of the blocked term again and flips the signal variable, whose change
// counts against the convergence test. 0 done; 1 when the flip itself was refused (the cycle
// limit of "allowcycles 0"): then nothing would stop the formula from being taken up again for
// ever, so the step that raised the signal fails instead.
int SignalUnsolveable(Term* term) {
    PushTerm(term, REASON_VALUE);
    if (Kinds->UnsolveableVar == nullptr) return 0;
    return SetValue(Kinds->UnsolveableVar, -Kinds->UnsolveableVar->Value) != 0 ? 1 : 0;
}

// One coordinate of the moving point toward its target. 0 moved or blocked, 1 a setter (or the
// signal of a blocked coordinate) was refused.
// A blocked coordinate leaves the other one a fresh time mark, so that the point counts as the
// more recently changed one at the next decision.
int MoveCoordinate(Term* coordinate, Term* other, double target, bool* blocked) {
    double near = target;
    const bool valid = IsValidTermValue(coordinate, target, &near);
    *blocked = !valid || (IsNewValue(coordinate) && Base->State != STATE_RELAXED);
    if (!*blocked) return SetTermValue(coordinate, target);
    if (IsVarType(other)) IncTimeMark(other);
    if (std::fabs(target - near) > Base->Zenkor.Epsilon || IsNewValue(coordinate))
        return SignalUnsolveable(coordinate);
    return 0;
}

void SwapPoints(Term** t) {
    Term* x = t[X1];
    Term* y = t[Y1];
    t[X1] = t[X2];
    t[Y1] = t[Y2];
    t[X2] = x;
    t[Y2] = y;
}

// The edge selector from the point in the second place: its fixed coordinate names the edge it
// must lie on.
int EdgeOf(Term* const* t) {
    if (IsFixed(t[X2])) return EDGE_RIGHT;
    if (IsFixed(t[Y2])) return EDGE_TOP;
    return EDGES_ALL;
}

}  // namespace

void InitSolveCircle() {
    Kinds->UnsolveableVar = VarName2Variable("UnsolveableV.x");
    HideVar(Kinds->UnsolveableVar);
    PrivateVar(Kinds->UnsolveableVar);
    SetValue(Kinds->UnsolveableVar, 100.0);
}

int IsCircleFormula(const Formula* formula) { return formula->Type == FT_R_EQ ? 1 : 0; }

int CircleFormulaIsTrue(const Formula* formula) {
    Term* const* t = formula->Terms;
    return std::fabs(Distance(t) - TermValue(t[R])) < CIRCLE_EPS ? 1 : 0;
}

double CircleFormulaError(const Formula* formula) {
    Term* const* t = formula->Terms;
    return std::fabs(Distance(t) - TermValue(t[R]));
}

int CircleMovePoints(Formula* formula, Term** t) {
    Term *ax = t[X2], *ay = t[Y2], *bx = t[X1], *by = t[Y1];
    if (SearchOlderSide(t[X1], t[Y1], t[X2], t[Y2])) ax = t[X1], ay = t[Y1], bx = t[X2], by = t[Y2];
    const double rho = TermValue(t[R]);
    const double dx = TermValue(ax) - TermValue(bx);
    const double dy = TermValue(ay) - TermValue(by);
    double angle = 0.0;
    if (dx == 0.0 && dy == 0.0) {
        // Coincident points give no direction: the moving point goes along the x axis.
        if (Base->Zenkor.Verbose) {
            fprintf(Base->Err, "Zenkor warning: dx=dy=0 (atan2: DOMAIN error)!\n");
            PrintFormula(formula);
        }
    } else {
        angle = std::atan2(dy, dx);
    }
    bool blocked = false;
    if (MoveCoordinate(ax, ay, rho * std::cos(angle) + TermValue(bx), &blocked)) return 0;
    if (MoveCoordinate(ay, ax, rho * std::sin(angle) + TermValue(by), &blocked)) return 0;
    return 1;
}

int CircleChangeRadius(Formula* formula, Term** t) {
    const double d = Distance(t);
    double near = d;
    if (!IsValidTermValue(t[R], d, &near)) {
        SetTermNearestValue(t[R], d);
        CircleMovePoints(formula, t);
        if (std::fabs(d - near) > Base->Zenkor.Epsilon || IsNewValue(t[R]))
            return SignalUnsolveable(t[R]) == 0 ? 1 : 0;
        return 1;
    }
    if (SetTermValue(t[R], d)) return 0;
    if (IsFixed(t[X1]) && IsFixed(t[Y1]) && IsFixed(t[X2]) && IsFixed(t[Y2]))
        SetTermConst(t[R], d);
    return 1;
}

void ChangeVal(Term* term) {
    if (term->Type != TERM_VAR) return;
    const Variable* var = term->VarRef;
    if (var->IsNewVal && Base->State != STATE_RELAXED) return;
    // A value at its upper bound, or just above it within the value gate's slack, stays.
    const double room = var->UpperBound - var->Value;
    if (room <= 0.0) return;
    SetTermValue(term, var->Value + (room < WOBBLE_STEP ? room : WOBBLE_STEP));
}

int SolveCircle(Formula* formula) {
    Term** t = formula->Terms;
    if (CircleFormulaIsTrue(formula)) return 1;
    if (formula->Variant == CIRCLE_VARIANT_RADIUS) return CircleChangeRadius(formula, t);
    if (formula->Variant == CIRCLE_VARIANT_POINTS) return CircleMovePoints(formula, t);

    const uint32_t bits = formula->ModeBits;
    int ways = ((bits & RMODE_POINTS) != 0) + ((bits & RMODE_RADIUS) != 0) +
               ((bits & RMODE_WOBBEL) != 0);
    if (bits & RMODE_RADIUS) {
        if (IsFreeTerm(t[R])) {
            NoteFormulaState(formula);
            formula->Variant = CIRCLE_VARIANT_RADIUS;
            if (ways <= 1) return CircleChangeRadius(formula, t);
            if (SaveAlternative != nullptr) SaveAlternative(formula);  // changes the radius
        }
        ways -= 1;
    }
    if (bits & RMODE_POINTS) {
        NoteFormulaState(formula);
        formula->Variant = CIRCLE_VARIANT_POINTS;
        if (ways <= 1) return CircleMovePoints(formula, t);
        if (SaveAlternative != nullptr) SaveAlternative(formula);  // moves without the nudge
    }
    if (!(bits & RMODE_WOBBEL)) return 0;

    // The nudge goes to the older point, unless the other one could move as well.
    const bool first_older = SearchOlderSide(t[X1], t[Y1], t[X2], t[Y2]);
    if (first_older && (IsFreeTerm(t[X1]) || IsFreeTerm(t[Y1]))) {
        if (!IsFreeTerm(t[X2]) && !IsFreeTerm(t[Y2])) {
            if (IsFreeTerm(t[X1])) ChangeVal(t[X1]);
            if (IsFreeTerm(t[Y1])) ChangeVal(t[Y1]);
        }
    } else {
        if (IsFreeTerm(t[X2])) ChangeVal(t[X2]);
        if (IsFreeTerm(t[Y2])) ChangeVal(t[Y2]);
    }
    return CircleMovePoints(formula, t);
}

int CheckConstValues(Formula* formula) {
    Term** t = formula->Terms;
    if (IsFreeTerm(t[X1]) || IsFreeTerm(t[Y1]) || IsFreeTerm(t[X2]) || IsFreeTerm(t[Y2]))
        return 2;
    // A fixed variable is read at its upper bound, which both of its bounds agree on.
    const double d = std::sqrt(sqr(TermUpper(t[X1]) - TermUpper(t[X2])) +
                               sqr(TermUpper(t[Y1]) - TermUpper(t[Y2])));
    // A fixed radius that the distance of fixed points misses can never be met: that is a
    // contradiction, not a settled formula (settled, it would never be queued again, and the
    // solve would report a violated formula as solved).
    const bool radius_fixed = !IsFreeTerm(t[R]);
    if ((radius_fixed && std::fabs(d - TermValue(t[R])) >= CIRCLE_EPS) ||
        (!radius_fixed && SetTermConst(t[R], d))) {
        NoteFormulaState(formula);
        formula->IsTrue = 0;
        return 1;
    }
    NoteFormulaState(formula);
    formula->IsTrue = 1;
    return 0;
}

int EvalTermBounds(Term* a, Term* b, double rho) {
    {
        Term* s = TermUpper(a) < TermUpper(b) ? a : b;
        Term* g = s == a ? b : a;
        if (TermUpper(g) > TermUpper(s) + rho && SetUpperBound(g, TermUpper(s) + rho)) return 0;
    }
    {
        Term* s = TermLower(a) > TermLower(b) ? a : b;
        Term* g = s == a ? b : a;
        if (TermLower(g) < TermLower(s) - rho && SetLowerBound(g, TermLower(s) - rho)) return 0;
    }
    return TermUpper(a) >= TermLower(a) && TermUpper(b) >= TermLower(b) ? 1 : 0;
}

int DeriveRMconstBounds(Formula* formula, int edge) {
    Term** t = formula->Terms;
    Term* mx = t[X2];
    Term* my = t[Y2];
    const Circle circle = {{TermValue(t[X1]), TermValue(t[Y1])}, TermValue(t[R])};
    const Vektor corner[4] = {{TermLower(mx), TermLower(my)},
                              {TermUpper(mx), TermLower(my)},
                              {TermUpper(mx), TermUpper(my)},
                              {TermLower(mx), TermUpper(my)}};
    int first = 0, last = 3;  // edges corner[i] -> corner[(i + 1) % 4]
    if (edge == EDGE_RIGHT) first = last = 1;
    if (edge == EDGE_TOP) first = last = 2;

    Vektor points[12];  // two per edge at most, and the circle's four extreme points
    int n = 0;
    for (int i = first; i <= last; i++) {
        const Vektor a = corner[i];
        const Vektor b = corner[(i + 1) % 4];
        const Line line = {a, VektorSub(a, b)};
        int count = 0;
        Vektor* cut = SchnittpunktStreckeKreis(line, a, b, circle, &count);
        for (int k = 0; k < count && n < 8; k++) points[n++] = cut[k];
        WatchFree(cut);
    }
    // The arc inside the rectangle may reach further than where it crosses the edges: its
    // extreme points on each axis count too, where they lie in the rectangle. They also stand
    // for a touch of an edge that the rounding of the crossing lost. One that is a point found
    // already is not counted twice, so that a single touching point still fixes the point.
    const Vektor extremes[4] = {{circle.M.x + circle.R, circle.M.y},
                                {circle.M.x - circle.R, circle.M.y},
                                {circle.M.x, circle.M.y + circle.R},
                                {circle.M.x, circle.M.y - circle.R}};
    for (const Vektor& extreme : extremes) {
        if (extreme.x < corner[0].x - BOUND_EPS || extreme.x > corner[2].x + BOUND_EPS ||
            extreme.y < corner[0].y - BOUND_EPS || extreme.y > corner[2].y + BOUND_EPS)
            continue;
        bool known = false;
        for (int k = 0; k < n && !known; k++) known = EqualVektor(points[k], extreme) != 0;
        if (!known) points[n++] = extreme;
    }
    if (n == 0) return 1;  // the circle does not reach the rectangle

    Vektor low = points[0], high = points[0];
    for (int k = 1; k < n; k++) {
        low.x = std::fmin(low.x, points[k].x);
        low.y = std::fmin(low.y, points[k].y);
        high.x = std::fmax(high.x, points[k].x);
        high.y = std::fmax(high.y, points[k].y);
    }
    // Refusals here are not contradictions: the error flag is cleared by the caller.
    SetLowerBound(mx, low.x);
    SetUpperBound(mx, high.x);
    SetLowerBound(my, low.y);
    SetUpperBound(my, high.y);
    if (n == 1 && edge != EDGES_ALL) {
        if (SetTermValue(mx, points[0].x)) return 1;
        if (SetTermValue(my, points[0].y)) return 1;
    }
    return 2;
}

int DeriveCircleBounds(Formula* formula) {
    Term** t = formula->Terms;
    const int settled = CheckConstValues(formula);
    if (settled != 2) return settled;
    if (IsFixed(t[R])) {
        const double rho = TermValue(t[R]);
        if (!EvalTermBounds(t[X1], t[X2], rho)) return 1;
        if (!EvalTermBounds(t[Y1], t[Y2], rho)) return 1;
    }
    if (IsFixed(t[X1]) && IsFixed(t[Y1]) && IsFixed(t[R]))
        return DeriveRMconstBounds(formula, EdgeOf(t));
    if (IsFixed(t[X2]) && IsFixed(t[Y2]) && IsFixed(t[R])) {
        // The second point is the centre: exchange the points for the call and back again.
        SwapPoints(t);
        const int result = DeriveRMconstBounds(formula, EdgeOf(t));
        SwapPoints(t);
        return result;
    }
    return 2;
}

}  // namespace zenkor
