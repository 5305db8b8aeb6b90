// The formula number index: paths by hexadecimal digits, independent entries on one path,
// deletion that keeps longer numbers reachable.
#include <gtest/gtest.h>

#include "store/formula_record.h"
#include "store/trie.h"

using namespace zenkor;

namespace {
TrieElement* root = nullptr;  // global, like FormulaTrie: the nodes stay reachable to the end
}

TEST(Trie, EmptyIndexFindsNothing) {
    EXPECT_EQ(GetTrieElement(root, 0), nullptr);
    EXPECT_EQ(GetTrieElement(root, 5), nullptr);
    EXPECT_EQ(DeleteTrieElement(root, 5), 0);
}

TEST(Trie, NumbersOnOnePathLiveIndependently) {
    Formula f5{}, f21{}, f0{}, other{};
    EXPECT_EQ(InsertTrieElement(&root, 5, &f5), 1);
    EXPECT_EQ(InsertTrieElement(&root, 21, &f21), 1);  // 0x15: root -> 5 -> 1
    EXPECT_EQ(InsertTrieElement(&root, 0, &f0), 1);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Data, nullptr);
    ASSERT_NE(root->Children[5], nullptr);
    EXPECT_EQ(root->Children[5]->Data, &f5);
    ASSERT_NE(root->Children[5]->Children[1], nullptr);
    EXPECT_EQ(root->Children[5]->Children[1]->Data, &f21);
    EXPECT_EQ(root->Children[0]->Data, &f0);

    EXPECT_EQ(InsertTrieElement(&root, 5, &other), 2);  // taken: the old entry stays
    EXPECT_EQ(GetTrieElement(root, 5), &f5);
    EXPECT_EQ(GetTrieElement(root, 1), nullptr);  // path root -> 1 missing
    EXPECT_EQ(GetTrieElement(root, 37), nullptr); // 0x25: root -> 5 -> 2 missing

    // Deleting 5 first: the node has a child, so it only loses its Data.
    EXPECT_EQ(DeleteTrieElement(root, 5), 1);
    EXPECT_EQ(GetTrieElement(root, 5), nullptr);
    EXPECT_EQ(GetTrieElement(root, 21), &f21);
    EXPECT_NE(root->Children[5], nullptr);
    // Deleting 21 frees its leaf; the emptied node of 5 stays.
    EXPECT_EQ(DeleteTrieElement(root, 21), 1);
    EXPECT_EQ(root->Children[5]->Children[1], nullptr);
    EXPECT_NE(root->Children[5], nullptr);
    EXPECT_EQ(GetTrieElement(root, 0), &f0);
    // A number that can be stored again after deletion.
    EXPECT_EQ(InsertTrieElement(&root, 21, &other), 1);
    EXPECT_EQ(GetTrieElement(root, 21), &other);
}

TEST(Trie, DeletingUnstoredNumberOnExistingPathChangesNothing) {
    Formula f21{};
    InsertTrieElement(&root, 21, &f21);
    EXPECT_EQ(DeleteTrieElement(root, 5), 1);  // path root -> 5 exists, Data was null
    EXPECT_EQ(GetTrieElement(root, 21), &f21);
    EXPECT_EQ(DeleteTrieElement(root, 6), 0);
}

TEST(Trie, LargestNumbersAndNegativeNumbers) {
    Formula a{}, b{};
    EXPECT_EQ(InsertTrieElement(&root, 64999, &a), 1);
    EXPECT_EQ(InsertTrieElement(&root, 0xFFFF, &b), 1);
    EXPECT_EQ(GetTrieElement(root, 64999), &a);
    EXPECT_EQ(GetTrieElement(root, 0xFFFF), &b);
    EXPECT_EQ(GetTrieElement(root, 0xFFF), nullptr);
    EXPECT_EQ(InsertTrieElement(&root, -1, &a), 0);
    EXPECT_EQ(GetTrieElement(root, -1), nullptr);
    EXPECT_EQ(DeleteTrieElement(root, -1), 0);
}
