// Maximum formulas ("=Max"): m a1 ... an, m must equal the largest of the arguments. Term 0 is
// m, the others the arguments. The kind keeps no state: the derivation narrows the arguments
// from above by m and m from below by the arguments; the solving step moves m after the
// arguments or the arguments after m, depending on which of them was changed last.
#pragma once

#include "store/formula_record.h"
#include "store/variable_record.h"

namespace zenkor {

constexpr double MAX_NO_ARGUMENT = -INFINITE_BOUND;  // largest free argument when there is none

// Each argument gets m's upper bound, then m gets the largest lower bound of the arguments. 1 a
// bound setter refused, or every term is fixed and no argument comes within BOUND_EPS of m
// (it can never hold); 0 every term is fixed and the formula is marked IsTrue; 2 otherwise.
int DeriveMaxBounds(Formula* formula);

// Repairs a violated maximum: m follows the arguments when an argument was changed last, else
// the arguments above m come down to it. 1 success (also when the formula is left false: m
// above every argument is not corrected here), 0 an argument refused its value, or m was held
// up by its lower bound and no argument could take it.
int SolveMaximum(Formula* formula);

// 1 when no argument exceeds m and one equals it, exactly (no tolerance); else 0, also for a
// formula without arguments.
int MaxFormulaIsTrue(Formula* formula);

// How far the largest argument lies above m; 0 when none does.
double MaximumFormulaError(const Formula* formula);

}  // namespace zenkor
