// The state of one solver that the formula kinds keep. Reached through `Kinds`, the layer's
// pointer to the record of the solver being run on this thread (see base/session.h).
#pragma once

#include "base/session.h"
#include "store/variable_record.h"

namespace zenkor {

struct KindsSession {
    Variable* UnsolveableVar = nullptr;  // the circle solver's mark of an unsolvable point
};

extern thread_local constinit KindsSession* Kinds ZENKOR_SESSION_POINTER;

}  // namespace zenkor
