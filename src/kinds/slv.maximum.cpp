// Maximum formulas. The kind is not built yet: derivation succeeds, the formula counts as
// solved and as not true, like a type without derivation or solver.
#include "kinds/slv.maximum.h"

namespace zenkor {

int DeriveMaxBounds(Formula*) { return 2; }
int SolveMaximum(Formula*) { return 1; }
int MaxFormulaIsTrue(Formula*) { return 0; }

}  // namespace zenkor
