// The variable index of formula checking: a small chained hash table made for one call of the
// linear reduction. It maps a variable's identity (its address as an unsigned machine word,
// never 0) to the term position of its first occurrence (always at least 1). A bucket with key
// 0 is empty; further keys of the same bucket hang off it as overflow entries.
#pragma once

#include <cstdint>

namespace zenkor {

constexpr int VAR_INDEX_BUCKETS = 5;  // buckets of the index; the bucket of a key is key % 5

struct HashEntry {
    uintptr_t Key;    // the variable's identity; 0 marks an empty bucket
    int32_t Value;    // the term position stored with the key
    HashEntry* Next;  // overflow entries of the same bucket
};

// Insert-or-find: creates the table (`size` empty buckets) on the first call. When the key is
// already stored, returns its value and stores nothing; otherwise stores (key, value) and
// returns 0.
int hash(HashEntry** table, int size, uintptr_t key, int value);

// Releases the overflow entries of every bucket, then the bucket array; null is ignored.
void FreeHashfield(HashEntry* table, int size);

}  // namespace zenkor
