// The memory watch counts gross sizes (request + 8-byte header), keeps the largest count as the
// peak, gives the empty chunks of its pools back, and ends the process with the fatal line
// when memory cannot be had.
#include "base/mallocwatch.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <vector>
#if defined(__linux__)
#include <unistd.h>
#endif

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

int64_t Bytes() {
    int64_t now = 0, peak = 0;
    GetMallocBytes(&now, &peak);
    return now;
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

// The counts follow gross sizes through a resize, and the peak with them: it is the largest
// count there ever was, so a block grown by a resize raises it (a peak below the current count
// was the fault), and a shrink leaves it.
TEST(MallocWatch, ReallocChangesTheCountByTheDifferenceAndTheGrowthRaisesThePeak) {
    Counts before = Read();
    ASSERT_EQ(before.Now, before.Peak) << "a fresh process has released nothing yet";
    struct Step {
        const char* What;
        std::size_t Size;  // the new size; 0 frees the block
        int32_t Now, Peak;  // the counts after the step, less those before
    };
    const Step steps[] = {
        {"allocate 100", 100, 108, 108}, {"grow to 300", 300, 308, 308},
        {"shrink to 50", 50, 58, 308},   {"grow to 200", 200, 208, 308},
        {"grow to 500", 500, 508, 508},  {"free", 0, 0, 508},
    };
    char* block = nullptr;
    for (const Step& step : steps) {
        if (step.Size == 0) {
            WatchFree(block);
        } else {
            const bool fresh = block == nullptr;
            block = static_cast<char*>(fresh ? WatchMalloc(step.Size) : WatchRealloc(block, step.Size));
            if (fresh) std::memset(block, 'z', step.Size);
            EXPECT_EQ(block[49], 'z') << step.What << ": the contents survive the resize";
        }
        EXPECT_EQ(Read().Now - before.Now, step.Now) << step.What;
        EXPECT_EQ(Read().Peak - before.Peak, step.Peak) << step.What;
    }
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

// A WatchList costs what a WatchVector with the same appends costs, at every length, and is
// full where the vector is; clear keeps its room, PushWithRoom fills it, Release gives it back.
TEST(MallocWatch, AWatchListGrowsAsAWatchVectorDoes) {
    const Counts before = Read();
    for (int n : {1, 2, 3, 5, 8, 100, 1000}) {
        WatchVector<void*> vector;
        WatchList<void*> list;
        for (int i = 0; i < n; i++) vector.push_back(&vector);
        const int32_t vector_bytes = Read().Now - before.Now;
        for (int i = 0; i < n; i++) list.push_back(&list);
        EXPECT_EQ(Read().Now - before.Now, 2 * vector_bytes) << n;
        EXPECT_EQ(list.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(list.Full(), vector.size() == vector.capacity()) << n;
    }
    EXPECT_EQ(Read().Now, before.Now);

    WatchList<int> list;
    list.push_back(1);
    list.push_back(2);
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(list.Full());
    list.PushWithRoom(3);
    list.PushWithRoom(4);
    EXPECT_TRUE(list.Full());
    EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{3, 4}));
    list.Release();
    EXPECT_EQ(Read().Now, before.Now);
    EXPECT_TRUE(list.Full());  // no room until the next push
}

// Pool blocks are distinct and writable, a block given back serves the next request, and
// PoolRelease gives back the chunks that hold no block in use, and only those.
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

constexpr std::size_t RECORD = 88;  // the size of a variable record

// The blocks of a pool and what each holds: its number, written into its first bytes.
struct Taken {
    std::vector<void*> Blocks;
    void Take(WatchPool& pool, std::size_t n) {
        for (std::size_t i = 0; i < n; i++) {
            void* block = PoolTake(pool);
            std::memset(block, 0x5A, RECORD);
            const std::size_t number = Blocks.size();
            std::memcpy(block, &number, sizeof number);
            Blocks.push_back(block);
        }
    }
    void Give(WatchPool& pool, std::size_t i) {
        PoolGive(pool, Blocks[i]);
        Blocks[i] = nullptr;
    }
    void ExpectIntact() const {
        for (std::size_t i = 0; i < Blocks.size(); i++) {
            if (Blocks[i] == nullptr) continue;
            std::size_t number;
            std::memcpy(&number, Blocks[i], sizeof number);
            ASSERT_EQ(number, i) << "a block in use was overwritten";
            ASSERT_EQ(static_cast<unsigned char*>(Blocks[i])[RECORD - 1], 0x5A);
        }
    }
};

// Chunks all of whose blocks were given back go back to the heap while the pool is in use,
// without PoolRelease: the count falls by what was given, short of at most a few chunks held
// back (the newest, and those freed since the last pass). Blocks in use are left as they were.
TEST(MallocWatch, PoolChunksGoBackOnceNoneOfTheirBlocksIsInUse) {
    WatchPool pool{RECORD};
    const int32_t before = Read().Now;
    Taken taken;
    taken.Take(pool, 40000);
    const int32_t full = Read().Now;
    EXPECT_GE(full - before, 40000 * static_cast<int32_t>(RECORD));
    for (std::size_t i = 0; i < 20000; i++) taken.Give(pool, i);
    EXPECT_LE(Read().Now, full - 20000 * static_cast<int32_t>(RECORD) + 4 * 65536);
    taken.ExpectIntact();
    for (std::size_t i = 20000; i < 40000; i++) taken.Give(pool, i);
    EXPECT_LE(Read().Now, before + 4 * 65536) << "everything was given back";
    PoolRelease(pool);
    EXPECT_EQ(Read().Now, before);
}

// A large pool's chunks come from the heap at first and from regions of huge pages later: the
// count holds every chunk as a watched block of its bytes wherever it lies, and the blocks of
// every chunk are usable and stay intact until given back.
TEST(MallocWatch, PoolChunksAreCountedAlikeWhereverTheyLie) {
    WatchPool pool{RECORD};
    const int64_t before = Bytes();
    Taken taken;
    taken.Take(pool, 1);
    if (pool.NChunks == 0) GTEST_SKIP() << "every block is a heap block of its own in this build";
    taken.Take(pool, 200000 - 1);  // some 270 chunks
    const std::size_t chunk = (65472 / RECORD) * RECORD + WATCH_HEADER_SIZE;
    const std::size_t table = pool.ChunkRoom * sizeof(PoolChunk) + WATCH_HEADER_SIZE;
    EXPECT_EQ(Bytes() - before, static_cast<int64_t>(pool.NChunks * chunk + table));
    taken.ExpectIntact();
    for (std::size_t i = 0; i < taken.Blocks.size(); i++) taken.Give(pool, i);
    PoolRelease(pool);
    EXPECT_EQ(Bytes(), before);
}

// Taking and giving back less than two chunks' worth, again and again, frees no chunk and
// takes none: the pool keeps what it needs for a swing instead of paying the heap each time.
TEST(MallocWatch, PoolSwingsKeepTheirChunks) {
    WatchPool pool{RECORD};
    Taken taken;
    taken.Take(pool, 3000);
    const int32_t held = Read().Now;
    for (std::size_t swing : {std::size_t{1}, std::size_t{100}, std::size_t{1400}}) {
        for (int round = 0; round < 200; round++) {
            for (std::size_t i = 3000 - swing; i < 3000; i++) taken.Give(pool, i);
            ASSERT_LE(Read().Now, held);
            taken.Blocks.resize(3000 - swing);
            taken.Take(pool, swing);
            ASSERT_EQ(Read().Now, held) << "a swing of " << swing << " blocks, round " << round;
        }
    }
    taken.ExpectIntact();
    for (std::size_t i = 0; i < 3000; i++) taken.Give(pool, i);
    PoolRelease(pool);
}

// Where the blocks of a carving pool lie after passes have freed chunks: every block in use and
// every free block in a chunk the pool still holds, none of them twice, and the chunks' blocks
// all accounted for (in use, free, or not carved yet). After PoolRelease no chunk is without a
// block in use, and blocks taken again come from the free list, each once, before a new chunk.
TEST(MallocWatch, PoolPassesKeepEveryBlockInAChunkItHolds) {
    WatchPool pool{RECORD};
    Taken taken;
    taken.Take(pool, 1);
    if (pool.NChunks == 0) GTEST_SKIP() << "every block is a heap block of its own in this build";
    const std::size_t chunk_bytes = pool.CarveLeft + RECORD;
    const std::size_t per_chunk = chunk_bytes / RECORD;
    taken.Take(pool, 30 * per_chunk);
    // Whole chunks' worth in runs, and single blocks scattered over the rest.
    for (std::size_t i = 0; i < taken.Blocks.size(); i++)
        if ((i / per_chunk) % 3 != 2 || i % 7 == 0) taken.Give(pool, i);

    auto check = [&](bool released) {
        std::set<uintptr_t> seen;
        std::vector<std::size_t> in_use(pool.NChunks, 0);
        auto chunk_of = [&](const void* block) -> std::size_t {
            const uintptr_t at = reinterpret_cast<uintptr_t>(block);
            for (std::size_t c = 0; c < pool.NChunks; c++) {
                const uintptr_t start = reinterpret_cast<uintptr_t>(pool.Chunks[c].Start);
                if (at >= start && at < start + chunk_bytes) {
                    EXPECT_EQ((at - start) % RECORD, 0u);
                    return c;
                }
            }
            ADD_FAILURE() << "a block outside the pool's chunks";
            return 0;
        };
        std::size_t live = 0, free_blocks = 0;
        for (void* block : taken.Blocks) {
            if (block == nullptr) continue;
            live++;
            in_use[chunk_of(block)]++;
            EXPECT_TRUE(seen.insert(reinterpret_cast<uintptr_t>(block)).second);
        }
        for (void* block = pool.FreeBlocks; block != nullptr; std::memcpy(&block, block, sizeof block)) {
            free_blocks++;
            chunk_of(block);
            EXPECT_TRUE(seen.insert(reinterpret_cast<uintptr_t>(block)).second) << "a block twice";
        }
        EXPECT_EQ(live, PoolInUse(pool));
        EXPECT_EQ(live + free_blocks + pool.CarveLeft / RECORD, pool.NChunks * per_chunk);
        if (released) {
            for (std::size_t c = 0; c < pool.NChunks; c++) EXPECT_GT(in_use[c], 0u) << "chunk " << c;
        }
    };
    check(false);
    EXPECT_LT(pool.NChunks, 20u) << "the runs given back were whole chunks";
    taken.ExpectIntact();
    PoolRelease(pool);
    check(true);

    const std::size_t chunks = pool.NChunks;
    const std::size_t free_blocks = pool.NChunks * per_chunk - PoolInUse(pool) - pool.CarveLeft / RECORD;
    taken.Take(pool, free_blocks);
    EXPECT_EQ(pool.NChunks, chunks) << "the free blocks are taken before a new chunk";
    check(false);
    taken.ExpectIntact();
    for (std::size_t i = 0; i < taken.Blocks.size(); i++)
        if (taken.Blocks[i] != nullptr) taken.Give(pool, i);
    PoolRelease(pool);
    EXPECT_EQ(pool.NChunks, 0u);
}

#if defined(__linux__)
long ResidentBytes() {
    long pages = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

// The chunks that go back leave the process: its resident size falls with the watched count
// (the C library alone would keep the freed space of the heap mapped for its next requests).
TEST(MallocWatch, PoolChunksGivenBackLeaveTheResidentSet) {
    WatchPool pool{RECORD};
    Taken taken;
    taken.Blocks.reserve(200000);
    taken.Take(pool, 1);
    if (pool.NChunks == 0) GTEST_SKIP() << "every block is a heap block of its own in this build";
    taken.Take(pool, 200000 - 1);
    const long full = ResidentBytes();
    ASSERT_GT(full, 0);
    for (std::size_t i = 0; i < taken.Blocks.size(); i++) taken.Give(pool, i);
    const long empty = ResidentBytes();
    EXPECT_GE(full - empty, 200000L * static_cast<long>(RECORD) * 3 / 4)
        << "resident " << full << " bytes with the blocks, " << empty << " without";
    PoolRelease(pool);
}
#endif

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
