// The name table: open addressing with double hashing over prime slot counts: a name's home
// slot comes from its key, the step of its probe sequence from a second hash of the name, so
// that names with equal keys part after the home slot. The slots point
// into a separate data array, so the slots can be rebuilt larger without moving a data entry:
// the data index handed out for a name (a variable's Quark) stays valid while the name is in
// the table. Freed data entries are reused last-freed first. The table owns neither the names
// nor the data it points to.
#pragma once

#include <cstdint>

namespace zenkor {

// Slot counts, each prime. The list goes on past 6,584,983 slots (about 4.6 million names at
// the largest load), each step the next prime above twice the last, so that the table grows
// with any model that memory holds; the last ones are beyond what a heap block can hold, and
// allocating them ends the program as memory running out does.
constexpr int NPRIMZAHL = 20;
constexpr int32_t Primzahl[NPRIMZAHL] = {
    13,       73,       211,       859,       3253,      12241,     51721,
    205759,   411527,   823117,    1646237,   6584983,   13169977,  26339969,
    52679969, 105359939, 210719881, 421439783, 842879579, 1685759167};
constexpr float HASH_MAX_LOAD = 0.7f;  // the slots grow before an add at this load

// hash_slot.status
constexpr int32_t SLOT_IN_USE = 0;
constexpr int32_t SLOT_EMPTY = 1;    // never used since the slot array was built
constexpr int32_t SLOT_DELETED = 2;

// data_entry.status
constexpr uint8_t DATA_FRESH = 1;       // fresh or just released
constexpr uint8_t DATA_IN_USE = 253;
constexpr uint8_t DATA_FREE_MORE = 254; // free, with a successor in the free list
constexpr uint8_t DATA_FREE_LAST = 255; // free, last in the free list
constexpr int32_t NO_FREE_INDEX = -5;   // free_list when the list is empty

struct hash_slot {
    int32_t key;
    int32_t data_index;
    int32_t status;
    uint32_t name_hash;  // second hash of the name: the probe step, and a filter before strcmp
    const char* name;    // copy of the data entry's name: a lookup compares the name without
                         // reading the data entry first, so the two loads overlap
};

struct data_entry {
    uint8_t status;
    union {
        const char* name;   // while in use
        int32_t next_free;  // while free: the next entry of the free list
    };
    void* data;
};

struct string_hash {
    int32_t size_index;    // index of hash_size in Primzahl
    int32_t data_size;     // entries allocated in datafield
    int32_t hash_size;     // slots in hashfield
    int32_t data_used;     // data entries ever handed out (the next fresh index)
    float load;            // entries / hash_size
    int32_t entries;       // names in the table
    int32_t free_list;     // most recently freed data index, NO_FREE_INDEX when none
    data_entry* datafield;
    hash_slot* hashfield;
};

// The key of a name: key = 2 * key + (signed char) c over the name, with 32-bit wrap-around,
// then its absolute value. The one sum without an absolute value (INT32_MIN) gives key 0.
int32_t string_to_key(const char* name);

// A table with Primzahl[size_index] slots and as many data entries (index clamped by
// ClampSizeIndex).
string_hash hash_new(int32_t size_index);
// The size index clamped to 0 .. NPRIMZAHL - 1.
int32_t ClampSizeIndex(int32_t size_index);

// Adds (name, data); returns the data index, or -1 when the name is present or no slot is free
// (the table is full at the last prime). The name pointer must stay valid while it is present.
int32_t hash_add(string_hash* table, const char* name, void* data);

// The slot position of the name, or -1.
int32_t hash_search_string(const string_hash* table, const char* name);

// The data of the name, or null when it is absent.
void* hash_get_data_by_string(const string_hash* table, const char* name);

// The data of entry `index`; null for an index out of range or an entry not in use.
void* hash_get_data_by_index(const string_hash* table, int32_t index);

// Removes the name and returns its data; an absent name changes nothing and returns null.
void* hash_delete(string_hash* table, const char* name);

// Releases both arrays of the table and leaves it empty (all fields 0).
void hash_free(string_hash* table);

}  // namespace zenkor
