// The formula queue. Invariants: a formula is linked on level min(Weight, 10) exactly while
// its QueueReason is nonzero; QueueElems counts the linked formulas; each level's tail is its
// last formula and null when the level is empty.
#include "store/queue.h"

namespace zenkor {

Formula* QueueHead[QUEUE_LEVELS];
Formula* QueueTail[QUEUE_LEVELS];
int32_t QueueElems = 0;

namespace {

Formula* CurrentFormula = nullptr;
int CurrentReason = 0;
QueueStatisticsRec QueueStatistics = {0, 0, 0};

// Weights come from input checked to 0..10; an out-of-range weight still stays in the array.
inline int LevelOf(const Formula* formula) {
    return formula->Weight < QUEUE_LEVELS ? formula->Weight : QUEUE_LEVELS - 1;
}

}  // namespace

void Push(Formula* formula, int reason) {
    if (formula == nullptr || reason == 0 || formula->IsTrue) return;
    if (formula->Attachment != 2 && formula->OrRoot != nullptr) formula = formula->OrRoot;
    if (formula->QueueReason != 0) {
        formula->QueueReason |= static_cast<uint8_t>(reason);
        return;
    }
    QueueStatistics.PushNo += 1;
    QueueElems += 1;
    if (QueueElems > QueueStatistics.MaxElems) QueueStatistics.MaxElems = QueueElems;
    formula->QueueReason = static_cast<uint8_t>(reason);
    formula->QueueNext = nullptr;
    const int level = LevelOf(formula);
    if (QueueTail[level] == nullptr)
        QueueHead[level] = formula;
    else
        QueueTail[level]->QueueNext = formula;
    QueueTail[level] = formula;
}

Formula* Pop() {
    for (int level = 0; level < QUEUE_LEVELS; level++) {
        Formula* formula = QueueHead[level];
        if (formula == nullptr) continue;
        QueueHead[level] = formula->QueueNext;
        if (QueueHead[level] == nullptr) QueueTail[level] = nullptr;
        formula->QueueNext = nullptr;
        QueueElems -= 1;
        QueueStatistics.PopNo += 1;
        CurrentFormula = formula;
        CurrentReason = formula->QueueReason;
        formula->QueueReason = 0;
        return formula;
    }
    CurrentFormula = nullptr;
    return nullptr;
}

namespace {

// Unlinks the formula from the level; false when it is not on that level.
bool UnlinkFromLevel(Formula* formula, int level) {
    Formula* previous = nullptr;
    for (Formula** link = &QueueHead[level]; *link != nullptr; link = &(*link)->QueueNext) {
        if (*link == formula) {
            *link = formula->QueueNext;
            if (QueueTail[level] == formula) QueueTail[level] = previous;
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
    QueueElems -= 1;
    formula->QueueReason = 0;
    QueueStatistics.PopNo += 1;
    if (UnlinkFromLevel(formula, LevelOf(formula))) return;
    // Its weight changed while it waited: it is still linked on another level.
    for (int level = 0; level < QUEUE_LEVELS; level++)
        if (UnlinkFromLevel(formula, level)) return;
}

void Unpop() {
    if (CurrentFormula != nullptr) Push(CurrentFormula, CurrentReason);
}

Formula* GetCurrentFormula() { return CurrentFormula; }

int GetCurrentReason() { return CurrentReason; }

bool QueueIsEmpty() {
    for (int level = 0; level < QUEUE_LEVELS; level++)
        if (QueueHead[level] != nullptr) return false;
    return true;
}

void ClearQueue() {
    while (Pop() != nullptr) {
    }
    CurrentFormula = nullptr;
}

QueueStatisticsRec GetQueueStatistics() { return QueueStatistics; }

void ResetQueueStatistics() { QueueStatistics = QueueStatisticsRec{0, 0, 0}; }

void ResetQueue() {
    for (int level = 0; level < QUEUE_LEVELS; level++) QueueHead[level] = QueueTail[level] = nullptr;
    QueueElems = 0;
    CurrentFormula = nullptr;
    CurrentReason = 0;
    QueueStatistics = {0, 0, 0};
}

}  // namespace zenkor
