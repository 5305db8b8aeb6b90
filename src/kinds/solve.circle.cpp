// Circle formulas. The kind is not built yet: derivation succeeds and the formula counts as
// solved, like a type without derivation or solver.
#include "kinds/solve.circle.h"

namespace zenkor {

void InitSolveCircle() {}
int DeriveCircleBounds(Formula*) { return 2; }
int SolveCircle(Formula*) { return 1; }

}  // namespace zenkor
