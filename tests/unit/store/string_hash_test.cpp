// The name table: keys, growth without moving data entries, the free list, deleted slots, a
// full table.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/string.hash.h"

using namespace zenkor;

namespace {

std::vector<std::string> Names(int n, const char* prefix = "name") {
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) names.push_back(prefix + std::to_string(i));
    return names;
}

// Names whose home slot in a table of `slots` slots is the same.
std::vector<std::string> Colliding(int count, int32_t slots) {
    std::vector<std::string> found;
    int32_t home = -1;
    for (int i = 0; found.size() < static_cast<size_t>(count); i++) {
        std::string name = "c" + std::to_string(i);
        const int32_t h = string_to_key(name.c_str()) % slots;
        if (home == -1) home = h;
        if (h == home) found.push_back(name);
    }
    return found;
}

}  // namespace

TEST(StringHash, KeyDoublesAndAddsSignedCharacters) {
    struct Case {
        const char* name;
        int32_t key;
    } cases[] = {
        {"", 0},
        {"a", 97},
        {"ab", 2 * 97 + 98},
        {"\xff", 1},                 // signed char -1, absolute value 1
        {"\x80", 128},               // -128
        {"\x80\x80", 3 * 128},       // 2 * -128 - 128
        // 40 times 'z': 122 * (2^40 - 1), which wraps to -122 in 32 bits
        {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", 122},
    };
    for (const Case& c : cases) EXPECT_EQ(string_to_key(c.name), c.key) << c.name;
}

// The sum INT32_MIN has no absolute value in 32 bits; its key must still index the table.
TEST(StringHash, MostNegativeSumGivesKeyZeroAndWorks) {
    const char* name = "\x80@@@@@@@@@@@@@@@@@@A@@@@@@";
    uint32_t sum = 0;
    for (const char* p = name; *p; p++) sum = 2 * sum + static_cast<uint32_t>(static_cast<signed char>(*p));
    ASSERT_EQ(sum, 0x80000000u);
    EXPECT_EQ(string_to_key(name), 0);

    string_hash table = hash_new(0);
    int marker = 0;
    const int32_t index = hash_add(&table, name, &marker);
    EXPECT_GE(index, 0);
    EXPECT_EQ(hash_get_data_by_string(&table, name), &marker);
    EXPECT_EQ(hash_search_string(&table, name), 0);  // home slot 0 % 13
    hash_free(&table);
}

TEST(StringHash, GrowsAtSeventyPercentAndKeepsIndices) {
    string_hash table = hash_new(0);
    EXPECT_EQ(table.hash_size, 13);
    const auto names = Names(40);
    std::vector<int32_t> indices;
    for (int i = 0; i < 40; i++) {
        indices.push_back(hash_add(&table, names[i].c_str(), (void*)&names[i]));
        ASSERT_EQ(indices.back(), i);  // fresh indices in order
        // 10 of 13 is the first load at or above 0.7: the 11th add grows the slots.
        EXPECT_EQ(table.hash_size, i + 1 <= 10 ? 13 : 73) << i;
        EXPECT_EQ(table.data_size, i + 1 <= 13 ? 13 : i + 1 <= 26 ? 26 : 52) << i;
    }
    EXPECT_EQ(table.entries, 40);
    EXPECT_EQ(table.data_used, 40);
    for (int i = 0; i < 40; i++) {
        EXPECT_EQ(hash_get_data_by_index(&table, indices[i]), &names[i]);
        EXPECT_EQ(hash_get_data_by_string(&table, names[i].c_str()), &names[i]);
        const int32_t slot = hash_search_string(&table, names[i].c_str());
        ASSERT_GE(slot, 0);
        EXPECT_EQ(table.hashfield[slot].data_index, indices[i]);
    }
    EXPECT_EQ(hash_get_data_by_string(&table, "absent"), nullptr);
    hash_free(&table);
}

TEST(StringHash, FreedIndicesAreReusedLastFreedFirst) {
    string_hash table = hash_new(0);
    const auto names = Names(5);
    for (int i = 0; i < 5; i++) hash_add(&table, names[i].c_str(), nullptr);
    int payload = 0;
    EXPECT_EQ(hash_delete(&table, names[1].c_str()), nullptr);  // its data was null
    hash_delete(&table, names[3].c_str());
    EXPECT_EQ(table.entries, 3);
    EXPECT_EQ(hash_search_string(&table, names[1].c_str()), -1);
    EXPECT_EQ(hash_get_data_by_index(&table, 1), nullptr);  // entry no longer in use
    EXPECT_EQ(hash_add(&table, "x", &payload), 3);
    EXPECT_EQ(hash_add(&table, "y", &payload), 1);
    EXPECT_EQ(table.free_list, NO_FREE_INDEX);
    EXPECT_EQ(hash_add(&table, "z", &payload), 5);  // free list empty: next fresh index
    EXPECT_EQ(hash_get_data_by_index(&table, 3), &payload);
    hash_free(&table);
}

TEST(StringHash, DuplicateAndAbsentNamesChangeNothing) {
    string_hash table = hash_new(0);
    int a = 1, b = 2;
    EXPECT_EQ(hash_add(&table, "p.x", &a), 0);
    EXPECT_EQ(hash_add(&table, "p.x", &b), -1);
    EXPECT_EQ(table.entries, 1);
    EXPECT_EQ(table.data_used, 1);
    EXPECT_EQ(hash_get_data_by_string(&table, "p.x"), &a);
    EXPECT_EQ(hash_delete(&table, "q.x"), nullptr);
    EXPECT_EQ(table.entries, 1);
    EXPECT_EQ(table.free_list, NO_FREE_INDEX);
    EXPECT_EQ(hash_get_data_by_index(&table, -1), nullptr);
    EXPECT_EQ(hash_get_data_by_index(&table, 12), nullptr);
    EXPECT_EQ(hash_get_data_by_index(&table, 1000), nullptr);
    hash_free(&table);
}

TEST(StringHash, DeletedSlotsAreReusedAndPassedOver) {
    string_hash table = hash_new(0);
    const auto names = Colliding(3, 13);
    int data[3] = {};
    const int32_t home = string_to_key(names[0].c_str()) % 13;
    hash_add(&table, names[0].c_str(), &data[0]);
    hash_add(&table, names[1].c_str(), &data[1]);
    EXPECT_EQ(hash_search_string(&table, names[0].c_str()), home);
    EXPECT_NE(hash_search_string(&table, names[1].c_str()), home);

    hash_delete(&table, names[0].c_str());
    EXPECT_EQ(table.hashfield[home].status, SLOT_DELETED);
    // The search passes the deleted home slot and still finds the name behind it.
    EXPECT_EQ(hash_get_data_by_string(&table, names[1].c_str()), &data[1]);
    // Adding the name behind the deleted slot again is still refused, not stored twice.
    EXPECT_EQ(hash_add(&table, names[1].c_str(), &data[0]), -1);
    EXPECT_EQ(table.entries, 1);
    EXPECT_EQ(table.hashfield[home].status, SLOT_DELETED);
    // A name with the same home slot takes the deleted slot at once.
    hash_add(&table, names[2].c_str(), &data[2]);
    EXPECT_EQ(hash_search_string(&table, names[2].c_str()), home);
    EXPECT_EQ(hash_get_data_by_string(&table, names[1].c_str()), &data[1]);
    hash_free(&table);
}

// Beyond the last prime the slots cannot grow: the table fills every slot, then refuses.
TEST(StringHash, TableWithoutLargerPrimeFillsUpThenRefuses) {
    string_hash table = hash_new(0);
    table.size_index = NPRIMZAHL - 1;  // pretend there is no larger prime left
    const auto names = Names(14);
    for (int i = 0; i < 13; i++) EXPECT_EQ(hash_add(&table, names[i].c_str(), nullptr), i);
    EXPECT_EQ(table.hash_size, 13);
    EXPECT_EQ(hash_add(&table, names[13].c_str(), nullptr), -1);
    EXPECT_EQ(table.entries, 13);
    EXPECT_EQ(hash_search_string(&table, names[13].c_str()), -1);  // no empty slot: ends anyway
    for (int i = 0; i < 13; i++) EXPECT_GE(hash_search_string(&table, names[i].c_str()), 0);
    hash_delete(&table, names[4].c_str());
    EXPECT_EQ(hash_add(&table, names[13].c_str(), nullptr), 4);
    hash_free(&table);

    EXPECT_EQ(ClampSizeIndex(99), NPRIMZAHL - 1);  // the last table is too large to make here
    EXPECT_EQ(ClampSizeIndex(-3), 0);
    string_hash clamped = hash_new(-3);
    EXPECT_EQ(clamped.hash_size, Primzahl[0]);
    hash_free(&clamped);
}

// Every slot count is a prime (so that a probe sequence visits every slot), the counts grow at
// least twofold, and they go on far beyond the models of a million names.
TEST(StringHash, SlotCountsArePrimesThatGrowWithTheModel) {
    for (int i = 0; i < NPRIMZAHL; i++) {
        const int32_t n = Primzahl[i];
        for (int32_t d = 2; static_cast<int64_t>(d) * d <= n; d++) ASSERT_NE(n % d, 0) << n;
        if (i > 0) {
            EXPECT_GE(n, 2 * Primzahl[i - 1]) << n;
        }
    }
    EXPECT_GT(Primzahl[NPRIMZAHL - 1], 1000000000);
}

// Names that differ only in digits share few keys; each still has its own place, through
// growth and deletions.
TEST(StringHash, NamesWithEqualKeysStayApart) {
    std::vector<std::string> same;
    const int32_t key = string_to_key("p18888.x");  // the key of 625 names p0.x .. p99999.x
    for (int i = 0; i < 100000 && same.size() < 300; i++) {
        std::string name = "p" + std::to_string(i) + ".x";
        if (string_to_key(name.c_str()) == key) same.push_back(name);
    }
    ASSERT_EQ(same.size(), 300u);
    string_hash table = hash_new(0);
    for (size_t i = 0; i < same.size(); i++)
        ASSERT_EQ(hash_add(&table, same[i].c_str(), &same[i]), static_cast<int32_t>(i));
    for (size_t i = 0; i < same.size(); i += 2) EXPECT_EQ(hash_delete(&table, same[i].c_str()), &same[i]);
    for (size_t i = 0; i < same.size(); i++) {
        void* expected = i % 2 ? &same[i] : nullptr;
        EXPECT_EQ(hash_get_data_by_string(&table, same[i].c_str()), expected) << same[i];
    }
    for (size_t i = 0; i < same.size(); i += 2) EXPECT_GE(hash_add(&table, same[i].c_str(), &same[i]), 0);
    for (size_t i = 0; i < same.size(); i++)
        EXPECT_EQ(hash_get_data_by_string(&table, same[i].c_str()), &same[i]) << same[i];
    EXPECT_EQ(table.entries, 300);
    EXPECT_EQ(table.data_used, 300);  // the freed entries were reused
    hash_free(&table);
}
