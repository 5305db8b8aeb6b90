// The base layer's pointer to the solver being run on this thread.
#include "base/session.h"

namespace zenkor {

constinit thread_local BaseSession* Base ZENKOR_SESSION_POINTER = nullptr;

}  // namespace zenkor
