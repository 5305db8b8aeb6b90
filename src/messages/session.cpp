// The message layer's pointer to the solver being run on this thread.
#include "messages/session.h"

namespace zenkor {

constinit thread_local MessagesSession* Messages ZENKOR_SESSION_POINTER = nullptr;

}  // namespace zenkor
