// The engine's pointer to the solver being run on this thread.
#include "engine/session.h"

namespace zenkor {

constinit thread_local EngineSession* Engine ZENKOR_SESSION_POINTER = nullptr;

}  // namespace zenkor
