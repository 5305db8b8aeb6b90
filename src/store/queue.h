// The formula queue: one FIFO list per weight level, 11 levels, level 0 served first. A
// formula is queued at most once: its QueueReason byte is nonzero exactly while it is queued
// and collects the or-ed reasons of every push since it entered.
#pragma once

#include <cstdint>

#include "store/formula_record.h"
#include "store/session.h"

namespace zenkor {

// Weights come from input checked to 0..10; an out-of-range weight still stays in the array.
inline int LevelOf(const Formula* formula) {
    return formula->Weight < QUEUE_LEVELS ? formula->Weight : QUEUE_LEVELS - 1;
}

// Queues the formula (its OrRoot unless the alternative is chosen, Attachment 2) with the
// reason; a formula whose IsTrue is set, or a reason of 0, is ignored. A queued formula only
// or-s in the reason and keeps its place. Inline: every value change pushes each formula that
// uses the variable. PushFormula takes a formula that is not null; Push ignores a null one.
inline void PushFormula(Formula* formula, int reason) {
    if (reason == 0 || formula->IsTrue) return;
    if (formula->Attachment != 2 && formula->OrRoot != nullptr) formula = formula->OrRoot;
    if (formula->QueueReason != 0) {
        formula->QueueReason |= static_cast<uint8_t>(reason);
        return;
    }
    Store->QueueStatistics.PushNo += 1;
    Store->QueueElems += 1;
    if (Store->QueueElems > Store->QueueStatistics.MaxElems)
        Store->QueueStatistics.MaxElems = Store->QueueElems;
    formula->QueueReason = static_cast<uint8_t>(reason);
    formula->QueueNext = nullptr;
    const int level = LevelOf(formula);
    if (Store->QueueTail[level] == nullptr)
        Store->QueueHead[level] = formula;
    else
        Store->QueueTail[level]->QueueNext = formula;
    Store->QueueTail[level] = formula;
}
inline void Push(Formula* formula, int reason) {
    if (formula != nullptr) PushFormula(formula, reason);
}

// Takes the head of the lowest nonempty level and makes it the current formula; null (and no
// current formula) when the queue is empty. Inline: the solve loop pops once a step.
inline Formula* Pop() {
    for (int level = 0; level < QUEUE_LEVELS; level++) {
        Formula* formula = Store->QueueHead[level];
        if (formula == nullptr) continue;
        Store->QueueHead[level] = formula->QueueNext;
        if (Store->QueueHead[level] == nullptr) Store->QueueTail[level] = nullptr;
        formula->QueueNext = nullptr;
        Store->QueueElems -= 1;
        Store->QueueStatistics.PopNo += 1;
        Store->CurrentFormula = formula;
        Store->CurrentReason = formula->QueueReason;
        formula->QueueReason = 0;
        return formula;
    }
    Store->CurrentFormula = nullptr;
    return nullptr;
}

// Empties every level and forgets the current formula and the statistics, as at start-up.
void ResetQueue();

// Removes a queued formula from wherever it waits; nothing if it is not queued.
void Extract(Formula* formula);

// Re-queues the current formula with the reasons it had when popped (tail of its level).
void Unpop();

// Null while no formula is being solved.
inline Formula* GetCurrentFormula() { return Store->CurrentFormula; }
// The reasons of the current formula when it was popped.
inline int GetCurrentReason() { return Store->CurrentReason; }
bool QueueIsEmpty();
void ClearQueue();             // Pop until empty, then no current formula
QueueStatisticsRec GetQueueStatistics();
void ResetQueueStatistics();

}  // namespace zenkor
