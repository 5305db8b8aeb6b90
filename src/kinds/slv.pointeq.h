// Point equality ("P="): two points of the plane made equal. The kind is not built yet: its
// operations behave like those of a formula type without derivation or solver.
#pragma once

#include "store/formula_record.h"

namespace zenkor {

// Bound derivation: 1 contradiction, 2 done. Not built yet: always 2.
int DerivePointeqBounds(Formula* formula);

// Solving step: 1 success, 0 failure. Not built yet: always 1.
int SolvePointEqual(Formula* formula);

}  // namespace zenkor
