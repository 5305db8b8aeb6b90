// Alternatives as tasks: a task block is a snapshot of the whole solving state (time mark,
// formula states, variables, formula queue) from which a branch of the search resumes later. The
// task queue is a singly linked FIFO of such blocks; it owns the blocks it holds, and PopTask
// frees a block after restoring it. Tasks made while a restored branch runs go behind the older
// ones, so the search runs breadth-first over the choices.
//
// Task block layout (type MT_SEND_TASK, size in the header, see GetMsgSize):
//   offset 12  int32: the time mark when the task was made
//   offset 16  MT_FORMULASTATES message
//   next multiple of 8 behind it: MT_VARIABLES message
//   directly behind the variables: MT_QUEUES message
// Each part carries its true size in its own header, so parts of 64 KiB and more are found.
#pragma once

#include <cstdint>

namespace zenkor {

struct Formula;

constexpr int TASK_TIMEMARK_OFFSET = 12;
constexpr int TASK_STATES_OFFSET = 16;
constexpr int TASK_PART_ALIGN = 8;  // the variables start at the next multiple of this

struct TaskNode {
    unsigned char* Block;  // the task block, owned while queued
    TaskNode* Next;
};

extern TaskNode* TaskQueueHead;
extern TaskNode* TaskQueueTail;
extern int32_t CurrentLoad;  // tasks in the queue
extern int32_t MaxElems;     // largest CurrentLoad reached
extern int32_t PushNo;       // tasks appended, over the life of the process
extern int32_t PopNo;        // tasks taken

void InitTaskQueue();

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

// Offsets of the parts of a task block, from the sizes in their headers.
int TaskVariablesOffset(const unsigned char* block);
int TaskQueuesOffset(const unsigned char* block);

}  // namespace zenkor
