// The constraint graph analysis of the "ana" command: splits the formulas into two clusters
// grown breadth-first from two seed formulas, evens out their sizes by moving formulas that have
// more neighbours across the cut than on their own side, and prints both clusters. Two formulas
// are neighbours when one of them depends on a variable of the other. The analysis changes no
// value, bound or formula: the formulas' Cluster marks are its working storage (0 none, 1 or 2
// a member, 3 and 4 a member marked while counted) and hold the result afterwards.
#pragma once

#include "store/formula_record.h"

namespace zenkor {

// The "ana" command with its two formula numbers: Implications, Apsp, then Split(a, b).
void Analyse(int a, int b);

// Grows cluster 1 from the formula numbered a and cluster 2 from the one numbered b, balances
// them and prints "Cluster 1: " with "%d " per member, "\nCluster 2: " likewise and "\n" on
// standard output; every member copies its Cluster into LastCluster. A number that names no
// formula leaves its cluster empty.
void Split(int a, int b);

// The neighbours of f, null-terminated, in a list that the next call overwrites: for every
// variable that f's type looks at (linear: terms 1, 3, 5, ...; P=: all its variables; R=: the
// variables among terms 0 to 4), each formula in its Dependents that is not IsTrue, duplicates
// kept and f itself included. A product has none. A formula of any other type has none and is
// printed (PrintFormula, then "Type: %d" on standard error) each time it is asked.
Formula** GetFormulas(Formula* f);

// When f's Cluster is own: count += 1, same and cross = the numbers of f's distinct neighbours
// (f aside) in own and in other, total += cross. Otherwise same = cross = 0, nothing else.
void Connectivity(Formula* f, int own, int other, int* total, int* count, int* same,
                  int* cross);

// Cluster = 0 for every formula and every alternative.
void ResetAnalyse();

// The sweep before the split: ResetAnalyse, and every formula whose top-level formula is not
// IsTrue is asked for its neighbours. Its lasting effects are the cleared marks and the prints
// of the types without a neighbour rule.
void Implications();

// A step of the analysis that does nothing.
void Apsp();

// The balancing of Split on the Cluster marks as they stand. A round counts every member
// (Connectivity); then, if the larger cluster has a member with fewer neighbours on its own
// side than across, the last such in walk order moves to the other cluster and a round follows.
// Stops after max_moves moves at the latest; every member's LastCluster is then its Cluster.
// Returns the number of moves.
int BalanceClusters(int max_moves);

}  // namespace zenkor
