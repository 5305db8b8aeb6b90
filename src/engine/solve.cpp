// The solve driver (being built): placeholders that keep the program linking.
#include "engine/solve.h"

namespace zenkor {

int32_t State = 0;

int PreSolve() { return 1; }
int Solve() { return 1; }

}  // namespace zenkor
