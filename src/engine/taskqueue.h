// Alternatives as tasks: a task block is a snapshot of the whole solving state (time mark,
// formula states, variables, formula queue) from which a branch of the search resumes later. The
// task queue is a singly linked FIFO of such blocks; it owns the blocks it holds, and PopTask
// frees a block after restoring it. Tasks made while a restored branch runs go behind the older
// ones, so the search runs breadth-first over the choices.
#pragma once

#include <cstdint>

#include "messages/fork.h"

namespace zenkor {

struct Formula;

struct TaskNode {
    unsigned char* Block;  // the task block, owned while queued
    TaskNode* Next;
};


void InitTaskQueue();

// Frees every queued task block; the counters are as at start-up.
void ResetTaskQueue();

// Saves the current solving state as a task block and appends it. The argument is not used.
void PushTask(Formula* unused = nullptr);

// 0 when the task queue is empty (nothing changes); otherwise restores the oldest task: the time
// mark, the formula states and the variables, then pushes its queued formulas with REASON_ALL
// (a number that names no formula is reported and skipped); frees the block and returns 1.
int PopTask();

// Appends a block (WatchMalloc, ownership passes to the queue).
void PushTaskPointer(unsigned char* block);

// 0 when the queue is empty; else removes the oldest node, hands out its block (the caller owns
// it now) and returns 1.
int PopTaskPointer(unsigned char** block);

// Takes the oldest task and hands it to MsgSendNoCopy (ownership passes); nothing when the task
// queue is empty. Prints "Groesse TaskMsg: %d\n" on standard error in process 0.
void SendTask(int dest);
// Appends a task block (a WatchMalloc block, ownership passes) to the task queue.
void ReceiveTask(unsigned char* message);

}  // namespace zenkor
