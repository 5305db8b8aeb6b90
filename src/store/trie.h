// The formula number index: a trie over the hexadecimal digits of a formula number, least
// significant digit first. The node reached by a number's digits holds its formula; a node can
// hold a formula and lead on to longer numbers at the same time. The root's Data is unused.
#pragma once

#include <cstdint>

namespace zenkor {

struct Formula;

struct TrieElement {
    Formula* Data;             // the formula whose number ends here, or null
    TrieElement* Children[16]; // child per hexadecimal digit
};

// A node with null Data and null children.
TrieElement* NewTrieElement();

// Stores the formula under the number, creating the root and missing nodes: 1 stored, 2 the
// number is taken (nothing stored), 0 a negative number (refused, nothing changed).
int InsertTrieElement(TrieElement** root, int32_t number, Formula* formula);

// The formula of the number, or null (empty index, missing path, negative number).
Formula* GetTrieElement(const TrieElement* root, int32_t number);

// Frees every node below and including the root.
void FreeTrie(TrieElement* root);

// Clears the number's entry: a final node without children is freed and unhooked, one with
// children only loses its Data. 1 done, 0 a node on the path is missing (or number < 0).
int DeleteTrieElement(TrieElement* root, int32_t number);

}  // namespace zenkor
