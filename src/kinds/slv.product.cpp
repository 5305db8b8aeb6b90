// Product formulas. The kind is not built yet: derivation succeeds, the formula counts as
// solved and as not true, like a type without derivation or solver.
#include "kinds/slv.product.h"

namespace zenkor {

int DeriveProductBounds(Formula*) { return 2; }
int SolveProduct(Formula*) { return 1; }
int ProductFormulaIsTrue(Formula*) { return 0; }

}  // namespace zenkor
