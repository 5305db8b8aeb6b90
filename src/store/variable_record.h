// The variable record and the numeric limits every part of the solver tests values against.
// A variable is a named double with a lower and an upper bound; the store owns its name copy
// and its list of dependent formulas.
#pragma once

#include <cstdint>

namespace zenkor {

struct Formula;

constexpr double BOUND_EPS = 1e-6;          // slack of every bound test; fixed below this width
constexpr double BOUND_REL_EPS = 1e-9;      // a bound change below this part of the width is not news
constexpr double INFINITE_BOUND = 1e7;      // bounds of this magnitude stand for infinity
constexpr uint32_t MAX_TIME_MARK = 5999000; // the largest time mark the counter may reach

struct Variable {
    char* Name;            // own copy; also the key of the name table entry
    double Value;
    double UpperBound;
    double LowerBound;
    Formula** Dependents;  // one entry per occurrence in a formula's terms; null while empty
    uint32_t NDependents;  // entries in Dependents (32 bits: a 16-bit count could wrap)
    uint32_t TimeMark;     // time mark of the last effective value change
    Variable* Prev;        // neighbours in the list `Variables`
    Variable* Next;
    double StartValue;     // Value rounded (RoundResult) when the current solve started
    int32_t NEval;         // effective value changes since the current solve started
    int32_t Quark;         // index of the name table entry
    uint8_t IsNewVal;      // the user gave this value for the coming solve
    uint8_t Hidden;        // left out of value listings
    uint8_t Private;       // owned by the system itself; never deleted
    uint8_t DependentsPooled;  // Dependents is a block of the two-entry pool
    uint8_t Changed;           // in the search's list of changed variables
    uint8_t Touched;           // written outside a search since the last one began
    uint8_t Logged;            // the running search's log holds the state it started with
    uint8_t Drifted;           // moved by changes too small to count during this search
    uint32_t Sequence;         // increases along `Variables` (the order variables were made in)
};

}  // namespace zenkor
