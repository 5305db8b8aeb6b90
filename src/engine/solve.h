// The solve driver: the pre-solve (interval propagation, then a first search) and the solve
// after new values, with relaxation, the timeout and the banners.
#pragma once

#include <cstdint>

namespace zenkor {

// Solver state: 0 normal, 1 relaxed, 2 branch given up, 3 writing back the best solution.
extern int32_t State;

int PreSolve();  // nonzero on success
int Solve();     // nonzero on success

}  // namespace zenkor
