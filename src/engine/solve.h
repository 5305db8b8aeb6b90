// The solve driver: the pre-solve (interval propagation, then a first search) and the solve
// after new values, with relaxation, the timeout and the banners. Phase I only narrows bounds
// until the queue is empty; Phase II pops the most urgent formula, skips it when it holds and
// lets the solver of its kind change the least recently changed variables. OR alternatives not
// taken are saved as tasks and resumed one by one; the best branch is written back at the end.
#pragma once

#include <cstdint>

#include "base/state.h"
#include "store/formula_record.h"

namespace zenkor {

// New-value marks a search notes for clearing at its end; with more, it clears every variable.
constexpr int NEW_VALUE_VARS = 64;

// Phase I, then (if it held) the values, then a search over every formula. 1 solved, 0 not
// (a contradiction or timeout in Phase I is undone and marks the formula set inconsistent).
int PreSolve();

// The search after new values. Refused (0, only the new-value marks are cleared) while the
// formula set is inconsistent.
int Solve();

// The search over all branches (the driver's core, used by PreSolve and Solve): snapshot,
// branch loop over the saved tasks, restore, write back and print the best solution, clear the
// new-value marks. 1 when some branch stored a solution.
int SolveSearch();

// One branch: pops formulas until the queue is empty (1, the values are offered to the
// best-solution store) or the branch is given up (0).
int SolveConstraints();

// Phase I: bound derivation of every queued formula (OR and circle formulas skipped) to a
// fixpoint. 1 done, 0 contradiction or timeout.
// With a number of pops, bounds that have not settled by then count as contradictory when
// `limit_contradicts` (for runs on parts of the formula set, which may run away where the
// whole does not); otherwise the phase ends there as done, with the bounds found so far and
// the queue emptied (the pre-solve, whose search then decides).
int Refine(int64_t max_pops = INT64_MAX, bool limit_contradicts = true);

// The first phase's steps without a timeout of the user's: PRESOLVE_MIN_POPS plus
// PRESOLVE_POPS_PER_FORMULA a formula. Bounds that creep around a cycle, each lap moving them
// by the same small step, would otherwise run on for seconds; the phase ends there with the
// bounds found so far, and the search decides. With a timeout set, the timeout alone ends the
// phase.
constexpr int64_t PRESOLVE_MIN_POPS = 100000;
constexpr int64_t PRESOLVE_POPS_PER_FORMULA = 10000;
int64_t PreSolveStepLimit();

// The bound derivation of the formula's kind, with the error flag cleared before and after.
// 1 bounds consistent, 0 contradiction.
int RefineFormula(Formula* formula);

// A failure in the current branch: the first relaxes (State 1, the popped formula is queued
// again) and returns 0; the second gives the branch up (State 2, queue cleared) and returns 1.
int Unsolveable();

// The alternative of the popped formula to solve in this branch; the first time an OR formula
// is met, every alternative but the last is saved as a task and the last one is chosen.
Formula* DispatchOrFormula(Formula* formula);

// Whether a popped formula needs no work: a plain formula's IsTrue flag; an OR formula is true
// when it has not been dispatched in this branch and one of its alternatives holds.
bool ConstraintIsTrue(Formula* formula);

// NEval = 0 for every formula and alternative; for every variable NEval = 0 and StartValue =
// its value rounded half away from zero.
void ResetNEval();

// Attachment = 0 for every formula and alternative.
void ResetProcessAttachment();

// Forgets the verdict of the last pre-solve and the new-value marks noted, as at start-up.
void ResetSolveDriver();

// Whether the last PreSolve failed in Phase I (Solve refuses while it is set).
bool IsInconsistent();
// Whether that failure was the timeout rather than a contradiction.
bool IsInconsistentByTimeout();
// Whether the last Refine stopped on the timeout.
bool RefineTimedOut();
// Whether the first phase of the last PreSolve held and its search found no solution.
bool PreSolveFoundNoSolution();

// Installs the solver's entry points into the shell (PreSolve, Solve, the analysis, "why" and
// the solvers' start-up) and the task queue into the circle solver, which saves its alternative
// ways as tasks. The program does this before the shell starts.
void InstallSolver();

// The block-letter banners, each row ending with a newline (written to standard error).
extern const char* const ContradictBanner;
extern const char* const TimeoutBanner;
extern const char* const NoSolutionBanner;
// The exclamation mark of the give-up trace (standard output).
extern const char* const UnsolveableMark;

}  // namespace zenkor
