// The generic queue: first in, first out across growth and across the wrap of the ring.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "base/mallocwatch.h"
#include "messages/genqueue.h"

using namespace zenkor;

namespace {

void* P(intptr_t i) { return reinterpret_cast<void*>(i); }

}  // namespace

TEST(GenQueue, NewQueueIsEmptyAndSized) {
    int32_t before[4], after[4];
    GetMallocStatistics(before);
    GenQueue* q = QCreate();
    GetMallocStatistics(after);
    EXPECT_EQ(after[0] - before[0],
              static_cast<int32_t>(16 + 33 * sizeof(void*) + WATCH_HEADER_SIZE));
    EXPECT_EQ(q->Capacity, 32);
    EXPECT_EQ(QEmpty(q), 1);
    EXPECT_EQ(QPop(q), nullptr);
    QFree(q);
    GetMallocStatistics(after);
    EXPECT_EQ(after[0], before[0]);
}

TEST(GenQueue, FortyPushesThenFortyPops) {
    GenQueue* q = QCreate();
    for (intptr_t i = 1; i <= 40; ++i) q = QPush(q, P(i));
    EXPECT_EQ(q->Capacity, 64);
    EXPECT_EQ(q->Count, 40);
    for (intptr_t i = 1; i <= 40; ++i) EXPECT_EQ(QPop(q), P(i));
    EXPECT_EQ(QEmpty(q), 1);
    QFree(q);
}

// Pushes and pops around the wrap, with growth while wrapped, against a model FIFO. The second
// run empties the ring exactly at its end, so the read index stands at the old capacity when
// the refilled ring grows (it must continue at slot 0, not at the first new slot).
TEST(GenQueue, OrderHoldsAcrossWrapAndGrowth) {
    struct Step {
        int pushes, pops;
    };
    const std::vector<std::vector<Step>> runs = {
        {{32, 5}, {10, 0}, {0, 20}, {30, 3}, {40, 60}, {5, 2}, {0, 100}},
        {{32, 32}, {32, 0}, {0, 40}},
        {{32, 32}, {33, 1}, {0, 40}},
    };
    for (size_t r = 0; r < runs.size(); ++r) {
        GenQueue* q = QCreate();
        std::deque<void*> model;
        intptr_t next = 1;
        for (const Step& s : runs[r]) {
            for (int i = 0; i < s.pushes; ++i) {
                q = QPush(q, P(next));
                model.push_back(P(next++));
            }
            for (int i = 0; i < s.pops; ++i) {
                void* expected = model.empty() ? nullptr : model.front();
                if (!model.empty()) model.pop_front();
                ASSERT_EQ(QPop(q), expected) << "run " << r << ", value " << next;
            }
            ASSERT_EQ(q->Count, static_cast<int32_t>(model.size())) << "run " << r;
        }
        EXPECT_EQ(QEmpty(q), 1);
        QFree(q);
    }
}

// A null pointer is queued like any other and counted by QEmpty.
TEST(GenQueue, NullIsAnEntry) {
    GenQueue* q = QCreate();
    q = QPush(q, nullptr);
    q = QPush(q, P(7));
    EXPECT_EQ(QEmpty(q), 0);
    EXPECT_EQ(QPop(q), nullptr);
    EXPECT_EQ(QPop(q), P(7));
    EXPECT_EQ(QEmpty(q), 1);
    QFree(q);
}
