// The formula number index: number -> formula. Slots come in pages of NUMBER_PAGE_SLOTS
// consecutive numbers; a page is made when a number in it is first stored and freed when its
// last entry goes, so the index takes 8 bytes a number where numbers are dense (a model read in
// one go) and follows the live formulas where they are sparse (a long session that adds and
// deletes). The directory of pages, grown to the largest page used, is its only other part.
#pragma once

#include <cstdint>

namespace zenkor {

struct Formula;

constexpr int32_t NUMBER_PAGE_SLOTS = 4096;

struct NumberIndex {
    struct Page {
        Formula* Slots[NUMBER_PAGE_SLOTS];
        int32_t Used;  // slots that hold a formula
    };
    Page** Pages = nullptr;  // watched array of NPages pointers, a null one for an unused page
    int32_t NPages = 0;
};

// Stores the formula under the number: 1 stored, 2 the number is taken (nothing stored), 0 a
// negative number (refused, nothing changed).
int IndexFormula(NumberIndex& index, int32_t number, Formula* formula);

// The formula of the number, or null.
inline Formula* IndexedFormula(const NumberIndex& index, int32_t number) {
    if (number < 0) return nullptr;
    const int32_t page = number / NUMBER_PAGE_SLOTS;
    if (page >= index.NPages || index.Pages[page] == nullptr) return nullptr;
    return index.Pages[page]->Slots[number % NUMBER_PAGE_SLOTS];
}

// Clears the number's entry, freeing its page when that was the last: 1 done, 0 there was none.
int UnindexFormula(NumberIndex& index, int32_t number);

// Frees every page and the directory; the index is empty afterwards.
void FreeNumberIndex(NumberIndex& index);

}  // namespace zenkor
