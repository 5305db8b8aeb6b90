// The store's pointer to the solver being run on this thread.
#include "store/session.h"

namespace zenkor {

constinit thread_local StoreSession* Store ZENKOR_SESSION_POINTER = nullptr;

}  // namespace zenkor
