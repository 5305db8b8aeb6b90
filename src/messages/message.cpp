// The empty transport of the single-process system: nothing is sent, nothing arrives.
#include "messages/message.h"

#include "base/mallocwatch.h"

namespace zenkor {

int IsMasterProcess = 0;

int MsgSend(int, int, const unsigned char*) { return 0; }

int MsgSendNoCopy(int, int, unsigned char* message) {
    // The block is the transport's now; with nobody to deliver it to, it is dropped here.
    WatchFree(message);
    return 0;
}

int MsgReceive(int, int, unsigned char** message) {
    if (message) *message = nullptr;
    return 0;
}

}  // namespace zenkor
