// Solving a set of formulas at once, where local propagation goes round in circles: two
// equations in two unknowns, a triangle of distances, a braced truss. The set is gathered
// around the formula at which a branch stopped converging (the formulas taken up again and
// again, joined by their free variables), solved for the values nearest to those the search
// started from (least squares of the change, inside the bounds, its inequalities honoured) by a
// damped Gauss-Newton method (Levenberg-Marquardt with minimal-norm steps; a linear set is
// solved exactly in its first step), and written through the ordinary setters, so that time
// marks, counts and queuing stay as local propagation keeps them.
// Invariant: a failed solve changes nothing; a solve never runs longer than its iteration
// budget.
#pragma once

#include <cstdint>

#include "base/mallocwatch.h"
#include "store/formula_record.h"

namespace zenkor {

constexpr int SIMULTANEOUS_ITERATIONS = 200;       // Gauss-Newton steps tried in one solve
constexpr int SIMULTANEOUS_NARROW_ITERATIONS = 25; // ... on the formulas taken up repeatedly
constexpr int SIMULTANEOUS_MAX_UNKNOWNS = 20000;   // a larger set is left to propagation
constexpr int SIMULTANEOUS_ATTEMPTS = 4;           // solves per branch and relaxation state
constexpr double SIMULTANEOUS_TOLERANCE = 1e-9;    // residual allowed, per unit of magnitude
constexpr double HELD_WEIGHT = 1e4;  // cost of moving a given value, once it may move at all

// Solves the set of formulas around `formula` (see above) and writes the result; with `whole`,
// the set is every formula joined to it, taken up or not. 1 solved and written, 0 not (nothing
// changed): the set contradicts itself under the values it must keep, holds already, or the
// method did not converge in its budget.
int SolveCycleAtOnce(Formula* formula, bool whole);

// Whether the formulas have a common solution, every variable free between the infinite
// bounds and starting from its value; nothing is written. 1 they have, 0 not. Formulas of a
// kind the method does not take (maxima, fix, OR formulas) are passed over.
int FormulasAreSolvable(const WatchVector<Formula*>& formulas);

// Whether the method takes formulas of this kind: linear, point equality, circle, product.
bool SolvableAtOnce(const Formula* formula);

// Counts of the last solve, for the trace and the benchmarks.
struct SimultaneousFigures {
    int32_t Formulas;    // formulas in the set
    int32_t Unknowns;    // free variables
    int32_t Iterations;  // Gauss-Newton steps taken
};
SimultaneousFigures GetSimultaneousFigures();

}  // namespace zenkor
