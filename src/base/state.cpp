// The one solver state of the process.
#include "base/state.h"

namespace zenkor {


}  // namespace zenkor
