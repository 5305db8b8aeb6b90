// The message transport between cooperating solver processes. This system runs as one
// process, so nothing is ever sent or delivered; the functions exist so that the packers of the
// distributed setting link.
#pragma once

namespace zenkor {

extern int IsMasterProcess;  // 0 in this process; never changes

// Sends a copy of the message; the caller keeps its buffer. Returns 0.
int MsgSend(int dest, int size, const unsigned char* message);

// Sends the block itself, which belongs to the transport from then on (a WatchMalloc block).
// With no one to deliver to, the transport releases it. Returns 0.
int MsgSendNoCopy(int dest, int size, unsigned char* message);

// Would wait for a message from the source and hand out a WatchMalloc copy of at most
// `maxsize` bytes. Nothing arrives here: *message becomes null and the result is 0 (the size).
int MsgReceive(int source, int maxsize, unsigned char** message);

}  // namespace zenkor
