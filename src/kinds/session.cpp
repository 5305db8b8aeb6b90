// The formula kinds' pointer to the solver being run on this thread.
#include "kinds/session.h"

namespace zenkor {

constinit thread_local KindsSession* Kinds ZENKOR_SESSION_POINTER = nullptr;

}  // namespace zenkor
