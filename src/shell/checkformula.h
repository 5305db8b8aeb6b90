// Formula checking: every formula the reader completes passes CheckFormula before it is queued.
// The check removes formulas without an operator or with terms not in the shape of their type
// (the solvers rely on these shapes), brings linear formulas into reduced form (each variable
// once, no zero coefficient) and drops what is left without a variable, and drops a point
// equality of a point with itself. A formula that is dropped or rejected is deleted here.
#pragma once

#include "store/formula_record.h"
#include "store/variable_record.h"

namespace zenkor {

// Results of CheckFormula (and of ReduceFormula).
constexpr int CHECK_ACCEPTED = 0;
constexpr int CHECK_REDUNDANT = 1;  // dropped: it always holds (0 op 0, P equated with itself)
constexpr int CHECK_REJECTED = 2;   // rejected: malformed, or 0 op d with d != 0

// 0 accepted (possibly reduced), 1 dropped as redundant, 2 rejected. In cases 1 and 2 the
// formula has been deleted and must not be used any more; the reason (if any) is on stderr.
int CheckFormula(Formula* formula);

// 0 when the terms have the shape that the formula's type requires, 2 when not.
int Correct(const Formula* formula);

// Linear formulas (c1 x1 ... ck xk d): merges repeated variables into the first occurrence and
// removes zero coefficients. 0 reduced and kept; 1 no variable left and d = 0; 2 no variable
// left and d != 0 (deleted in both cases, silently).
int ReduceFormula(Formula* formula);

// Point equality: 1 (formula deleted, with a message) when terms 0 and 2 are the same
// variable, else 0.
int ReducePointEqual(Formula* formula);

// Removes one repeated entry of the formula from the variable's Dependents (the latest one),
// so that after each merge the formula is listed once per remaining occurrence. Entries of
// other formulas are not touched. Nothing happens when the formula is listed at most once.
void ReduceVariable(Variable* var, Formula* formula);

// Removes the terms at positions a and a+1 (released); later terms and the terminating null
// move up by two. The array is not shrunk.
void DeleteTerme(Formula* formula, int a);

// Removes one entry of the formula from the variable's Dependents (the latest one); the list
// is released when it becomes empty. Nothing happens when the formula is not listed.
void DeleteVarFormPtr(Variable* var, Formula* formula);

}  // namespace zenkor
