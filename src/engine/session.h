// The state of one solver that the engine keeps: the search's flags, the stored solution, the
// task queue of the alternatives, the pre-solve's backup and the figures of the simultaneous
// solve and of "why". Reached through `Engine`, the engine's pointer to the record of the
// solver being run on this thread (see base/session.h).
#pragma once

#include <cstdint>

#include "base/mallocwatch.h"
#include "base/session.h"
#include "engine/simultaneous.h"
#include "engine/solution.h"
#include "engine/solve.h"
#include "engine/taskqueue.h"
#include "engine/why.h"
#include "messages/fork.h"

namespace zenkor {

struct EngineSession {
    // The solve driver.
    int Inconsistent = 0;           // Phase I of the last PreSolve failed
    int InconsistentByTimeout = 0;  // ... because it ran out of time
    int RefineTimeout = 0;          // the last Refine stopped on the timeout
    int PreSolveSearchFailed = 0;   // Phase I of the last PreSolve held, its search found nothing
    int SearchCut = 0;              // the running search was cut short (its budget, or SIGINT)
    uint32_t SearchStart = 0;       // GetTime() when the running search started
    int QueueAllFormulas = 0;  // no search has found a solution since that: the next queues all
    // The variables marked new when the current search started (a handful: those of one
    // "val" line).
    Variable* NewValueVars[NEW_VALUE_VARS] = {};
    int NNewValueVars = 0;          // above NEW_VALUE_VARS: too many to note
    SnapshotBuffer PreSolveBackup;  // variables before Phase I

    // The best-solution store.
    int64_t StoredQuality = NO_QUALITY;
    int64_t StoredNVQuality = NO_QUALITY;
    int StoredPid = 0;
    int StoredMessageSize = 0;
    int StoredCount = 0;
    SnapshotBuffer StoredMessage;      // grows with the model
    // The variables hold the values the stored solution was taken from: no branch has run
    // since it was stored. The changed list's length and the time mark then are kept with it.
    bool StoredIsCurrent = false;
    bool StoredPending = false;  // ... and its message is not written yet (see StoreSolution)
    size_t StoredListLength = 0;
    uint32_t StoredTimeMark = 0;
    WatchVector<double> StoredValues;  // with decimals: the stored values, in the message's order

    // The task queue.
    TaskNode* TaskQueueHead = nullptr;
    TaskNode* TaskQueueTail = nullptr;
    int32_t CurrentLoad = 0;  // tasks in the queue
    int32_t MaxElems = 0;     // largest CurrentLoad reached
    int32_t PushNo = 0;       // tasks appended, over the life of the solver
    int32_t PopNo = 0;        // tasks taken

    // The neighbour list of the last GetFormulas.
    Formula** Formulas = nullptr;
    uint32_t FormulasCapacity = 0;  // entries Formulas has room for

    SimultaneousFigures Figures = {0, 0, 0};
    WhyFigures WhyRunFigures = {0, 0, 0, 0};

    alignas(8) unsigned char ValuesMessage[MSG_BUFFER_SIZE];  // left uninitialised
};

extern thread_local constinit EngineSession* Engine ZENKOR_SESSION_POINTER;

}  // namespace zenkor
