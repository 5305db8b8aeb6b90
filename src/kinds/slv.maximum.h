// Maximum formulas ("=Max"): m is the largest of the other terms. The kind is not built yet:
// its operations behave like those of a formula type without derivation or solver, and its
// truth test reports not true.
#pragma once

#include "store/formula_record.h"

namespace zenkor {

// Bound derivation: 1 contradiction, 0 every term fixed (marked true), 2 otherwise. Not built
// yet: always 2.
int DeriveMaxBounds(Formula* formula);

// Solving step: 1 success, 0 failure. Not built yet: always 1.
int SolveMaximum(Formula* formula);

// 1 when the maximum holds. Not built yet: always 0.
int MaxFormulaIsTrue(Formula* formula);

}  // namespace zenkor
