// Variables: created on first mention, kept in the list `Variables` in creation order and in
// the name table `VarCache`, whose data index is the variable's Quark. Every value change goes
// through SetValue, which tests the bounds, counts the change, stamps a time mark, queues the
// dependent formulas and feeds the convergence test. The module also keeps the single error
// flag through which solver steps report why they failed.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/mallocwatch.h"
#include "base/session.h"
#include "base/settings.h"
#include "store/session.h"
#include "store/string.hash.h"
#include "store/variable_record.h"

namespace zenkor {


// The variable of that name, created (value 0, bounds -1e7..1e7) if it does not exist. A full
// name table is fatal.
Variable* VarName2Variable(const char* name);

// The variable whose Quark is given; null when no variable has that quark. The name table's
// lookup by data index (hash_get_data_by_index), inline: the write-back of a solution looks
// up every variable it changed.
inline Variable* VarQuark2Variable(int32_t quark) {
    const string_hash& table = Store->VarCache;
    if (quark < 0 || quark >= table.data_used) return nullptr;
    const data_entry& entry = table.datafield[quark];
    return entry.status == DATA_IN_USE ? static_cast<Variable*>(entry.data) : nullptr;
}

const char* VarName(const Variable* var);
int32_t GetVarNEval(const Variable* var);
void SetVarIsNewVal(Variable* var, int flag);
void HideVar(Variable* var);
void PrivateVar(Variable* var);

// True when UpperBound - LowerBound < BOUND_EPS.
inline bool IsFixedVar(const Variable* var) { return var->UpperBound - var->LowerBound < BOUND_EPS; }

// The changed variables of a search: while the list is open, every variable whose NEval
// becomes nonzero is listed, once. The quality of a branch and its stored solution are taken
// from this list instead of from every variable, so their cost follows what the search moved.
// The list holds a superset of the variables with NEval != 0 (a count may fall back to 0).
void ListChangedVariable(Variable* var);
// Variables of the changed list that moved only by steps too small to count (Drifted).
inline void NoteChangedVariable(Variable* var) {
    if (Store->ChangedListOpen && !var->Changed) ListChangedVariable(var);
}
// The same, for a caller that has seen room in the list (ChangedList not Full).
inline void NoteChangedVariableWithRoom(Variable* var) {
    if (!Store->ChangedListOpen || var->Changed) return;
    var->Changed = 1;
    Store->ChangedList.PushWithRoom(var);
}
// Empties the list and opens it (at the start of a search, where every NEval is 0).
void OpenChangedList();
// Empties the list and closes it.
void CloseChangedList();
// The list, in the order the variables were first listed.
const WatchList<Variable*>& ChangedVariables();
// Puts the list into the order of `Variables`.
void SortChangedList();
// Calls fn on every variable that may have NEval != 0: those of the changed list while it is
// open, otherwise every variable.
template <class Fn>
void ForEachChangedVariable(Fn fn) {
    if (Store->ChangedListOpen) {
        for (Variable* var : ChangedVariables()) fn(var);
    } else {
        for (Variable* var = Store->Variables; var != nullptr; var = var->Next) fn(var);
    }
}

// What a search starts from, kept for what changed. At the start of a search every variable
// has count 0, time mark 0 and its rounded value as start value, and the search ends with
// every variable as it started, its bounds in the single precision the snapshots keep them
// in. A variable no one wrote since that end is still so, so only two kinds need work: those
// written outside a search since the last one began (the touched list), which the next start
// resets, and those the search itself writes, whose first write logs the state they started
// with (the variable log), which the end writes back. Every writer of a variable's value,
// bounds, count, time mark or new-value mark calls TouchVariable first.
void ListTouchedVariable(Variable* var);


inline void LogVariableState(Variable* var) {
    var->Logged = 1;
    Store->VariableLog.push_back({var, var->Value, static_cast<float>(var->UpperBound),
                                  static_cast<float>(var->LowerBound), var->StartValue,
                                  var->IsNewVal});
}

// Whether TouchVariable has anything to do: the variable is not yet in the log while it is
// open, nor otherwise in the touched list (nothing to list once all are touched).
inline bool TouchIsDue(const Variable* var) {
    return Store->VariableLogOpen ? !var->Logged : !var->Touched && !Store->AllTouched;
}

inline void TouchVariable(Variable* var) {
    if (!TouchIsDue(var)) return;
    if (Store->VariableLogOpen)
        LogVariableState(var);
    else
        ListTouchedVariable(var);
}
// A pass that may write every variable: the next start resets them all.
void TouchAllVariables();

// The start of a search: `reset` resets each variable that may differ from the start state
// (the touched ones, or every variable after a pass over all), then its state opens the log.
// The touched list is empty afterwards.
void BeginVariableLog();
void EndTouchedList();
template <class Fn>
void OpenVariableLog(Fn reset) {
    BeginVariableLog();
    auto start = [&reset](Variable* var) {
        var->Touched = 0;
        reset(var);
        LogVariableState(var);
    };
    Store->LogInListOrder = Store->AllTouched;
    if (Store->AllTouched) {
        // Every variable, in list order, into the room BeginVariableLog reserved for them all.
        for (Variable* var = Store->Variables; var != nullptr; var = var->Next) start(var);
    } else {
        for (Variable* var : Store->TouchedList) start(var);
    }
    EndTouchedList();
}
// The end of a search: every logged variable gets its state back (the bounds in single
// precision), and the log is closed.
void UndoVariableStates();
// UndoVariableStates followed by the write-back of a solution taken from the values the
// variables hold now, in whole units: every logged variable of the changed list with a count
// keeps its count and takes its value rounded half away from zero in single precision. The
// caller makes sure that the write-back would touch nothing (every variable is touched after
// the undo) and that the changed list holds only logged variables, as a search keeps it. The
// variables' marks of the changed list are cleared on the way (the list itself stays open).
void UndoVariableStatesKeepingCounted();
// The parts of UndoVariableStatesKeepingCounted, for a walk that does more with each variable:
// BeginPuttingBack, then PutBackKeepingCounted for every entry of the log in order, then
// EndVariableLog.
void BeginPuttingBack();
// More than half of the variables are on the changed list (BeginPuttingBack then touches all).
inline bool MostVariablesChanged() {
    return Store->ChangedList.size() > static_cast<size_t>(Store->NVars) / 2;
}
inline void PutBackKeepingCounted(const VariableState& state);  // defined below
void EndVariableLog();
// Whether the log holds every variable once, in the order of `Variables`.
inline bool VariableLogInListOrder() {
    return Store->LogInListOrder && Store->VariableLog.size() == static_cast<size_t>(Store->NVars);
}
// Empties the changed list, whose marks a walk over every variable has cleared, nothing having
// drifted (it stays open until CloseChangedList).
void DropClearedChangedList();

// Appends the formula to Dependents (duplicates kept, order kept).
void AddDependentFormulaToVar(Variable* var, Formula* formula);
// Gives the dependent list back; Dependents is null afterwards (NDependents is the caller's).
void FreeDependents(Variable* var);

// Removes the first entry of the formula from Dependents (later entries move up); the array
// is released when it becomes empty. 1 removed, 0 the formula was not listed.
int RemoveDependentFormulaFromVar(Variable* var, Formula* formula);

// Removes every entry of the formula from Dependents; returns the number removed.
int RemoveAllDependentFormulaFromVar(Variable* var, Formula* formula);
// Removes the last `count` entries of the formula from Dependents (all when there are fewer);
// returns the number removed. Costs only the walk over the entries from the first one removed.
int RemoveLastDependentEntries(Variable* var, Formula* formula, uint32_t count);

// Push of every entry of Dependents with the reason, in order.
void PushVariable(Variable* var, int reason);

// Bound test with BOUND_EPS slack; `out` (may be null) gets the value or the violated bound.
inline bool IsValidValue(const Variable* var, double value, double* out = nullptr) {
    double result = value;
    bool valid = true;
    if (value < var->LowerBound - BOUND_EPS) {
        result = var->LowerBound;
        valid = false;
    } else if (value > var->UpperBound + BOUND_EPS) {
        result = var->UpperBound;
        valid = false;
    }
    if (out != nullptr) *out = result;
    return valid;
}

// SetValue outside the write-back of a stored solution.
int SetValueChecked(Variable* var, double value);

// The value gate: 0 accepted, 1 refused (with Flag). While a stored solution is written back
// (State 3) the value is only stored; see the module source for the other rules.
inline int SetValue(Variable* var, double value) {
    if (Base->State == 3) {
        TouchVariable(var);
        var->Value = value;
        return 0;
    }
    return SetValueChecked(var, value);
}

// Clamps the value into the bounds (with slack), then SetValue.
int SetVarNearestValue(Variable* var, double value);

// The bounds of the variable change: the formulas that use it must derive theirs again
// (their BoundsDerived mark is cleared). Every writer of a bound calls it.
void ForgetDerivedBounds(const Variable* var);
// Puts both bounds in place at once, as the restores and resets do; the formulas that use the
// variable derive theirs again when the bounds differ from the ones there were.
inline void PutBounds(Variable* var, double lower, double upper) {
    if (var->LowerBound != lower || var->UpperBound != upper) ForgetDerivedBounds(var);
    var->LowerBound = lower;
    var->UpperBound = upper;
}

// Tighten a bound (never loosen); moves the value onto the bound if it lies beyond it.
// 0 done or nothing to do, 1 refused by SetValue.
int SetVarLowerBound(Variable* var, double bound);
int SetVarUpperBound(Variable* var, double bound);

// Fixes the variable to the value: 0 done, 1 already fixed at another value.
int SaveConst(Variable* var, double value);

// Every variable gets bounds -1e7 and 1e7; values stay.
void ResetVariableBounds();

// Value and bounds as text ("2.5[0|10]", "[3]", "0[-oo|+oo]"); the text lives in a module
// buffer that grows as needed and stays valid until the next call.
const char* VarValueString(const Variable* var);

// Stamps the variable with the next time mark: 0, or 1 (with Flag) above MAX_TIME_MARK.
int IncVarTimeMark(Variable* var);

void ResetTimeStamps();  // every TimeMark 0, CurrentTimeMark 1
uint32_t GetCurrentTimeMark();
void SetCurrentTimeMark(uint32_t mark);

void ResetConvergenceTest();
inline int ConvergenceTestFailed() { return Store->NoConvergenceFlagged; }

// Removes and releases the variable unless it is private. Callers make sure no formula uses it.
// The release hook, when set, hears of the variable first (the shell registers one at start-up
// to drop the pointers it keeps across lines).
void DeleteVariable(Variable* var);
extern void (*VariableReleaseHook)(const Variable* var);

// Frees every variable, private ones included, and the name table; the time marks, the error
// flag and the convergence test are as at start-up. Formulas must be gone first.
void ResetVariables();

// The last variable of the list `Variables` (the one created last), or null.
Variable* GetLastVariable();

// Deletes every variable with NDependents 0 (private ones stay).
void DeleteUnusedVariables();

// Half away from zero to a whole number: x >= 0 gives the integer part of x + 0.5, x < 0 minus
// the integer part of 0.5 - x (so a zero keeps its sign).
inline double RoundHalfAwayWhole(double x) {
    // Below 2^52 the sum is exact to the unit and the integer conversion truncates as trunc
    // does; larger magnitudes and NaN take trunc.
    if (std::fabs(x) < 0x1p52) [[likely]]
        return x >= 0 ? static_cast<double>(static_cast<int64_t>(x + 0.5))
                      : -static_cast<double>(static_cast<int64_t>(0.5 - x));
    return x >= 0 ? std::trunc(x + 0.5) : -std::trunc(0.5 - x);
}

// A value rounded as results are: half away from zero, to whole units or, with the setting
// "decimals", to that many decimals.
inline double RoundResult(double x) {
    if (Base->Zenkor.Decimals <= 0) return RoundHalfAwayWhole(x);
    static constexpr double SCALE[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    const double scale = SCALE[Base->Zenkor.Decimals > 9 ? 9 : Base->Zenkor.Decimals];
    const double scaled = x * scale;
    const double rounded = scaled >= 0 ? std::trunc(scaled + 0.5) : -std::trunc(0.5 - scaled);
    return rounded / scale;
}

// A value in whole units as the solution lines show it: half away from zero, saturated to the
// range of int, 0 for NaN (the shell's RoundValue is this). Inline for the walks over every
// changed variable at the start and the end of a search.
inline int RoundWholeUnits(double x) {
    // Inside the range of int (NaN is not) one test decides.
    if (std::fabs(x) < static_cast<double>(INT32_MAX)) [[likely]]
        return x >= 0 ? static_cast<int>(x + 0.5) : -static_cast<int>(0.5 - x);
    if (std::isnan(x)) return 0;
    if (x >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (x <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    if (x >= 0) return static_cast<int>(x + 0.5);
    return -static_cast<int>(0.5 - x);
}

inline void PutBackKeepingCounted(const VariableState& state) {
    Variable* var = state.var;
    // The records of the solution are the listed variables with a count, their values
    // rounded and stored in single precision; the rest are as the search found them.
    if (var->NEval != 0 && var->Changed) {
        var->Value = static_cast<float>(RoundHalfAwayWhole(var->Value));
    } else {
        var->Value = state.Value;
        var->NEval = 0;
    }
    PutBounds(var, state.LowerBound, state.UpperBound);
    var->StartValue = state.StartValue;
    var->TimeMark = 0;
    var->IsNewVal = state.IsNewVal;
    var->Changed = 0;
    var->Logged = 0;
}

// The message of a change refused by the cycle limit ("allowcycles 0").
constexpr const char* CYCLE_LIMIT_MESSAGE = "Iterating constraint system!\n";
inline bool IsCycleLimitMessage(const char* message) {
    return std::strcmp(message, CYCLE_LIMIT_MESSAGE) == 0;
}
// Stores the message (a pointer: pass text that stays valid, e.g. a literal) and sets
// ErrorFlagged.
void Flag(const char* message);
const char* GetFlaggedErrorMessage();

}  // namespace zenkor
