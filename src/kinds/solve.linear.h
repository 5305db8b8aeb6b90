// Linear formulas: c1 x1 + ... + cn xn (op) d for "=", ">=", "<=" and "L=". Terms at even
// positions are the coefficients, at odd positions the variables, the last term is d. The kind
// keeps no state: its operations read values and bounds afresh and act through the term setters.
// "=" and "L=" are the same constraint; they differ only in how a violation is repaired.
#pragma once

#include "store/formula_record.h"

namespace zenkor {

constexpr double LINEAR_EPS = 1e-6;  // tolerance of bound derivation and of the solving step

// Interval propagation over the pairs (ci, xi). 1 when the formula contradicts its bounds or a
// bound setter refused (the message is in the error flag); 2 otherwise.
int DeriveLinearBounds(Formula* formula);

// Repairs a violated formula by changing its free variables: "=", ">=", "<=" the oldest first,
// "L=" all at once by the minimal-norm correction. Nonzero on success, 0 when a value setter
// refused or the free variables could not take up the residual.
int SolveLinear(Formula* formula);
// The same step as 0 done, nonzero failed (the form the solve loop calls).
int LinearStepFails(Formula* formula);

// 1 when the residual is within Zenkor.Epsilon of holding, else 0 (also for other types).
int LinearFormulaIsTrue(Formula* formula);

// 0 when LinearFormulaIsTrue holds, otherwise the absolute residual.
double LinearFormulaError(Formula* formula);

}  // namespace zenkor
