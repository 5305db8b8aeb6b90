// Circle formulas ("R="): the distance of two points equals a radius. Only the solver's hidden
// variable exists so far; derivation and solving behave like those of a formula type without
// derivation or solver.
#pragma once

#include "store/formula_record.h"
#include "store/variable_record.h"

namespace zenkor {

// The hidden, private variable "UnsolveableV.x" through which an unsatisfiable circle is
// signalled; it lives from start-up to exit.
extern Variable* UnsolveableVar;

// Creates UnsolveableVar at program start: hidden, private, value 100.
void InitSolveCircle();

// Bound derivation: 1 contradiction, any other value done. Not built yet: always 2.
int DeriveCircleBounds(Formula* formula);

// Solving step: nonzero success, 0 failure. Not built yet: always 1.
int SolveCircle(Formula* formula);

}  // namespace zenkor
