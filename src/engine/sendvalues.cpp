// The worker side of the quality exchange. The local message buffer is static (1 MiB) rather
// than on the stack; the answer is a WatchMalloc copy owned here until it is released.
#include "engine/sendvalues.h"

#include <cstdio>

#include "base/diagnostics.h"
#include "base/exit.h"
#include "base/mallocwatch.h"
#include "engine/solution.h"
#include "engine/solve.h"
#include "messages/fork.h"
#include "messages/message.h"
#include "messages/statistics.h"
#include "shell/timer.h"

namespace zenkor {

namespace {

alignas(8) unsigned char ValuesMessage[MSG_BUFFER_SIZE];

}  // namespace

void SendValues(int quality, int nvquality) {
    uint32_t start = GetTime();
    int size = CreateMsgQuality(ValuesMessage, quality, nvquality);
    MsgSend(0, size, ValuesMessage);
    if (State == 2) return;

    unsigned char* answer = nullptr;
    MsgReceive(0, MSG_BUFFER_SIZE, &answer);
    if (answer == nullptr) return;  // nobody answers in a single process
    int type = GetMsgType(answer);
    if (type == MT_SEND_SOLUTION) {
        PrintQuality(answer);
        size = CreateMsgSolution(ValuesMessage);
        MsgSend(0, size, ValuesMessage);
    } else if (type != MT_STOP) {
        dbprintf(stderr, "Unknown Message Type: %d\n", type);
        Exit(1);
    }
    WatchFree(answer);
    Statistics.SolutionTime += static_cast<int32_t>(GetTime() - start);
}

}  // namespace zenkor
