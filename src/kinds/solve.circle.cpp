// Circle formulas. Only the hidden signal variable exists so far: derivation succeeds and the
// formula counts as solved, like a type without derivation or solver.
#include "kinds/solve.circle.h"

#include "store/variable.h"

namespace zenkor {

Variable* UnsolveableVar = nullptr;

void InitSolveCircle() {
    UnsolveableVar = VarName2Variable("UnsolveableV.x");
    HideVar(UnsolveableVar);
    PrivateVar(UnsolveableVar);
    SetValue(UnsolveableVar, 100.0);
}

int DeriveCircleBounds(Formula*) { return 2; }
int SolveCircle(Formula*) { return 1; }

}  // namespace zenkor
