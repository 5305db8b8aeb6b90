// The formula number index. Invariant: Pages[p] is null or holds Used > 0 formulas, and a
// number n is stored in Pages[n / NUMBER_PAGE_SLOTS]->Slots[n % NUMBER_PAGE_SLOTS].
#include "store/numberindex.h"

#include <cstring>

#include "base/mallocwatch.h"

namespace zenkor {

int IndexFormula(NumberIndex& index, int32_t number, Formula* formula) {
    if (number < 0) return 0;
    const int32_t page = number / NUMBER_PAGE_SLOTS;
    if (page >= index.NPages) {
        // Doubling keeps regrowth rare: number 20480 lies in page 5, so an empty index grows 1, 2,
        // 4, 8 pointers.
        int32_t pages = index.NPages > 0 ? index.NPages : 1;
        while (pages <= page) pages *= 2;
        index.Pages = static_cast<NumberIndex::Page**>(
            WatchRealloc(index.Pages, sizeof(NumberIndex::Page*) * static_cast<size_t>(pages)));
        // Realloc leaves the added pointers unset; null is what marks a page as not yet made.
        std::memset(index.Pages + index.NPages, 0,
                    sizeof(NumberIndex::Page*) * static_cast<size_t>(pages - index.NPages));
        index.NPages = pages;
    }
    NumberIndex::Page*& slots = index.Pages[page];
    if (slots == nullptr) {
        slots = static_cast<NumberIndex::Page*>(WatchMalloc(sizeof(NumberIndex::Page)));
        std::memset(slots, 0, sizeof(NumberIndex::Page));
    }
    Formula*& slot = slots->Slots[number % NUMBER_PAGE_SLOTS];
    // A page made just above is all zero, so a taken slot means an older page, and no page stays
    // behind with Used 0.
    if (slot != nullptr) return 2;
    slot = formula;
    slots->Used += 1;
    return 1;
}

int UnindexFormula(NumberIndex& index, int32_t number) {
    // The lookup also turns away negative numbers and absent pages, so the indexing below stays in
    // bounds.
    if (IndexedFormula(index, number) == nullptr) return 0;
    NumberIndex::Page*& slots = index.Pages[number / NUMBER_PAGE_SLOTS];
    slots->Slots[number % NUMBER_PAGE_SLOTS] = nullptr;
    if (--slots->Used == 0) {
        WatchFree(slots);
        // The reference reaches the directory entry itself, so later lookups see null instead of
        // the freed page.
        slots = nullptr;
    }
    return 1;
}

void FreeNumberIndex(NumberIndex& index) {
    for (int32_t page = 0; page < index.NPages; page++) WatchFree(index.Pages[page]);
    WatchFree(index.Pages);
    index = NumberIndex{};
}

}  // namespace zenkor
