// The memory watch: counts the gross size of every block in use and its peak, and carves the
// pools' blocks from chunks that go back to the system once none of their blocks is in use.
#include "base/session.h"
#include "base/mallocwatch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "base/exit.h"


namespace zenkor {
namespace {


uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }
// An address rounded to a multiple of `unit`, a power of two (used where Linux drops or
// advises pages).
[[maybe_unused]] uintptr_t AlignUp(uintptr_t at, uintptr_t unit) { return (at + unit - 1) & ~(unit - 1); }
[[maybe_unused]] uintptr_t AlignDown(uintptr_t at, uintptr_t unit) { return at & ~(unit - 1); }

[[maybe_unused]] constexpr uintptr_t HUGE_PAGE_BYTES = uintptr_t{2} << 20;

// A block of many megabytes (a log or a table of a large model) asks for transparent huge
// pages over the 2 MiB-aligned part of it, for the reason the pools' regions do (below).
constexpr std::size_t HUGE_ADVICE_BYTES = std::size_t{4} << 20;

void AdviseHugePages([[maybe_unused]] const void* raw, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t first = AlignUp(Address(raw), HUGE_PAGE_BYTES);
    const uintptr_t end = AlignDown(Address(raw) + bytes, HUGE_PAGE_BYTES);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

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

// Counts a block taken (add), which may raise the peak, or given back. The counts are 64-bit:
// a model of millions of variables holds more than 2 GiB, which 32-bit counts would show as a
// negative number.
void AddToCount(uint32_t gross, bool add) {
    if (add) {
        Base->BytesNow += gross;
        if (Base->BytesNow > Base->BytesPeak) Base->BytesPeak = Base->BytesNow;
    } else {
        Base->BytesNow -= gross;
    }
}

// Caps instead of wrapping: 3 GiB (3221225472) is reported as 2147483647.
int32_t Clamped(uint64_t bytes) {
    return bytes > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(bytes);
}

}  // namespace

void* WatchMalloc(std::size_t size) {
    std::size_t gross = size + WATCH_HEADER_SIZE;
    void* raw = TooLarge(size) ? nullptr : std::malloc(gross);
    if (raw == nullptr) {
        std::fprintf(Base->Err, "pid %d: %d(%llu/%llu) bytes\n", pid, static_cast<int>(gross),
                     static_cast<unsigned long long>(Base->BytesNow),
                     static_cast<unsigned long long>(Base->BytesPeak));
        std::fflush(Base->Out);
        OutOfMemory(__LINE__, "mallocwatch");
    }
    AddToCount(static_cast<uint32_t>(gross), true);
    if (gross >= HUGE_ADVICE_BYTES) AdviseHugePages(raw, gross);
    return Stamp(raw, gross);
}

void* WatchRealloc(void* block, std::size_t size) {
    if (block == nullptr) return WatchMalloc(size);
    uint32_t old_gross = GrossSize(block);
    std::size_t gross = size + WATCH_HEADER_SIZE;
    void* raw = TooLarge(size) ? nullptr
                               : std::realloc(static_cast<char*>(block) - WATCH_HEADER_SIZE, gross);
    if (raw == nullptr) {
        std::fflush(Base->Out);
        OutOfMemory(__LINE__, "mallocwatch");
    }
    AddToCount(old_gross, false);
    AddToCount(static_cast<uint32_t>(gross), true);
    if (gross >= HUGE_ADVICE_BYTES && gross > old_gross) AdviseHugePages(raw, gross);
    return Stamp(raw, gross);
}

void WatchFree(void* block) {
    if (block == nullptr) return;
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

#ifndef ZENKOR_POOL_BLOCKS_ON_HEAP
namespace {

// A chunk with the watch's header and the C library's stays below 64 KiB.
constexpr std::size_t CHUNK_BYTES = (1 << 16) - 64;

std::size_t BlocksPerChunk(const WatchPool& pool) {
    return CHUNK_BYTES / pool.BlockSize > 0 ? CHUNK_BYTES / pool.BlockSize : 1;
}

void* NextFree(const void* block) {
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

void SetNextFree(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

// The next pass is due once the blocks given back, less those taken again, outnumber two
// chunks' worth, four times the chunks, and the free list of now: a pass costs about the free
// list and the chunks, so it is paid for by the gives before it, and a pool that only churns
// through its free list never runs one.
void ScheduleTrim(WatchPool& pool, std::size_t free_blocks) {
    const std::size_t in_use = PoolInUse(pool);
    const std::size_t gap = std::max({2 * BlocksPerChunk(pool), 4 * pool.NChunks, free_blocks});
    pool.TrimBelow = in_use > gap ? in_use - gap : 0;
    pool.Headroom = in_use - pool.TrimBelow + 1;
}

// A large model's records fill hundreds of megabytes, which 4 KiB pages map with more entries
// than the address translation caches hold, so that a propagation over them waits on the page
// tables for most records. The chunks of a model past its first 2 MiB of them therefore come
// from regions of transparent huge pages, a chunk a slot; the memory watch counts such a chunk
// as it counts one from the heap. A region stays mapped while its solver lives (a given back
// slot's pages are dropped, as a freed chunk's are); where no region can be had, chunks come
// from the heap.
#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr std::size_t SLOT_BYTES = std::size_t{1} << 16;  // at least CHUNK_BYTES
constexpr std::size_t REGION_BYTES = std::size_t{32} << 20;
constexpr std::size_t HEAP_CHUNKS = 32;  // chunks in use that stay on the heap

// A region aligned to the huge page size, with the advice given; null when none is had.
char* MapRegion() {
    const std::size_t mapped = REGION_BYTES + HUGE_PAGE_BYTES;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = AlignUp(Address(raw), HUGE_PAGE_BYTES);
    const uintptr_t end = start + REGION_BYTES;
    if (start > Address(raw)) munmap(raw, start - Address(raw));
    const uintptr_t mapped_end = Address(raw) + mapped;
    if (mapped_end > end) munmap(reinterpret_cast<void*>(end), mapped_end - end);
    char* region = reinterpret_cast<char*>(start);
    madvise(region, REGION_BYTES, MADV_HUGEPAGE);
    return region;
}

char* NextRegion(const char* region) {
    char* next;
    std::memcpy(&next, region, sizeof next);
    return next;
}

bool InRegion(const char* start) {
    for (const char* region = Base->Arenas.Regions; region != nullptr; region = NextRegion(region))
        if (Address(start) - Address(region) < REGION_BYTES) return true;
    return false;
}

// A slot for a chunk, null when no region can be had.
char* TakeSlot() {
    ChunkArenas& arenas = Base->Arenas;
    if (arenas.FreeSlots != nullptr) {
        void* slot = arenas.FreeSlots;
        arenas.FreeSlots = NextFree(slot);
        return static_cast<char*>(slot);
    }
    if (arenas.CarveLeft == 0) {
        char* region = MapRegion();
        if (region == nullptr) return nullptr;
        std::memcpy(region, &arenas.Regions, sizeof arenas.Regions);  // the first slot links
        arenas.Regions = region;
        arenas.Carve = region + SLOT_BYTES;
        arenas.CarveLeft = REGION_BYTES - SLOT_BYTES;
    }
    char* slot = arenas.Carve;
    arenas.Carve += SLOT_BYTES;
    arenas.CarveLeft -= SLOT_BYTES;
    return slot;
}
#endif

// The memory of a chunk of `bytes`, counted as a watched block of that size.
char* TakeChunk(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (Base->Arenas.HeapChunks >= HEAP_CHUNKS) {
        if (char* slot = TakeSlot()) {
            AddToCount(static_cast<uint32_t>(bytes + WATCH_HEADER_SIZE), true);
            return slot;
        }
    }
    Base->Arenas.HeapChunks += 1;
#endif
    return static_cast<char*>(WatchMalloc(bytes));
}

// Gives a chunk back to the system. The C library keeps a freed block of this size in its
// heap, where its pages would stay resident until the space is handed out again, so the whole
// pages inside the chunk are dropped first; so are a slot's.
void FreeChunk(char* start, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__)
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = AlignUp(Address(start), page);
    const uintptr_t last = AlignDown(Address(start) + bytes, page);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
#endif
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (InRegion(start)) {
        AddToCount(static_cast<uint32_t>(bytes + WATCH_HEADER_SIZE), false);
        SetNextFree(start, Base->Arenas.FreeSlots);
        Base->Arenas.FreeSlots = start;
        return;
    }
    Base->Arenas.HeapChunks -= 1;
#endif
    WatchFree(start);
}

// A new chunk becomes the carve. It is taken only when the free list is empty.
void AddChunk(WatchPool& pool) {
    const std::size_t bytes = BlocksPerChunk(pool) * pool.BlockSize;
    if (pool.NChunks == pool.ChunkRoom) {
        pool.ChunkRoom = pool.ChunkRoom == 0 ? 4 : 2 * pool.ChunkRoom;
        pool.Chunks = static_cast<PoolChunk*>(
            WatchRealloc(pool.Chunks, pool.ChunkRoom * sizeof(PoolChunk)));
    }
    char* chunk = TakeChunk(bytes);
    if (pool.NChunks > 0 && Address(chunk) < Address(pool.Chunks[pool.NChunks - 1].Start))
        pool.ChunksSorted = false;
    pool.Chunks[pool.NChunks++] = {chunk, 0};
    pool.Carve = chunk;
    pool.CarveLeft = bytes;
    ScheduleTrim(pool, 0);
}

// The chunk that holds the block, the chunks sorted by address. Blocks given back one after
// the other mostly share a chunk, so the one found last (`hint`) is tried first.
PoolChunk& ChunkOf(WatchPool& pool, const void* block, std::size_t chunk_bytes, std::size_t& hint) {
    const uintptr_t at = Address(block);
    const PoolChunk* chunks = pool.Chunks;
    if (hint < pool.NChunks && at - Address(chunks[hint].Start) < chunk_bytes) return pool.Chunks[hint];
    std::size_t low = 0, high = pool.NChunks;  // the first chunk that starts behind the block
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (Address(chunks[middle].Start) <= at)
            low = middle + 1;
        else
            high = middle;
    }
    hint = low - 1;
    return pool.Chunks[hint];
}

// The pass: sorts the free blocks by chunk in one walk over the free list and frees the chunks
// none of whose blocks is in use, the newest (the carve's) only when `newest_too`. The free
// list is then made of the blocks of the chunks that stay, chunk after chunk by address, so
// that the next records taken lie next to each other again.
void TrimPool(WatchPool& pool, bool newest_too) {
    if (pool.NChunks == 0) return;
    const std::size_t per_chunk = BlocksPerChunk(pool);
    const std::size_t chunk_bytes = per_chunk * pool.BlockSize;
    // The carve ends where the newest chunk does; its blocks from the carve on were never taken.
    const char* newest = pool.Carve != nullptr ? pool.Carve + pool.CarveLeft - chunk_bytes : nullptr;
    if (!pool.ChunksSorted) {
        std::sort(pool.Chunks, pool.Chunks + pool.NChunks, [](const PoolChunk& a, const PoolChunk& b) {
            return Address(a.Start) < Address(b.Start);
        });
        pool.ChunksSorted = true;
    }
    for (std::size_t i = 0; i < pool.NChunks; i++) pool.Chunks[i] = {pool.Chunks[i].Start, 0};
    std::size_t hint = 0;
    for (void* block = pool.FreeBlocks; block != nullptr;) {
        void* next = NextFree(block);
        PoolChunk& chunk = ChunkOf(pool, block, chunk_bytes, hint);
        if (chunk.LastFree != nullptr)
            SetNextFree(chunk.LastFree, block);
        else
            chunk.FirstFree = block;
        chunk.LastFree = block;
        chunk.Free += 1;
        block = next;
    }

    void* last = nullptr;  // of the new free list
    pool.FreeBlocks = nullptr;
    std::size_t kept = 0, free_blocks = 0;
    for (std::size_t i = 0; i < pool.NChunks; i++) {
        const PoolChunk chunk = pool.Chunks[i];
        const bool is_newest = chunk.Start == newest;
        const std::size_t carved = is_newest ? per_chunk - pool.CarveLeft / pool.BlockSize : per_chunk;
        if (chunk.Free == carved && (newest_too || !is_newest)) {
            if (is_newest) {
                pool.Carve = nullptr;
                pool.CarveLeft = 0;
            }
            FreeChunk(chunk.Start, chunk_bytes);
            continue;
        }
        pool.Chunks[kept++] = {chunk.Start, chunk.Free};
        if (chunk.Free == 0) continue;
        if (last != nullptr)
            SetNextFree(last, chunk.FirstFree);
        else
            pool.FreeBlocks = chunk.FirstFree;
        last = chunk.LastFree;
        free_blocks += chunk.Free;
    }
    if (last != nullptr) SetNextFree(last, nullptr);
    pool.NChunks = kept;
    if (kept == 0) {
        WatchFree(pool.Chunks);
        pool.Chunks = nullptr;
        pool.ChunkRoom = 0;
    }
    ScheduleTrim(pool, free_blocks);
}

}  // namespace

ChunkArenas::~ChunkArenas() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    for (char* region = Regions; region != nullptr;) {
        char* next = NextRegion(region);
        munmap(region, REGION_BYTES);
        region = next;
    }
#endif
}
#else
ChunkArenas::~ChunkArenas() = default;
#endif

void* PoolTake(WatchPool& pool) {
#ifdef ZENKOR_POOL_BLOCKS_ON_HEAP
    return WatchMalloc(pool.BlockSize);
#else
    pool.Headroom += 1;
    if (pool.FreeBlocks != nullptr) {
        void* block = pool.FreeBlocks;
        pool.FreeBlocks = NextFree(block);
        return block;
    }
    if (pool.CarveLeft < pool.BlockSize) AddChunk(pool);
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
    SetNextFree(block, pool.FreeBlocks);
    pool.FreeBlocks = block;
    if (--pool.Headroom == 0) TrimPool(pool, false);
#endif
}

void PoolRelease(WatchPool& pool) {
#ifdef ZENKOR_POOL_BLOCKS_ON_HEAP
    (void)pool;
#else
    TrimPool(pool, true);
#endif
}

void GetMallocStatistics(int32_t statistics[4]) {
    statistics[0] = Clamped(Base->BytesNow);
    statistics[1] = Clamped(Base->BytesPeak);
    statistics[2] = 0;
    statistics[3] = 0;
}

void GetMallocBytes(int64_t* now, int64_t* peak) {
    *now = static_cast<int64_t>(Base->BytesNow);
    *peak = static_cast<int64_t>(Base->BytesPeak);
}

void MallocInit() {}

}  // namespace zenkor
