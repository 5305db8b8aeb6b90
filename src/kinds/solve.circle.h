// Circle formulas ("R="): the distance of two points equals a radius. Terms: x1 y1 r x2 y2; x1
// and y1 are variables, r, x2 and y2 variables or numbers. Neither point is the centre by
// definition: each step moves the older one (by time marks). A violated formula is repaired in
// the ways its ModeBits allow: moving a point radially, giving the radius the distance, or
// nudging a point first; with more than one way the branch commits to one (Variant) and the
// others become tasks. A circle that the bounds keep from being satisfied flips the hidden
// variable "UnsolveableV.x" between 100 and -100, an effective change that counts against the
// convergence test.
#pragma once

#include "store/formula_record.h"
#include "store/variable_record.h"

namespace zenkor {

constexpr double CIRCLE_EPS = 1e-6;    // truth test of the distance
constexpr double WOBBLE_STEP = 1.0;    // the largest nudge of a coordinate

// The ways a branch has committed to (Formula::Variant).
enum CircleVariant : uint8_t {
    CIRCLE_VARIANT_NONE = 0,
    CIRCLE_VARIANT_POINTS = 1,
    CIRCLE_VARIANT_RADIUS = 2,
};

// The hidden, private variable "UnsolveableV.x" through which an unsatisfiable circle is
// signalled; it lives from start-up to exit.

// Saves the current solving state as an alternative branch (the task queue's PushTask, which
// sits in the engine above this layer; the engine installs it at start-up). While it is unset
// no branch is saved and the formula goes on with the way it commits to.
extern void (*SaveAlternative)(Formula* formula);

// Creates UnsolveableVar at program start: hidden, private, value 100.
void InitSolveCircle();

int IsCircleFormula(const Formula* formula);  // 1 for FT_R_EQ

// |d - r| < CIRCLE_EPS, d the distance of the points.
int CircleFormulaIsTrue(const Formula* formula);

// |d - r|, without a threshold.
double CircleFormulaError(const Formula* formula);

// The solving step: chooses the way (pushing tasks for the ways not taken) and repairs the
// formula. Nonzero success; 0 when a value setter refused or no allowed way is possible
// (radius alone with a fixed radius).
int SolveCircle(Formula* formula);

// Moves the older point along the ray from the other one to distance r. A coordinate that its
// bounds or a protected new value keep from moving stays (the other one gets a fresh time mark)
// and raises the unsolvable signal unless it came within Zenkor.Epsilon. 1 success, 0 a value
// setter refused.
int CircleMovePoints(Formula* formula, Term** terms);

// Gives the radius the distance; a radius its bounds keep short of it takes the nearest bound,
// the points are moved to it and the signal is raised. 1 success, 0 a value setter refused.
int CircleChangeRadius(Formula* formula, Term** terms);

// The nudge: raises a variable by WOBBLE_STEP, or up to its upper bound when that is nearer.
// A protected new value (outside the relaxed state) and a value at its upper bound stay.
void ChangeVal(Term* term);

// The bound derivation, in three layers: all four coordinates fixed fixes the radius and marks
// the formula settled; a fixed radius keeps the points within r of each other on each axis; a
// fixed point and radius shrink the other point to the bounding box of the circle's crossings
// with the edges of its rectangle. 1 contradiction, 0 settled, 2 done.
int DeriveCircleBounds(Formula* formula);

// All four coordinates fixed: fixes a changeable radius at their distance and sets IsTrue.
// 0 settled, 1 the radius could not be fixed or is fixed at another value than the distance,
// 2 some coordinate is changeable.
int CheckConstValues(Formula* formula);

// Enforces |a - b| <= rho on the intervals of two terms. 1 consistent, 0 a setter refused or an
// interval ended up empty.
int EvalTermBounds(Term* a, Term* b, double rho);

// The rectangle edges a fixed centre's circle is crossed with.
enum RectangleEdges : int {
    EDGES_ALL = 0,    // the four edges
    EDGE_RIGHT = 1,   // x = upper(mx) only
    EDGE_TOP = 2,     // y = upper(my) only
};

// The centre in term positions 0 and 1, the moving point (mx, my) in 3 and 4: the moving
// point's bounds shrink to the bounding box of the crossings of the circle with the chosen
// edges of its rectangle; a single crossing on one edge fixes its value. 1 contradiction (no
// crossing, or the single crossing cannot be written), 2 done.
int DeriveRMconstBounds(Formula* formula, int edge);

}  // namespace zenkor
