// The task queue: a singly linked FIFO of task blocks. PushTask packs the whole solving state
// into a block; PopTask restores the oldest one and re-queues its formulas. Every part of a
// block carries its true size in its own header, which is how PopTask finds the next part.
#include "engine/taskqueue.h"

#include <cstdio>
#include <cstring>

#include "base/diagnostics.h"
#include "base/exit.h"
#include "base/mallocwatch.h"
#include "base/session.h"
#include "base/settings.h"
#include "engine/session.h"
#include "messages/fork.h"
#include "messages/message.h"
#include "store/formula.h"
#include "store/queue.h"
#include "store/variable.h"

namespace zenkor {


namespace {

int Initialized = 0;  // set by InitTaskQueue; nothing reads it

}  // namespace

void InitTaskQueue() { Initialized = 1; }

void PushTask(Formula*) {
    // The block is taken at its largest first and shrunk to its size; a state larger than the
    // usual MSG_BUFFER_SIZE gets the room it needs.
    const int needed = AlignTaskPart(TASK_STATES_OFFSET + FormulaStatesSnapshotSize()) +
                       VariablesSnapshotSize() + QueuesSnapshotSize() + 1;
    const int capacity = needed > MSG_BUFFER_SIZE ? needed : MSG_BUFFER_SIZE;
    auto* block = static_cast<unsigned char*>(WatchMalloc(static_cast<size_t>(capacity)));
    std::memset(block, 0, TASK_STATES_OFFSET);
    SetMsgSource(block, pid);
    SetMsgType(block, MT_SEND_TASK);
    WriteField<uint32_t>(block, TASK_TIMEMARK_OFFSET, GetCurrentTimeMark());

    // Each part is packed into the room left behind the parts before it, so the capacity test
    // of its packer guards the block itself.
    const int states = CreateMsgFormulaStates(block + TASK_STATES_OFFSET,
                                              capacity - TASK_STATES_OFFSET);
    const int variables_at = AlignTaskPart(TASK_STATES_OFFSET + states);
    std::memset(block + TASK_STATES_OFFSET + states, 0, variables_at - TASK_STATES_OFFSET - states);
    const int variables = CreateMsgVariables(block + variables_at, capacity - variables_at);
    const int queues_at = variables_at + variables;
    const int queues = CreateMsgQueues(block + queues_at, capacity - queues_at);
    const int size = queues_at + queues;

    SetMsgSize(block, size);
    block = static_cast<unsigned char*>(WatchRealloc(block, size));
    PushTaskPointer(block);
}

int PopTask() {
    unsigned char* block = nullptr;
    if (!PopTaskPointer(&block)) return 0;
    if (Base->Zenkor.Verbose)
        std::fprintf(Base->Out, "\n================= New Thread ==================\n");

    SetCurrentTimeMark(ReadField<uint32_t>(block, TASK_TIMEMARK_OFFSET));
    ReceiveFormulaStates(block + TASK_STATES_OFFSET);
    ReceiveVariables(block + TaskVariablesOffset(block));

    const unsigned char* queues = block + TaskQueuesOffset(block);
    const int n = (GetMsgSize(queues) - MsgQueuesSize(0)) / QUEUES_RECORD_SIZE;
    const unsigned char* rec = queues + QUEUES_RECORDS_OFFSET;
    for (int i = 0; i < n; ++i, rec += QUEUES_RECORD_SIZE) {
        Formula* f = FormulaNo2Formula(ReadFormulaNumber(rec, QUEUE_REC_NUMBER, QUEUE_REC_NUMBER_HIGH));
        if (!f) {
            dbprintf(Base->Err, "#%d: PopTask: Formula == NULL\n    Source: %d  Type: %d\n", pid,
                     GetMsgSource(block), GetMsgType(block));
            continue;
        }
        Push(f, REASON_ALL);
    }
    WatchFree(block);
    return 1;
}

void PushTaskPointer(unsigned char* block) {
    auto* node = static_cast<TaskNode*>(WatchMalloc(sizeof(TaskNode)));
    node->Block = block;
    node->Next = nullptr;
    if (Engine->TaskQueueTail)
        Engine->TaskQueueTail->Next = node;
    else
        Engine->TaskQueueHead = node;
    Engine->TaskQueueTail = node;
    ++Engine->CurrentLoad;
    ++Engine->PushNo;
    if (Engine->CurrentLoad > Engine->MaxElems) Engine->MaxElems = Engine->CurrentLoad;
}

int PopTaskPointer(unsigned char** block) {
    if (Engine->CurrentLoad < 1 || !Engine->TaskQueueHead) return 0;
    --Engine->CurrentLoad;
    ++Engine->PopNo;
    TaskNode* node = Engine->TaskQueueHead;
    Engine->TaskQueueHead = node->Next;
    if (!Engine->TaskQueueHead) Engine->TaskQueueTail = nullptr;
    *block = node->Block;
    WatchFree(node);
    return 1;
}

void SendTask(int dest) {
    unsigned char* block = nullptr;
    if (!PopTaskPointer(&block)) return;
    const int size = GetMsgSize(block);
    MsgSendNoCopy(dest, size, block);  // the block is the transport's from here on
    if (pid == 0) dbprintf(Base->Err, "Groesse TaskMsg: %d\n", size);
}

void ReceiveTask(unsigned char* message) { PushTaskPointer(message); }

void ResetTaskQueue() {
    unsigned char* block = nullptr;
    while (PopTaskPointer(&block)) WatchFree(block);
    Engine->CurrentLoad = Engine->MaxElems = Engine->PushNo = Engine->PopNo = 0;
    Initialized = 0;
}

}  // namespace zenkor
