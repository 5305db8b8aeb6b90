// The shell's pointer to the solver being run on this thread.
#include "shell/session.h"

namespace zenkor {

constinit thread_local ShellSession* Shell ZENKOR_SESSION_POINTER = nullptr;

}  // namespace zenkor
