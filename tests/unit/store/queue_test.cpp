// The formula queue: order by level then FIFO, reasons or-ed, OR roots, Extract anywhere,
// Unpop, ClearQueue and the statistics.
#include <gtest/gtest.h>

#include <vector>

#include "store/formula_record.h"
#include "store/queue.h"
#include "store/session.h"

using namespace zenkor;

namespace {

// Builds formulas by hand, outside the constraint list and the number index, pushes them onto the
// levels kept in Store, and compares the service order, the links and the counters. The queue
// chains the records themselves through QueueNext, so a Formulas object has to stay in place while
// its members wait. Counts are compared with absolute numbers, which requires an empty queue and
// zeroed statistics when a test begins.
struct Formulas {
    std::vector<Formula> f;
    explicit Formulas(std::vector<int> weights) : f(weights.size()) {
        for (size_t i = 0; i < weights.size(); i++) {
            f[i].Weight = static_cast<uint8_t>(weights[i]);
            // A formula that is its own root counts as no alternative, so Push queues it and not
            // another one.
            f[i].OrRoot = &f[i];
            f[i].Number = static_cast<uint16_t>(i + 1);
        }
    }
    Formula* operator[](size_t i) { return &f[i]; }
};

// Follows the links without popping, so the order can be checked while the queue stays as it is.
std::vector<Formula*> Level(int level) {
    std::vector<Formula*> members;
    for (Formula* f = Store->QueueHead[level]; f != nullptr; f = f->QueueNext) members.push_back(f);
    return members;
}

}  // namespace

TEST(Queue, ServesByWeightThenFirstInFirstOut) {
    // Level 0 goes first, then the two formulas of weight 3 in push order, then 10: f[1], f[0],
    // f[2], f[3].
    Formulas f({3, 0, 3, 10});
    Push(f[0], REASON_VALUE);
    Push(f[1], REASON_VALUE);
    Push(f[2], REASON_VALUE);
    Push(f[3], REASON_VALUE);
    EXPECT_EQ(Store->QueueElems, 4);
    EXPECT_EQ(Pop(), f[1]);
    EXPECT_EQ(GetCurrentFormula(), f[1]);
    EXPECT_EQ(f[1]->QueueReason, 0);
    EXPECT_EQ(Pop(), f[0]);
    EXPECT_EQ(Pop(), f[2]);
    EXPECT_EQ(Pop(), f[3]);
    EXPECT_TRUE(QueueIsEmpty());
    // A tail left behind on an emptied level would make the next Push append to a formula that has
    // already gone.
    EXPECT_EQ(Store->QueueTail[3], nullptr);
    EXPECT_EQ(Pop(), nullptr);
    EXPECT_EQ(GetCurrentFormula(), nullptr);
    const QueueStatisticsRec s = GetQueueStatistics();
    EXPECT_EQ(s.PushNo, 4);
    EXPECT_EQ(s.PopNo, 4);
    EXPECT_EQ(s.MaxElems, 4);
}

TEST(Queue, RepeatedPushOrsReasonAndKeepsPlace) {
    Formulas f({2, 2});
    Push(f[0], REASON_BOUND);
    Push(f[1], REASON_VALUE);
    Push(f[0], REASON_VALUE);
    EXPECT_EQ(Store->QueueElems, 2);
    // The second push of f[0] only adds its reason, so two insertions are counted for three calls.
    EXPECT_EQ(GetQueueStatistics().PushNo, 2);
    EXPECT_EQ(Pop(), f[0]);
    EXPECT_EQ(GetCurrentReason(), REASON_BOUND | REASON_VALUE);
    // Unpop re-queues with both reasons, behind the formula that waited.
    Unpop();
    EXPECT_EQ(Level(2), (std::vector<Formula*>{f[1], f[0]}));
    EXPECT_EQ(f[0]->QueueReason, REASON_ALL);
}

TEST(Queue, IgnoresTrueFormulasAndZeroReason) {
    Formulas f({1, 1});
    f[0]->IsTrue = 1;
    Push(f[0], REASON_ALL);
    // QueueReason is 0 for a formula outside the queue, so a zero reason could not mark one as
    // waiting.
    Push(f[1], 0);
    EXPECT_TRUE(QueueIsEmpty());
    EXPECT_EQ(Store->QueueElems, 0);
    EXPECT_EQ(GetQueueStatistics().PushNo, 0);
}

TEST(Queue, OrAlternativeQueuesRootUnlessChosen) {
    Formulas f({4, 1, 1});  // root, second, third alternative
    f[0]->OrNext = f[1];
    f[1]->OrNext = f[2];
    f[1]->OrRoot = f[0];
    f[2]->OrRoot = f[0];
    Push(f[2], REASON_VALUE);
    // The root waits on the level of its own weight, 4, not on level 1 of the alternative that was
    // pushed.
    EXPECT_EQ(Level(4), std::vector<Formula*>{f[0]});
    EXPECT_EQ(f[2]->QueueReason, 0);
    f[2]->Attachment = 2;  // chosen in this branch: queued itself, on its own level
    Push(f[2], REASON_BOUND);
    EXPECT_EQ(Level(1), std::vector<Formula*>{f[2]});
    EXPECT_EQ(Store->QueueElems, 2);
}

TEST(Queue, PopOnEmptyQueueThenUnpopDoesNothing) {
    Formulas f({0});
    Push(f[0], REASON_ALL);
    Pop();
    // The failed Pop also drops the current formula, so Unpop has nothing to put back; otherwise
    // f[0] would return.
    EXPECT_EQ(Pop(), nullptr);
    Unpop();
    EXPECT_TRUE(QueueIsEmpty());
    EXPECT_EQ(f[0]->QueueReason, 0);
}

// Extract at head, middle and tail of a level of three.
TEST(Queue, ExtractKeepsHeadTailAndOrder) {
    for (int victim = 0; victim < 3; victim++) {
        Formulas f({5, 5, 5});
        for (int i = 0; i < 3; i++) Push(f[i], REASON_VALUE);
        Extract(f[victim]);
        std::vector<Formula*> rest;
        for (int i = 0; i < 3; i++)
            if (i != victim) rest.push_back(f[i]);
        EXPECT_EQ(Level(5), rest) << victim;
        EXPECT_EQ(Store->QueueTail[5], rest.back()) << victim;
        EXPECT_EQ(f[victim]->QueueReason, 0);
        EXPECT_EQ(Store->QueueElems, 2);
        // The level still works as a FIFO after the removal.
        Push(f[victim], REASON_ALL);
        // If Extract had left the tail on a removed last formula, this push would not join the
        // remaining two.
        EXPECT_EQ(Store->QueueTail[5], f[victim]);
        EXPECT_EQ(Pop(), rest[0]);
        EXPECT_EQ(Pop(), rest[1]);
        EXPECT_EQ(Pop(), f[victim]);
        EXPECT_EQ(Store->QueueTail[5], nullptr);
    }
    Formulas lone({7, 7});
    Push(lone[0], REASON_VALUE);
    Extract(lone[0]);  // head and tail at once
    EXPECT_EQ(Store->QueueHead[7], nullptr);
    EXPECT_EQ(Store->QueueTail[7], nullptr);
    const int32_t pops = GetQueueStatistics().PopNo;
    Extract(lone[1]);  // not queued: nothing happens
    EXPECT_EQ(GetQueueStatistics().PopNo, pops);
    EXPECT_EQ(Store->QueueElems, 0);
}

TEST(Queue, ClearQueueEmptiesEveryLevelAndCountsRemovals) {
    Formulas f({0, 3, 10, 3});
    for (int i = 0; i < 4; i++) Push(f[i], REASON_VALUE);
    Pop();
    // Reset after the Pop, so that PopNo counts just the three formulas ClearQueue removes.
    ResetQueueStatistics();
    ClearQueue();
    EXPECT_TRUE(QueueIsEmpty());
    EXPECT_EQ(GetCurrentFormula(), nullptr);
    for (int i = 0; i < 4; i++) EXPECT_EQ(f[i]->QueueReason, 0);
    const QueueStatisticsRec s = GetQueueStatistics();
    EXPECT_EQ(s.PopNo, 3);
    EXPECT_EQ(s.PushNo, 0);
    EXPECT_EQ(s.MaxElems, 0);
}

// A weight changed while the formula waits must not leave it linked after Extract.
TEST(Queue, ExtractFindsFormulaWhoseWeightChanged) {
    Formulas f({2, 2});
    Push(f[0], REASON_VALUE);
    Push(f[1], REASON_VALUE);
    // The formula stays linked on level 2 although its weight now names level 6, which is empty.
    f[0]->Weight = 6;
    Extract(f[0]);
    EXPECT_EQ(Level(2), std::vector<Formula*>{f[1]});
    EXPECT_EQ(Store->QueueElems, 1);
    EXPECT_EQ(Pop(), f[1]);
    EXPECT_TRUE(QueueIsEmpty());
}
