// Term operations: how the formula solvers read and change variables, the age of a term, the
// choice between the two sides of a two-point formula and the ranking of changeable terms by
// age. A smaller time mark is older, and the older variable is the one to change.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/session.h"
#include "base/state.h"
#include "store/formula_record.h"
#include "store/variable.h"
#include "store/variable_record.h"

namespace zenkor {

constexpr uint32_t FIXED_TIME_MARK = 60000;      // age of a term that must not be chosen
constexpr uint32_t NO_FREE_TIME_MARK = 6000000;  // age of a side without a changeable variable

// An age list: term indices, oldest first, ended by -1; at most AGE_LIST_ENTRIES entries.
constexpr int AGE_LIST_ENTRIES = 10;
constexpr int AGE_LIST_SIZE = AGE_LIST_ENTRIES + 1;  // with the terminator
using AgeList = int[AGE_LIST_SIZE];

// Any term through its value and bounds: a variable term reads its variable, a constant term
// behaves as a variable fixed at its value.
inline double TermValue(const Term* term) {
    return term->Type == TERM_VAR ? term->VarRef->Value : term->ConstValue;
}
inline double TermLower(const Term* term) {
    return term->Type == TERM_VAR ? term->VarRef->LowerBound : term->ConstValue;
}
inline double TermUpper(const Term* term) {
    return term->Type == TERM_VAR ? term->VarRef->UpperBound : term->ConstValue;
}
// A variable term whose bounds lie at least BOUND_EPS apart: one a solver may change.
inline bool IsFreeTerm(const Term* term) {
    return term->Type == TERM_VAR && !(term->VarRef->UpperBound - term->VarRef->LowerBound < BOUND_EPS);
}

inline int GetTermType(const Term* term) { return term->Type; }
inline bool IsVarType(const Term* term) { return term->Type == TERM_VAR; }
inline const char* GetTermName(const Term* term) { return term->VarRef->Name; }
inline int GetTermIsNewVal(const Term* term) { return term->VarRef->IsNewVal; }

// Any term as text: a variable term as VarValueString, a constant with "%.2f" and trailing
// zeros stripped; the text lives in a module buffer valid until the next call.
const char* ValueString(const Term* term);

// Variable term: IsValidValue. Constant term: `out` gets the constant; true when the value is
// within BOUND_EPS of it. `out` must not be null.
inline bool IsValidTermValue(const Term* term, double value, double* out) {
    if (term->Type == TERM_VAR) return IsValidValue(term->VarRef, value, out);
    *out = term->ConstValue;
    return std::fabs(value - term->ConstValue) < BOUND_EPS;
}
bool IsValidLowerBound(const Term* term, double bound);  // bound <= UpperBound + 1e-6
bool IsValidUpperBound(const Term* term, double bound);  // bound >= LowerBound - 1e-6

// The trace line of a change of the term's variable (verbose).
void TraceTermChange(const Variable* var, const char* op, double value);

// Setters of a variable term, 0 done / 1 refused (with Flag); trace lines when verbose.
inline int SetTermValue(Term* term, double value) {
    if (term->Type != TERM_VAR) {
        if (std::fabs(value - term->ConstValue) < BOUND_EPS) return 0;
        Flag("SetValue: Overriding Bounds!");
        return 1;
    }
    Variable* var = term->VarRef;
    if (Base->Zenkor.Verbose && std::fabs(var->Value - value) > Base->Zenkor.Epsilon)
        TraceTermChange(var, ":=", value);
    return SetValue(var, value);
}
int SetTermNearestValue(Term* term, double value);
int SetTermConst(Term* term, double value);
int SetLowerBound(Term* term, double bound);
int SetUpperBound(Term* term, double bound);

// The age of a term: FIXED_TIME_MARK for a constant, a fixed variable and (unless the solve
// has relaxed) a user-given new value; otherwise the variable's TimeMark.
inline uint32_t GetTermTimeMark(const Term* term) {
    if (!IsFreeTerm(term)) return FIXED_TIME_MARK;
    const Variable* var = term->VarRef;
    if (var->IsNewVal && Base->State != STATE_RELAXED) return FIXED_TIME_MARK;
    return var->TimeMark;
}

// True when side (a, b) is at least as old as side (c, d); a side's age is the youngest of its
// changeable (variable, not fixed) terms, NO_FREE_TIME_MARK if it has none.
bool SearchOlderSide(const Term* a, const Term* b, const Term* c, const Term* d);

// Empties the list (a single -1).
inline void InitAgeList(AgeList& list) { list[0] = -1; }

// Inserts term `index` of `terms` by age, after terms of equal age. An offered term not older
// than any of AGE_LIST_ENTRIES entries is dropped; when a full list takes a term, its youngest
// entry falls off. Inline: the linear kind calls it for every free variable of every pop.
inline void AddTermToAgeList(Term* const* terms, AgeList& list, int index) {
    const uint32_t age = GetTermTimeMark(terms[index]);
    for (int i = 0; i < AGE_LIST_ENTRIES; i++) {
        if (list[i] == -1) {
            list[i] = index;
            list[i + 1] = -1;
            return;
        }
        if (age >= GetTermTimeMark(terms[list[i]])) continue;
        int n = i;
        while (n < AGE_LIST_ENTRIES && list[n] != -1) n++;
        // A full list keeps its length: the youngest entry falls off the end.
        const int length = n < AGE_LIST_ENTRIES ? n + 1 : AGE_LIST_ENTRIES;
        for (int k = length - 1; k > i; k--) list[k] = list[k - 1];
        list[i] = index;
        list[length] = -1;
        return;
    }
    // Not older than any of AGE_LIST_ENTRIES entries: dropped.
}

// IncVarTimeMark of the term's variable (marks it changed, value untouched): 0 / 1.
int IncTimeMark(Term* term);

// PushVariable of the term's variable.
void PushTerm(Term* term, int reason);

}  // namespace zenkor
