// The name table. Invariants: every slot in use points at a data entry in use whose name has
// the slot's key; a data entry's index never changes while its name is present; the free list
// threads the released entries, most recently released first.
#include "store/string.hash.h"

#include <cstring>

#include "base/mallocwatch.h"

namespace zenkor {

namespace {

// Second hash of a name (FNV-1a), for the step of the probe sequence. The key alone cannot
// serve: it doubles and adds, so names that differ only in digits share few keys ("p0.x" ..
// "p999.x" give 96 keys), and names with one key would share one probe sequence, making every
// lookup in such a group linear in its size. With a step of its own each name leaves the
// common home slot on its own sequence.
inline uint32_t name_hash(const char* name) {
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++)
        h = (h ^ *p) * 16777619u;
    return h;
}

// Step of the probe sequence in n slots: 1 <= s <= n - 2, so with n prime the sequence
// h, h - s, h - 2s, ... (mod n) visits every slot once.
inline int32_t probe_step(uint32_t hash2, int32_t n) {
    return static_cast<int32_t>(hash2 % static_cast<uint32_t>(n - 2)) + 1;
}

inline int32_t probe_next(int32_t position, int32_t step, int32_t n) {
    position -= step;
    return position < 0 ? position + n : position;
}

// Equal names have equal keys and hashes: comparing those first spares most string
// comparisons (names with one key are common, see name_hash).
inline bool slot_holds(const hash_slot& slot, int32_t key, uint32_t hash2, const char* name) {
    return slot.key == key && slot.name_hash == hash2 && strcmp(slot.name, name) == 0;
}

// The insertion slot for a name: the first slot not in use along its probe sequence; -1 when
// the name is present or no slot is free. A deleted slot is taken at once, but only after the
// rest of the sequence (up to an empty slot) shows that the name is not stored further on:
// otherwise a name placed behind a since deleted slot would be added a second time.
int32_t hash_search_free_idx(const string_hash* table, int32_t key, uint32_t hash2, const char* name) {
    const int32_t n = table->hash_size;
    int32_t h = key % n;
    const hash_slot* slots = table->hashfield;
    if (slots[h].status == SLOT_EMPTY) return h;
    int32_t free_slot = -1;
    if (slots[h].status == SLOT_DELETED)
        free_slot = h;
    else if (slot_holds(slots[h], key, hash2, name))
        return -1;
    const int32_t step = probe_step(hash2, n);
    for (int32_t j = 1; j < n; j++) {
        h = probe_next(h, step, n);
        if (slots[h].status == SLOT_EMPTY) return free_slot >= 0 ? free_slot : h;
        if (slots[h].status == SLOT_DELETED) {
            if (free_slot < 0) free_slot = h;
        } else if (slot_holds(slots[h], key, hash2, name)) {
            return -1;
        }
    }
    return free_slot;
}

// Rebuilds the slots at the next prime; data entries stay where they are. At the last prime
// the table stays as it is and fills up until hash_add reports it full.
void rehash(string_hash* table) {
    if (table->size_index + 1 >= NPRIMZAHL) return;
    const int32_t n = Primzahl[table->size_index + 1];
    hash_slot* slots = static_cast<hash_slot*>(WatchMalloc(sizeof(hash_slot) * n));
    for (int32_t i = 0; i < n; i++) slots[i] = hash_slot{0, 0, SLOT_EMPTY, 0, nullptr};
    for (int32_t i = 0; i < table->hash_size; i++) {
        const hash_slot& old = table->hashfield[i];
        if (old.status != SLOT_IN_USE) continue;
        int32_t h = old.key % n;
        if (slots[h].status != SLOT_EMPTY) {
            const int32_t step = probe_step(old.name_hash, n);
            do h = probe_next(h, step, n);
            while (slots[h].status != SLOT_EMPTY);
        }
        slots[h] = old;
    }
    WatchFree(table->hashfield);
    table->hashfield = slots;
    table->size_index += 1;
    table->hash_size = n;
    table->load = static_cast<float>(table->entries) / static_cast<float>(n);
}

// Doubles the data array; the new entries are fresh.
void new_Datafield(string_hash* table) {
    const int32_t old_size = table->data_size;
    const int32_t new_size = old_size * 2;
    table->datafield =
        static_cast<data_entry*>(WatchRealloc(table->datafield, sizeof(data_entry) * new_size));
    for (int32_t i = old_size; i < new_size; i++) {
        table->datafield[i].status = DATA_FRESH;
        table->datafield[i].name = nullptr;
        table->datafield[i].data = nullptr;
    }
    table->data_size = new_size;
}

void free_index(string_hash* table, int32_t index) {
    data_entry& entry = table->datafield[index];
    if (table->free_list == NO_FREE_INDEX) {
        entry.status = DATA_FREE_LAST;
        entry.next_free = 0;
    } else {
        entry.status = DATA_FREE_MORE;
        entry.next_free = table->free_list;
    }
    table->free_list = index;
}

int32_t get_free_index(string_hash* table) {
    const int32_t index = table->free_list;
    if (index == NO_FREE_INDEX) return NO_FREE_INDEX;
    data_entry& entry = table->datafield[index];
    table->free_list = entry.status == DATA_FREE_LAST ? NO_FREE_INDEX : entry.next_free;
    entry.status = DATA_FRESH;
    return index;
}

void insert_data(string_hash* table, int32_t index, const char* name, void* data) {
    data_entry& entry = table->datafield[index];
    entry.status = DATA_IN_USE;
    entry.name = name;
    entry.data = data;
}

}  // namespace

int32_t string_to_key(const char* name) {
    uint32_t sum = 0;  // unsigned arithmetic gives the two's-complement wrap-around
    for (const char* p = name; *p; p++)
        sum = 2 * sum + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    const int32_t key = static_cast<int32_t>(sum);
    if (key == INT32_MIN) return 0;  // its absolute value does not exist in 32 bits
    return key < 0 ? -key : key;
}

int32_t ClampSizeIndex(int32_t size_index) {
    return size_index < 0 ? 0 : size_index >= NPRIMZAHL ? NPRIMZAHL - 1 : size_index;
}

string_hash hash_new(int32_t size_index) {
    size_index = ClampSizeIndex(size_index);
    const int32_t n = Primzahl[size_index];
    string_hash table{};
    table.size_index = size_index;
    table.data_size = n;
    table.hash_size = n;
    table.data_used = 0;
    table.load = 0.0f;
    table.entries = 0;
    table.free_list = NO_FREE_INDEX;
    table.datafield = static_cast<data_entry*>(WatchMalloc(sizeof(data_entry) * n));
    table.hashfield = static_cast<hash_slot*>(WatchMalloc(sizeof(hash_slot) * n));
    for (int32_t i = 0; i < n; i++) {
        table.datafield[i].status = DATA_FRESH;
        table.datafield[i].name = nullptr;
        table.datafield[i].data = nullptr;
        table.hashfield[i] = hash_slot{0, 0, SLOT_EMPTY, 0, nullptr};
    }
    return table;
}

int32_t hash_add(string_hash* table, const char* name, void* data) {
    if (static_cast<float>(table->entries) / static_cast<float>(table->hash_size) >= HASH_MAX_LOAD)
        rehash(table);
    const int32_t key = string_to_key(name);
    const uint32_t hash2 = name_hash(name);
    const int32_t position = hash_search_free_idx(table, key, hash2, name);
    if (position < 0) return -1;
    int32_t index = get_free_index(table);
    if (index == NO_FREE_INDEX) {
        if (table->data_used == table->data_size) new_Datafield(table);
        index = table->data_used++;
    }
    table->hashfield[position] = hash_slot{key, index, SLOT_IN_USE, hash2, name};
    table->entries += 1;
    table->load = static_cast<float>(table->entries) / static_cast<float>(table->hash_size);
    insert_data(table, index, name, data);
    return index;
}

int32_t hash_search_string(const string_hash* table, const char* name) {
    if (table->hashfield == nullptr) return -1;
    const int32_t n = table->hash_size;
    const int32_t key = string_to_key(name);
    const uint32_t hash2 = name_hash(name);
    int32_t h = key % n;
    const hash_slot* slots = table->hashfield;
    if (slots[h].status == SLOT_EMPTY) return -1;
    if (slots[h].status == SLOT_IN_USE && slot_holds(slots[h], key, hash2, name)) return h;
    const int32_t step = probe_step(hash2, n);
    for (int32_t j = 1; j < n; j++) {
        h = probe_next(h, step, n);
        if (slots[h].status == SLOT_EMPTY) return -1;
        if (slots[h].status == SLOT_IN_USE && slot_holds(slots[h], key, hash2, name)) return h;
    }
    return -1;
}

void* hash_get_data_by_string(const string_hash* table, const char* name) {
    const int32_t position = hash_search_string(table, name);
    if (position < 0) return nullptr;
    return table->datafield[table->hashfield[position].data_index].data;
}

void* hash_get_data_by_index(const string_hash* table, int32_t index) {
    if (index < 0 || index >= table->data_used) return nullptr;
    const data_entry& entry = table->datafield[index];
    return entry.status == DATA_IN_USE ? entry.data : nullptr;
}

void* hash_delete(string_hash* table, const char* name) {
    const int32_t position = hash_search_string(table, name);
    if (position < 0) return nullptr;
    hash_slot& slot = table->hashfield[position];
    table->entries -= 1;
    table->load = static_cast<float>(table->entries) / static_cast<float>(table->hash_size);
    slot.status = SLOT_DELETED;
    data_entry& entry = table->datafield[slot.data_index];
    void* data = entry.data;  // the entry keeps it until the index is reused
    entry.status = DATA_FRESH;
    free_index(table, slot.data_index);
    return data;
}

void hash_free(string_hash* table) {
    WatchFree(table->datafield);
    WatchFree(table->hashfield);
    *table = string_hash{};
}

}  // namespace zenkor
