// The one solver state of the process.
#include "base/state.h"

namespace zenkor {

int32_t State = STATE_NORMAL;
volatile std::sig_atomic_t SolveRunning = 0;
volatile std::sig_atomic_t SolveInterrupted = 0;

}  // namespace zenkor
