// The memory watch: every heap block of the system is taken and given back here, so the bytes
// in use and their peak are always known ("status" prints them). A block carries an 8-byte
// header in front of the address handed out; its first 4 bytes hold the gross size (request
// + 8), and the counts are gross sizes. Running out of memory ends the process with a fatal
// line, so no caller tests for a failed allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace zenkor {

constexpr std::size_t WATCH_HEADER_SIZE = 8;

void* WatchMalloc(std::size_t size);
void* WatchRealloc(void* block, std::size_t size);  // a null block behaves as WatchMalloc
void WatchFree(void* block);                        // a null block is ignored
void GetMallocStatistics(int32_t statistics[4]);     // [0] now, [1] peak (held at INT32_MAX), [2], [3] 0
void GetMallocBytes(int64_t* now, int64_t* peak);   // the same in full
void MallocInit();

// A pool of equal blocks for the many small records of a model (terms, variables, formulas):
// blocks are carved from watched chunks of about 64 KiB without a header of their own, and a
// block given back waits on a free list for the next request, so a record costs its size and
// the chunks are counted by the watch. The chunks stay with the pool until PoolRelease finds
// none of its blocks in use. Under AddressSanitizer every block is a heap block of its own, so
// that a use after free is still caught.
struct WatchPool {
    std::size_t BlockSize;       // bytes a block, a multiple of 8 from 8 up
    void* FreeBlocks = nullptr;  // blocks given back, each holding the next one's address
    char* Carve = nullptr;       // the unused rest of the newest chunk
    std::size_t CarveLeft = 0;   // its bytes
    void* Chunks = nullptr;      // the chunks, each holding the previous one's address first
    std::size_t InUse = 0;       // blocks taken and not given back
};
void* PoolTake(WatchPool& pool);
void PoolGive(WatchPool& pool, void* block);  // a null block is ignored
void PoolRelease(WatchPool& pool);            // frees the chunks when no block is in use

// Allocator for the standard containers, so that they are counted too.
template <class T>
struct WatchAllocator {
    using value_type = T;
    WatchAllocator() noexcept = default;
    template <class U>
    WatchAllocator(const WatchAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(WatchMalloc(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { WatchFree(p); }
    template <class U>
    bool operator==(const WatchAllocator<U>&) const noexcept { return true; }
};

template <class T>
using WatchVector = std::vector<T, WatchAllocator<T>>;
using WatchString = std::basic_string<char, std::char_traits<char>, WatchAllocator<char>>;
template <class K, class V, class Less = std::less<K>>
using WatchMap = std::map<K, V, Less, WatchAllocator<std::pair<const K, V>>>;
template <class K, class Less = std::less<K>>
using WatchSet = std::set<K, Less, WatchAllocator<K>>;

}  // namespace zenkor
