// The formula number index: entries across pages, a taken number, pages freed with their last
// entry (the heap comes back to where it was), and numbers out of range.
#include <gtest/gtest.h>

#include "base/mallocwatch.h"
#include "store/formula_record.h"
#include "store/numberindex.h"

using namespace zenkor;

namespace {

int32_t HeapNow() {
    int32_t statistics[4];
    GetMallocStatistics(statistics);
    return statistics[0];
}

}  // namespace

TEST(NumberIndex, EntriesLiveIndependentlyAcrossPages) {
    NumberIndex index;
    Formula a{}, b{}, c{};
    const int32_t far = 5 * NUMBER_PAGE_SLOTS + 7;
    EXPECT_EQ(IndexedFormula(index, 1), nullptr);
    EXPECT_EQ(UnindexFormula(index, 1), 0);
    EXPECT_EQ(IndexFormula(index, 1, &a), 1);
    EXPECT_EQ(IndexFormula(index, NUMBER_PAGE_SLOTS - 1, &b), 1);
    EXPECT_EQ(IndexFormula(index, far, &c), 1);
    EXPECT_EQ(IndexFormula(index, far, &a), 2);  // taken: the entry stays
    EXPECT_EQ(IndexedFormula(index, 1), &a);
    EXPECT_EQ(IndexedFormula(index, NUMBER_PAGE_SLOTS - 1), &b);
    EXPECT_EQ(IndexedFormula(index, far), &c);
    EXPECT_EQ(IndexedFormula(index, far + 1), nullptr);
    EXPECT_EQ(IndexedFormula(index, 100 * NUMBER_PAGE_SLOTS), nullptr);  // past the directory
    EXPECT_EQ(UnindexFormula(index, 1), 1);
    EXPECT_EQ(IndexedFormula(index, 1), nullptr);
    EXPECT_EQ(IndexedFormula(index, NUMBER_PAGE_SLOTS - 1), &b);  // same page, still there
    FreeNumberIndex(index);
    EXPECT_EQ(IndexedFormula(index, far), nullptr);
}

// A window of live numbers that moves on, as in a session that adds and deletes for ever: the
// pages behind it are freed, so the heap holds the directory and the window's pages only.
TEST(NumberIndex, PagesGoWithTheirLastEntry) {
    NumberIndex index;
    Formula f{};
    IndexFormula(index, 0, &f);
    IndexFormula(index, 40 * NUMBER_PAGE_SLOTS, &f);  // the directory at its final size
    UnindexFormula(index, 40 * NUMBER_PAGE_SLOTS);
    const int32_t start = HeapNow();
    for (int32_t n = 1; n < 40 * NUMBER_PAGE_SLOTS; n++) {
        ASSERT_EQ(IndexFormula(index, n, &f), 1);
        if (n > 60) {
            ASSERT_EQ(UnindexFormula(index, n - 60), 1);
        }
    }
    EXPECT_LE(HeapNow() - start, 2 * static_cast<int32_t>(sizeof(NumberIndex::Page)) + 64);
    FreeNumberIndex(index);
}

TEST(NumberIndex, NegativeNumbersAreRefused) {
    NumberIndex index;
    Formula f{};
    EXPECT_EQ(IndexFormula(index, -1, &f), 0);
    EXPECT_EQ(IndexedFormula(index, -1), nullptr);
    EXPECT_EQ(UnindexFormula(index, -1), 0);
    EXPECT_EQ(index.NPages, 0);
}
