// Circle formulas ("R="): the distance of two points equals a radius. The kind is not built
// yet: its operations behave like those of a formula type without derivation or solver.
#pragma once

#include "store/formula_record.h"

namespace zenkor {

// Creates the solver's hidden variable at program start. Not built yet: does nothing.
void InitSolveCircle();

// Bound derivation: 1 contradiction, any other value done. Not built yet: always 2.
int DeriveCircleBounds(Formula* formula);

// Solving step: nonzero success, 0 failure. Not built yet: always 1.
int SolveCircle(Formula* formula);

}  // namespace zenkor
