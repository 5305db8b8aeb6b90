// The "why" command: names the formulas behind a contradiction of the formula set. A set of
// formulas contradicts when the first phase of the pre-solve (bound propagation) fails on it
// alone, starting from open bounds; the search splits the formulas in halves (QuickXplain) and
// ends with a set of which every formula is needed. It changes nothing: every value, bound,
// time mark, count, flag, the queue and the error flag are put back as they were.
#pragma once

#include <cstdint>

#include "base/mallocwatch.h"
#include "store/formula_record.h"

namespace zenkor {

constexpr int64_t WHY_POPS_PER_FORMULA = 1000;  // the budget of a run on part of the formulas
constexpr int WHY_MAX_AT_ONCE = 2000;  // formulas of a connected set searched by solving at once

// Figures of the last search, for the timing output and the benchmark.
struct WhyFigures {
    int32_t Candidates;        // formulas that take part in the first phase
    int32_t Runs;              // first-phase runs on subsets, the one on all of them included
    uint32_t Microseconds;     // the whole search with its restores
    uint32_t FullRunMicroseconds;  // the run on all candidates
};

// Finds an irreducible set of formulas that contradict each other (in the order of
// `Constraints`). 1 found, 0 the formulas do not contradict each other, -1 a run ran out of
// time. Only plain formulas with a bound derivation are candidates (no OR formula, no circle).
// Leaves the solver's state as it found it.
int FindContradiction(WatchVector<Formula*>& formulas);

// Finds an irreducible set of formulas that have no common solution, every variable free,
// although their bounds do not contradict: one connected set at a time, the simultaneous
// solve tells, and every formula without which the rest has a solution is kept. 1 found (in
// the order of `Constraints`), 0 none. Only plain formulas the simultaneous solve takes are
// candidates. -1 when a connected set holds more than WHY_MAX_AT_ONCE formulas (the search
// solves the set once for every formula in it). Changes nothing.
int FindUnsolvableSet(WatchVector<Formula*>& formulas);

// The "why" command. While the last pre-solve found the formulas contradictory, prints the set
// of FindContradiction, one "number formula" line each in input syntax (interactive: a heading
// first), and returns its size. 0 when there is no contradiction (interactive: a message);
// -1 when the contradiction was a timeout or the search ran out of time (a line says which).
// When the first phase held but the pre-solve's search found no solution, it names the set of
// FindUnsolvableSet instead, if there is one (-1 with a line saying so when the set is too large).
int Why();

WhyFigures GetWhyFigures();

}  // namespace zenkor
