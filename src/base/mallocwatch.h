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
void GetMallocStatistics(int32_t statistics[4]);     // [0] now, [1] peak, [2], [3] always 0
void MallocInit();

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
