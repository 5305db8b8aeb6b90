// The one solver state of the process.
#include "base/state.h"

namespace zenkor {

int32_t State = STATE_NORMAL;

}  // namespace zenkor
