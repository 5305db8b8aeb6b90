// The one settings record of the process.
#include "base/settings.h"

namespace zenkor {

Settings Zenkor;

}  // namespace zenkor
