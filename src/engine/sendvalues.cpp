// The worker side of the quality exchange. The local message buffer is static (1 MiB) rather
// than on the stack; the answer is a WatchMalloc copy owned here until it is released.
#include "engine/sendvalues.h"

#include <cstdio>

#include "base/diagnostics.h"
#include "base/exit.h"
#include "base/mallocwatch.h"
#include "base/session.h"
#include "engine/session.h"
#include "engine/solution.h"
#include "engine/solve.h"
#include "messages/fork.h"
#include "messages/message.h"
#include "messages/session.h"
#include "messages/statistics.h"
#include "shell/timer.h"

namespace zenkor {

namespace {


}  // namespace

void SendValues(int quality, int nvquality) {
    uint32_t start = GetTime();
    int size = CreateMsgQuality(Engine->ValuesMessage, quality, nvquality);
    MsgSend(0, size, Engine->ValuesMessage);
    if (Base->State == 2) return;

    unsigned char* answer = nullptr;
    MsgReceive(0, MSG_BUFFER_SIZE, &answer);
    if (answer == nullptr) return;  // nobody answers in a single process
    int type = GetMsgType(answer);
    if (type == MT_SEND_SOLUTION) {
        PrintQuality(answer);
        size = CreateMsgSolution(Engine->ValuesMessage);
        MsgSend(0, size, Engine->ValuesMessage);
    } else if (type != MT_STOP) {
        dbprintf(Base->Err, "Unknown Message Type: %d\n", type);
        Exit(1);
    }
    WatchFree(answer);
    Messages->Statistics.SolutionTime += static_cast<int32_t>(GetTime() - start);
}

}  // namespace zenkor
