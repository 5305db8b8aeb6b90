// The variable index of formula checking: buckets in one array, overflow entries in chains.
#include "shell/hash.h"

#include <cstring>

#include "base/mallocwatch.h"

namespace zenkor {

// Since 0 means newly stored, a stored value must not be 0. For terms 2 x 3 x 7, position 1
// returns 0 and position 3 returns 1, so ReduceFormula merges 3 into 2.
int hash(HashEntry** table, int size, uintptr_t key, int value) {
    if (*table == nullptr) {
        *table = static_cast<HashEntry*>(WatchMalloc(sizeof(HashEntry) * size));
        // Zeroing also clears Next, which the chain walk and FreeHashfield rely on.
        memset(*table, 0, sizeof(HashEntry) * size);
    }
    HashEntry* entry = &(*table)[key % static_cast<uintptr_t>(size)];
    if (entry->Key == 0) {
        entry->Key = key;
        entry->Value = value;
        return 0;
    }
    // Stops on the chain's last entry, not past it, so the new one can be linked there.
    for (;;) {
        if (entry->Key == key) return entry->Value;
        if (entry->Next == nullptr) break;
        entry = entry->Next;
    }
    HashEntry* added = static_cast<HashEntry*>(WatchMalloc(sizeof(HashEntry)));
    added->Key = key;
    added->Value = value;
    added->Next = nullptr;
    entry->Next = added;
    return 0;
}

void FreeHashfield(HashEntry* table, int size) {
    if (table == nullptr) return;
    for (int i = 0; i < size; i++) {
        // Bucket heads lie inside the array, so only chained entries are released singly.
        HashEntry* entry = table[i].Next;
        while (entry != nullptr) {
            HashEntry* next = entry->Next;
            WatchFree(entry);
            entry = next;
        }
    }
    WatchFree(table);
}

}  // namespace zenkor
