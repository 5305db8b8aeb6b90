// The memory watch: counts the gross size of every block in use and its peak.
#include "base/mallocwatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/exit.h"


namespace zenkor {
namespace {

uint64_t BytesNow = 0;   // gross bytes in use
uint64_t BytesPeak = 0;  // their largest value so far

// Works only on an address that Stamp returned: null or a block carved by PoolTake has no header
// in front of it.
uint32_t GrossSize(const void* block) {
    uint32_t gross;
    std::memcpy(&gross, static_cast<const char*>(block) - WATCH_HEADER_SIZE, sizeof gross);
    return gross;
}

// The narrowing to 32 bits loses nothing because callers refuse a TooLarge request first. A
// request of 100 bytes stores 108 and hands out raw + 8.
void* Stamp(void* raw, std::size_t gross) {
    uint32_t stored = static_cast<uint32_t>(gross);
    std::memcpy(raw, &stored, sizeof stored);
    std::memset(static_cast<char*>(raw) + 4, 0, 4);
    return static_cast<char*>(raw) + WATCH_HEADER_SIZE;
}

// Blocks beyond 4 GiB cannot be described by the 32-bit size header; they are treated as a
// failed allocation rather than a wrong count.
bool TooLarge(std::size_t size) { return size > UINT32_MAX - WATCH_HEADER_SIZE; }

// The counts are 64-bit: a model of millions of variables holds more than 2 GiB, which 32-bit
// counts would show as a negative number.
void AddToCount(uint32_t gross, bool add) {
    if (add)
        BytesNow += gross;
    else
        BytesNow -= gross;
}

// Caps instead of wrapping: 3 GiB (3221225472) is reported as 2147483647.
int32_t Clamped(uint64_t bytes) {
    return bytes > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(bytes);
}

}  // namespace

void* WatchMalloc(std::size_t size) {
    // This sum can wrap for a huge request, which is why TooLarge tests size and not gross.
    std::size_t gross = size + WATCH_HEADER_SIZE;
    void* raw = TooLarge(size) ? nullptr : std::malloc(gross);
    if (raw == nullptr) {
        std::fprintf(stderr, "pid %d: %d(%llu/%llu) bytes\n", pid, static_cast<int>(gross),
                     static_cast<unsigned long long>(BytesNow),
                     static_cast<unsigned long long>(BytesPeak));
        // FatalAssertion aborts, which need not write out buffered output, so it is flushed here.
        std::fflush(stdout);
        FatalAssertion("Out of memory", "0", __LINE__, "mallocwatch");
    }
    AddToCount(static_cast<uint32_t>(gross), true);
    if (BytesNow > BytesPeak) BytesPeak = BytesNow;
    return Stamp(raw, gross);
}

void* WatchRealloc(void* block, std::size_t size) {
    if (block == nullptr) return WatchMalloc(size);
    // Read before realloc, which may release the old block along with its header.
    uint32_t old_gross = GrossSize(block);
    std::size_t gross = size + WATCH_HEADER_SIZE;
    void* raw = TooLarge(size) ? nullptr
                               : std::realloc(static_cast<char*>(block) - WATCH_HEADER_SIZE, gross);
    if (raw == nullptr) {
        std::fflush(stdout);
        FatalAssertion("Out of memory", "0", __LINE__, "mallocwatch");
    }
    AddToCount(old_gross, false);
    AddToCount(static_cast<uint32_t>(gross), true);
    return Stamp(raw, gross);
}

void WatchFree(void* block) {
    if (block == nullptr) return;
    // The header is part of the block, so the count must be taken before free.
    AddToCount(GrossSize(block), false);
    std::free(static_cast<char*>(block) - WATCH_HEADER_SIZE);
}

#if defined(__SANITIZE_ADDRESS__)
#define ZENKOR_POOL_BLOCKS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZENKOR_POOL_BLOCKS_ON_HEAP 1
#endif
#endif

// Prefers the block given back last, then the rest of the newest chunk, then a new chunk. The
// contents are not cleared, and a reused block still starts with its old link.
void* PoolTake(WatchPool& pool) {
#ifdef ZENKOR_POOL_BLOCKS_ON_HEAP
    return WatchMalloc(pool.BlockSize);
#else
    pool.InUse += 1;
    if (pool.FreeBlocks != nullptr) {
        void* block = pool.FreeBlocks;
        std::memcpy(&pool.FreeBlocks, block, sizeof(void*));
        return block;
    }
    if (pool.CarveLeft < pool.BlockSize) {
        constexpr std::size_t CHUNK_BYTES = (1 << 16) - 64;
        // With BlockSize 40, 65472 / 40 gives 1636 blocks, so CarveLeft starts at 65440 and runs
        // down to exactly 0. A block larger than 65472 bytes gets a chunk to itself.
        const std::size_t blocks = CHUNK_BYTES / pool.BlockSize > 0 ? CHUNK_BYTES / pool.BlockSize : 1;
        char* chunk = static_cast<char*>(WatchMalloc(sizeof(void*) + blocks * pool.BlockSize));
        std::memcpy(chunk, &pool.Chunks, sizeof(void*));
        pool.Chunks = chunk;
        pool.Carve = chunk + sizeof(void*);
        pool.CarveLeft = blocks * pool.BlockSize;
    }
    void* block = pool.Carve;
    pool.Carve += pool.BlockSize;
    pool.CarveLeft -= pool.BlockSize;
    return block;
#endif
}

void PoolGive(WatchPool& pool, void* block) {
    if (block == nullptr) return;
#ifdef ZENKOR_POOL_BLOCKS_ON_HEAP
    (void)pool;
    WatchFree(block);
#else
    // The link overwrites the first bytes of the block, so BlockSize must hold at least a pointer.
    // The block must come from this same pool.
    std::memcpy(block, &pool.FreeBlocks, sizeof(void*));
    pool.FreeBlocks = block;
    pool.InUse -= 1;
#endif
}

// One block still in use keeps every chunk. With heap blocks, Chunks stays null and there is
// nothing to free.
void PoolRelease(WatchPool& pool) {
    if (pool.InUse != 0) return;
    while (pool.Chunks != nullptr) {
        void* previous;
        // The link lies inside the chunk, so it is read before the chunk is freed.
        std::memcpy(&previous, pool.Chunks, sizeof(void*));
        WatchFree(pool.Chunks);
        pool.Chunks = previous;
    }
    // These pointed into the freed chunks. With CarveLeft at 0 the next PoolTake starts a new
    // chunk, so the pool can be used again.
    pool.FreeBlocks = nullptr;
    pool.Carve = nullptr;
    pool.CarveLeft = 0;
}

void GetMallocStatistics(int32_t statistics[4]) {
    statistics[0] = Clamped(BytesNow);
    statistics[1] = Clamped(BytesPeak);
    statistics[2] = 0;
    statistics[3] = 0;
}

void GetMallocBytes(int64_t* now, int64_t* peak) {
    *now = static_cast<int64_t>(BytesNow);
    *peak = static_cast<int64_t>(BytesPeak);
}

void MallocInit() {}

}  // namespace zenkor
