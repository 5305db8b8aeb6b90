// Point equality. The kind is not built yet: derivation succeeds and the formula counts as
// solved, like a type without derivation or solver.
#include "kinds/slv.pointeq.h"

namespace zenkor {

int DerivePointeqBounds(Formula*) { return 2; }
int SolvePointEqual(Formula*) { return 1; }

}  // namespace zenkor
