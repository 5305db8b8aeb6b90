// The memory watch: every heap block of the system is taken and given back here, so the bytes
// in use and their peak are always known ("status" prints them). A block carries an 8-byte
// header in front of the address handed out; its first 4 bytes hold the gross size (request
// + 8), and the counts are gross sizes. The peak is the largest count there ever was, so it
// follows a resize that grows a block as it follows an allocation. Running out of memory ends
// the process with a fatal line, so no caller tests for a failed allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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
// the chunks are counted by the watch. Every block of a chunk is in use, on the free list, or
// not carved yet. Taking and giving touch only the free list; once the blocks given back since
// the last look (less those taken again) outnumber two chunks' worth, four times the chunks
// and the free list of then, a pass counts the free blocks of each chunk and gives the chunks
// none of whose blocks is in use back to the system, the newest one (where the next blocks are
// carved) excepted. PoolRelease runs the pass at once, the newest chunk included. Under
// AddressSanitizer every block is a heap block of its own, so that a use after free is still
// caught.
struct PoolChunk {
    char* Start;                // its first block
    std::size_t Free;           // the pass's count of its blocks on the free list
    void* FirstFree = nullptr;  // and those blocks, linked as on the free list, while it runs
    void* LastFree = nullptr;
};
struct WatchPool {
    std::size_t BlockSize;        // bytes a block, a multiple of 8 from 8 up
    void* FreeBlocks = nullptr;   // blocks given back, each holding the next one's address
    char* Carve = nullptr;        // the unused rest of the newest chunk
    std::size_t CarveLeft = 0;    // its bytes
    PoolChunk* Chunks = nullptr;  // every chunk of the pool, by address once a pass sorted them
    std::size_t NChunks = 0;
    std::size_t ChunkRoom = 0;    // entries Chunks has room for
    bool ChunksSorted = true;     // false once a chunk lies below the one added before it
    std::size_t TrimBelow = 0;    // a give that leaves fewer blocks in use runs a pass; 0 never
    std::size_t Headroom = 1;     // the blocks in use less TrimBelow, plus one: a give that
                                  // brings it to 0 runs the pass, with no test of its own
};
// Blocks taken and not given back (0 where every block is a heap block of its own).
inline std::size_t PoolInUse(const WatchPool& pool) { return pool.Headroom + pool.TrimBelow - 1; }
void* PoolTake(WatchPool& pool);
void PoolGive(WatchPool& pool, void* block);  // a null block is ignored
void PoolRelease(WatchPool& pool);            // frees every chunk none of whose blocks is in use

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

// A growing array of trivially copyable entries, counted and grown as a WatchVector is (to
// twice its length, from one entry), so that the memory figures are the same. A caller that
// has seen room (not Full) appends with PushWithRoom, which has no growth in it: a function
// that only appends so needs no frame for a call.
template <class T>
class WatchList {
public:
    WatchList() = default;
    WatchList(const WatchList&) = delete;
    WatchList& operator=(const WatchList&) = delete;
    ~WatchList() { WatchFree(Entries); }

    T* begin() { return Entries; }
    T* end() { return Entries + Length; }
    const T* begin() const { return Entries; }
    const T* end() const { return Entries + Length; }
    const T* data() const { return Entries; }
    std::size_t size() const { return Length; }
    bool empty() const { return Length == 0; }
    bool Full() const { return Length == Room; }

    void push_back(T entry) {
        if (Length == Room) Grow();
        Entries[Length++] = entry;
    }
    void PushWithRoom(T entry) { Entries[Length++] = entry; }
    void clear() { Length = 0; }  // the room stays
    void Release() {
        WatchFree(Entries);
        Entries = nullptr;
        Length = Room = 0;
    }

private:
    [[gnu::noinline]] void Grow() {
        const std::size_t room = Length + (Length > 0 ? Length : 1);
        T* grown = static_cast<T*>(WatchMalloc(room * sizeof(T)));
        if (Length > 0) std::memcpy(grown, Entries, Length * sizeof(T));
        WatchFree(Entries);
        Entries = grown;
        Room = room;
    }
    T* Entries = nullptr;
    std::size_t Length = 0;
    std::size_t Room = 0;
};
using WatchString = std::basic_string<char, std::char_traits<char>, WatchAllocator<char>>;
template <class K, class V, class Less = std::less<K>>
using WatchMap = std::map<K, V, Less, WatchAllocator<std::pair<const K, V>>>;
template <class K, class Less = std::less<K>>
using WatchSet = std::set<K, Less, WatchAllocator<K>>;

}  // namespace zenkor
