// The best-solution store: every branch of a solve that ends with an empty queue is rated by
// two integers, NVQuality (how far the values the user just gave have moved) and Quality (how
// far all other changed variables have moved), both in whole units and smaller being better.
// They are 64-bit: a model of many variables moved far sums past the int range, and clamped
// ratings would tie where one branch moves less.
// The best branch so far is kept as one MT_SOLUTION message; among equal ratings the first
// branch found stays. The store holds at most one solution and is emptied at every solve start.
#pragma once

#include <cstdint>

namespace zenkor {

constexpr int64_t NO_QUALITY = 999999;  // the rating of an empty store

// Rates the current values: deviations |StartValue - round(Value)| of every variable changed in
// this solve (NEval > 0), summed into *nvquality for the new values (IsNewVal) and into
// *quality for the others. A given-up branch (State 2) rates -1, -1 and returns 0; otherwise
// the result is the number of counted variables plus 1.
int CalculateQuality(int64_t* quality, int64_t* nvquality);

// Empties the store: ratings NO_QUALITY, no message, no count.
void ResetSolution();

// Offers the current values with their rating. Every tenth offer prints "%d: %d solutions.".
// A quality of -1 is refused (returns -1); a strictly better pair (NVQuality first) replaces
// the stored solution. Returns `quality`. Within a search (the changed list open) in whole
// units the message is taken from the values later: the search calls LeaveStoredBranch before
// any variable changes, and changes none until then.
int64_t StoreSolution(int64_t quality, int64_t nvquality);

// The search is about to leave the values of the branch it offered last (a task is restored
// next, or the variables are put back): a message still to be taken from them is written.
void LeaveStoredBranch();

// True when the variables, at the end of a search, hold the values the stored solution was
// taken from (no branch ran after it), in whole units with nothing drifted, and its write-back
// would touch no variable: UndoVariableStatesKeepingCounted then does the undo and the
// write-back of RestoreSolution in one walk.
bool StoredSolutionAtHand();

// 0 when no solution is stored; otherwise writes the stored values (integers) and their NEval
// back into the variables and returns 1. The caller runs it in State 3.
int RestoreSolution();

// The comparison of StoreSolution without a message: on improvement records the ratings and
// the process only. A quality of -1 is ignored.
void UpdateStoredQuality(int process, int64_t quality, int64_t nvquality);

// Reads the stored process and ratings.
void RequestStoredQuality(int* process, int64_t* quality, int64_t* nvquality);

// Hands the stored message to the transport, for process 0.
void SendStoredSolution();

// Hook for the answer to a quality report; writes nothing.
void PrintQuality(const unsigned char* message);

// Number of solutions offered since the last reset.
int GetStoredCount();

}  // namespace zenkor
