// The formula queue. Invariants: a formula is linked on level min(Weight, 10) exactly while
// its QueueReason is nonzero; QueueElems counts the linked formulas; each level's tail is its
// last formula and null when the level is empty.
#include "store/queue.h"
#include "store/session.h"

namespace zenkor {

namespace {

// Unlinks the formula from the level; false when it is not on that level.
bool UnlinkFromLevel(Formula* formula, int level) {
    Formula* previous = nullptr;
    for (Formula** link = &Store->QueueHead[level]; *link != nullptr; link = &(*link)->QueueNext) {
        if (*link == formula) {
            *link = formula->QueueNext;
            if (Store->QueueTail[level] == formula) Store->QueueTail[level] = previous;
            formula->QueueNext = nullptr;
            return true;
        }
        previous = *link;
    }
    return false;
}

}  // namespace

void Extract(Formula* formula) {
    if (formula == nullptr || formula->QueueReason == 0) return;
    Store->QueueElems -= 1;
    formula->QueueReason = 0;
    Store->QueueStatistics.PopNo += 1;
    if (UnlinkFromLevel(formula, LevelOf(formula))) return;
    // Its weight changed while it waited: it is still linked on another level.
    for (int level = 0; level < QUEUE_LEVELS; level++)
        if (UnlinkFromLevel(formula, level)) return;
}

void Unpop() {
    if (Store->CurrentFormula != nullptr) Push(Store->CurrentFormula, Store->CurrentReason);
}

bool QueueIsEmpty() {
    for (int level = 0; level < QUEUE_LEVELS; level++)
        if (Store->QueueHead[level] != nullptr) return false;
    return true;
}

void ClearQueue() {
    while (Pop() != nullptr) {
    }
    Store->CurrentFormula = nullptr;
}

QueueStatisticsRec GetQueueStatistics() { return Store->QueueStatistics; }

void ResetQueueStatistics() { Store->QueueStatistics = QueueStatisticsRec{0, 0, 0}; }

void ResetQueue() {
    for (int level = 0; level < QUEUE_LEVELS; level++)
        Store->QueueHead[level] = Store->QueueTail[level] = nullptr;
    Store->QueueElems = 0;
    Store->CurrentFormula = nullptr;
    Store->CurrentReason = 0;
    Store->QueueStatistics = {0, 0, 0};
}

}  // namespace zenkor
