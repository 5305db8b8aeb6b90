// The formula number index. Invariant: a number's node is reached from the root by its
// hexadecimal digits, least significant first; every formula stored is reachable that way.
#include "store/trie.h"

#include "base/mallocwatch.h"

namespace zenkor {

TrieElement* NewTrieElement() {
    TrieElement* node = static_cast<TrieElement*>(WatchMalloc(sizeof(TrieElement)));
    node->Data = nullptr;
    for (TrieElement*& child : node->Children) child = nullptr;
    return node;
}

int InsertTrieElement(TrieElement** root, int32_t number, Formula* formula) {
    if (number < 0) return 0;
    if (*root == nullptr) *root = NewTrieElement();
    TrieElement* node = *root;
    uint32_t k = static_cast<uint32_t>(number);
    // The test comes last so that 0 also takes one step, to child 0, leaving the root's Data
    // unused. 26 (0x1A) goes to child 10, then child 1.
    do {
        // A reference to the parent's slot, so that assigning a new node also hooks it in.
        TrieElement*& child = node->Children[k % 16];
        if (child == nullptr) child = NewTrieElement();
        node = child;
        k /= 16;
    } while (k != 0);
    if (node->Data != nullptr) return 2;
    node->Data = formula;
    return 1;
}

Formula* GetTrieElement(const TrieElement* root, int32_t number) {
    if (root == nullptr || number < 0) return nullptr;
    const TrieElement* node = root;
    uint32_t k = static_cast<uint32_t>(number);
    do {
        node = node->Children[k % 16];
        if (node == nullptr) return nullptr;
        k /= 16;
    } while (k != 0);
    // Null when the node only leads on: with 26 alone stored, 10 ends at such a node.
    return node->Data;
}

int DeleteTrieElement(TrieElement* root, int32_t number) {
    if (root == nullptr || number < 0) return 0;
    TrieElement* parent = root;
    uint32_t k = static_cast<uint32_t>(number);
    uint32_t digit = k % 16;
    TrieElement* node = root->Children[digit];
    if (node == nullptr) return 0;
    k /= 16;
    while (k != 0) {
        // The parent and digit trail the node by one step, naming the slot to clear if it is
        // freed.
        parent = node;
        digit = k % 16;
        node = node->Children[digit];
        if (node == nullptr) return 0;
        k /= 16;
    }
    // A child means longer numbers run through this node: deleting 1 must keep it while 33 (0x21)
    // hangs below.
    for (TrieElement* child : node->Children) {
        if (child != nullptr) {
            node->Data = nullptr;
            return 1;
        }
    }
    WatchFree(node);
    parent->Children[digit] = nullptr;
    return 1;
}

void FreeTrie(TrieElement* root) {
    if (root == nullptr) return;
    // Children go first, while the node holding their pointers still exists; the formulas are not
    // freed.
    for (TrieElement* child : root->Children) FreeTrie(child);
    WatchFree(root);
}

}  // namespace zenkor
