// Product formulas: x * y = z. The kind is not built yet: its operations behave like those of
// a formula type without derivation or solver, and its truth test reports not true.
#pragma once

#include "store/formula_record.h"

namespace zenkor {

// Bound derivation: 1 contradiction, 2 done. Not built yet: always 2.
int DeriveProductBounds(Formula* formula);

// Solving step: 1 success, 0 failure. Not built yet: always 1.
int SolveProduct(Formula* formula);

// 1 when the product holds within Zenkor.Epsilon. Not built yet: always 0.
int ProductFormulaIsTrue(Formula* formula);

}  // namespace zenkor
