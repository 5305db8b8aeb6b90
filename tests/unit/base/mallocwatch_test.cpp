// The memory watch counts gross sizes (request + 8-byte header), raises the peak only on
// allocation, and ends the process with the fatal line when memory cannot be had.
#include "base/mallocwatch.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

#include "base/exit.h"

namespace zenkor {
namespace {

struct Counts {
    int32_t Now, Peak;
};

Counts Read() {
    int32_t statistics[4];
    GetMallocStatistics(statistics);
    EXPECT_EQ(statistics[2], 0);
    EXPECT_EQ(statistics[3], 0);
    return {statistics[0], statistics[1]};
}

constexpr std::size_t HUGE_REQUEST = std::size_t{5} << 30;  // beyond the 32-bit size header

TEST(MallocWatch, ZeroBytesGiveAUsableBlockCountedAsItsHeader) {
    Counts before = Read();
    void* block = WatchMalloc(0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Read().Now - before.Now, 8);
    WatchFree(block);
    EXPECT_EQ(Read().Now, before.Now);
}

// The counts follow gross sizes through a resize; the peak is raised by allocation only.
TEST(MallocWatch, ReallocChangesTheCountByTheDifferenceAndLeavesThePeak) {
    Counts before = Read();
    ASSERT_EQ(before.Now, before.Peak) << "a fresh process has released nothing yet";
    char* block = static_cast<char*>(WatchMalloc(100));
    std::memset(block, 'z', 100);
    EXPECT_EQ(Read().Now - before.Now, 108);
    EXPECT_EQ(Read().Peak - before.Peak, 108);
    block = static_cast<char*>(WatchRealloc(block, 300));
    EXPECT_EQ(block[99], 'z') << "the contents survive the resize";
    EXPECT_EQ(Read().Now - before.Now, 308);
    EXPECT_EQ(Read().Peak - before.Peak, 108);
    WatchFree(block);
    EXPECT_EQ(Read().Now, before.Now);
    EXPECT_EQ(Read().Peak - before.Peak, 108);
}

TEST(MallocWatch, NullBlocksActAsAllocationAndAreIgnoredOnFree) {
    Counts before = Read();
    void* block = WatchRealloc(nullptr, 40);
    EXPECT_EQ(Read().Now - before.Now, 48);
    EXPECT_EQ(Read().Peak - before.Peak, 48);
    WatchFree(nullptr);
    EXPECT_EQ(Read().Now - before.Now, 48);
    WatchFree(block);
    EXPECT_EQ(Read().Now, before.Now);
}

TEST(MallocWatch, ContainersWithTheWatchAllocatorAreCounted) {
    Counts before = Read();
    {
        WatchVector<int32_t> numbers;
        numbers.reserve(10);
        EXPECT_EQ(Read().Now - before.Now, 48);
        WatchString text(100, 'x');
        EXPECT_GE(Read().Now - before.Now, 48 + 101 + 8);
    }
    EXPECT_EQ(Read().Now, before.Now);
}

// Pool blocks are distinct and writable, a block given back serves the next request, and the
// chunks go back to the heap only once no block is in use.
TEST(MallocWatch, PoolBlocksAreReusedAndReleasedWhenNoneIsInUse) {
    WatchPool pool{24};
    const Counts before = Read();
    void* blocks[5000];
    for (int i = 0; i < 5000; i++) {
        blocks[i] = PoolTake(pool);
        std::memset(blocks[i], i & 0xFF, 24);
    }
    for (int i = 0; i < 5000; i++) EXPECT_EQ(static_cast<unsigned char*>(blocks[i])[23], i & 0xFF);
    EXPECT_GE(Read().Now - before.Now, 5000 * 24);
    EXPECT_LE(Read().Now - before.Now, 5000 * 32 + (1 << 16));
    const int32_t full = Read().Now;
    PoolGive(pool, blocks[7]);
    PoolGive(pool, nullptr);
    void* again = PoolTake(pool);
    EXPECT_EQ(Read().Now, full);
    for (int i = 0; i < 5000; i++) PoolGive(pool, i == 7 ? again : blocks[i]);
    PoolRelease(pool);
    EXPECT_EQ(Read().Now, before.Now);
    void* one = PoolTake(pool);
    PoolRelease(pool);  // a block in use: the chunks stay
    EXPECT_GT(Read().Now, before.Now);
    PoolGive(pool, one);
    PoolRelease(pool);
    EXPECT_EQ(Read().Now, before.Now);
}

// More than 2 GiB in use (two blocks that are never touched, so no page is taken): the full
// counts go on, and the record's 32-bit fields are held at INT32_MAX instead of going negative.
TEST(MallocWatch, CountsBeyondTwoGibibytesStayWhole) {
    int64_t now = 0, peak = 0;
    GetMallocBytes(&now, &peak);
    const int64_t start = now;
    constexpr std::size_t BLOCK = std::size_t{1100} << 20;
    void* a = WatchMalloc(BLOCK);
    void* b = WatchMalloc(BLOCK);
    GetMallocBytes(&now, &peak);
    EXPECT_EQ(now - start, 2 * static_cast<int64_t>(BLOCK + 8));
    EXPECT_GE(peak, now);
    EXPECT_EQ(Read().Now, INT32_MAX);
    EXPECT_EQ(Read().Peak, INT32_MAX);
    WatchFree(a);
    WatchFree(b);
    GetMallocBytes(&now, &peak);
    EXPECT_EQ(now, start);
}

TEST(MallocWatchDeathTest, FailedAllocationPrintsTheSizesAndTheFatalLine) {
    EXPECT_DEATH(WatchMalloc(HUGE_REQUEST),
                 "^pid 0: -?[0-9]+\\([0-9]+/[0-9]+\\) bytes\n"
                 "FATAL: Out of memory \\(0\\) failed in line [0-9]+ of file mallocwatch\n");
}

TEST(MallocWatchDeathTest, FailedResizePrintsOnlyTheFatalLine) {
    void* block = WatchMalloc(16);
    EXPECT_DEATH(WatchRealloc(block, HUGE_REQUEST),
                 "^FATAL: Out of memory \\(0\\) failed in line [0-9]+ of file mallocwatch\n");
    WatchFree(block);
}

}  // namespace
}  // namespace zenkor
