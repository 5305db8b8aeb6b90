// Variables and the value gate. Invariants: `Variables` .. LastVariable is a doubly linked
// list of NVars records in creation order; every record is in VarCache under its own Name at
// data index Quark; Dependents has room for at least DependentsCapacity(NDependents) entries.
#include "store/variable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/exit.h"
#include "base/mallocwatch.h"
#include "base/session.h"
#include "base/settings.h"
#include "base/state.h"
#include "store/queue.h"
#include "store/session.h"
#include "store/textbuffer.h"

namespace zenkor {

namespace {

constexpr double DeltaEpsilon = 0.001;  // the convergence test's smallest effective change

// Room kept in Dependents for n entries: 2, then powers of two, so that a variable used very
// often costs amortised constant time per added entry. The first two entries go into a block
// of a pool, next to the lists of the variables made before; longer lists are heap blocks.
uint32_t DependentsCapacity(uint32_t n) { return n <= 2 ? 2 : std::bit_ceil(n); }

// The next Sequence. Should the counter ever reach its end, the variables are numbered afresh
// along the list, which keeps the order.
uint32_t NextSequence() {
    if (Store->SequenceCounter == UINT32_MAX) {
        Store->SequenceCounter = 0;
        for (Variable* var = Store->Variables; var != nullptr; var = var->Next)
            var->Sequence = ++Store->SequenceCounter;
    }
    return ++Store->SequenceCounter;
}

void FeedConvergenceTest(double delta) {
    Store->SumDelta += delta;
    Store->NoSumDelta += 1;
    if (GetCurrentFormula() == nullptr) return;
    if (static_cast<int64_t>(Store->NoSumDelta) < 4 * static_cast<int64_t>(Store->NVars)) return;
    if (Store->OldSumDelta - Store->SumDelta < DeltaEpsilon) Store->NoConvergenceFlagged = 1;
    Store->OldSumDelta = Store->SumDelta;
    Store->SumDelta = 0.0;
    Store->NoSumDelta = 0;
}

// "ZENKORNOCONVERGENCE" switches the convergence test off; it is read at the first change.
[[gnu::noinline]] bool ReadConvergenceSetting() {
    Store->DoConvergenceCheck = getenv("ZENKORNOCONVERGENCE") == nullptr ? 1 : 0;
    return Store->DoConvergenceCheck == 1;
}
inline bool ConvergenceCheckOn() {
    return Store->DoConvergenceCheck == 1 ||
           (Store->DoConvergenceCheck == -1 && ReadConvergenceSetting());
}

// Variable records, and names of up to SHORT_NAME_BYTES bytes with their terminator, come from
// pools: a model of a million variables would otherwise pay a heap block's overhead on each.

char* CopyName(const char* name) {
    const size_t bytes = strlen(name) + 1;
    char* copy = static_cast<char*>(bytes <= SHORT_NAME_BYTES ? PoolTake(Store->ShortNamePool)
                                                              : WatchMalloc(bytes));
    memcpy(copy, name, bytes);
    return copy;
}

void FreeName(char* name) {
    if (strlen(name) + 1 <= SHORT_NAME_BYTES)
        PoolGive(Store->ShortNamePool, name);
    else
        WatchFree(name);
}

// Releases the record, its name and its dependent list.
void FreeVariable(Variable* var) {
    FreeDependents(var);
    FreeName(var->Name);
    PoolGive(Store->VariablePool, var);
}

// A bound about to tighten by `change`. Only a change that is effective queues the formulas
// of the variable again: more than BOUND_EPS and more than BOUND_REL_EPS of the interval's
// width, so that propagation around a cycle whose steps shrink ever more slowly (a bound
// creeping toward a limit) stops. Effective changes enter the convergence test like value
// changes, so that a cycle creeping in big steps relaxes and gives up the branch as a value
// cycle does.
void NoteBoundChange(Variable* var, double change) {
    if (change <= BOUND_EPS || change <= BOUND_REL_EPS * (var->UpperBound - var->LowerBound)) return;
    PushVariable(var, REASON_BOUND);
    if (ConvergenceCheckOn()) FeedConvergenceTest(change);
}

}  // namespace

Variable* VarName2Variable(const char* name) {
    if (Store->VarCache.hashfield == nullptr) Store->VarCache = hash_new(0);
    if (Variable* found = static_cast<Variable*>(hash_get_data_by_string(&Store->VarCache, name)))
        return found;

    char* copy = CopyName(name);
    Variable* var = static_cast<Variable*>(PoolTake(Store->VariablePool));
    var->Quark = hash_add(&Store->VarCache, copy, var);
    if (var->Quark == -1) {
        fflush(Base->Out);
        FatalAssertion("problem with hashtable", "Var->Quark != -1", __LINE__, "variable");
    }
    var->Name = copy;
    var->Value = 0.0;
    var->LowerBound = -INFINITE_BOUND;
    var->UpperBound = INFINITE_BOUND;
    var->StartValue = 0;
    var->NEval = 0;
    var->TimeMark = 0;
    var->NDependents = 0;
    var->Dependents = nullptr;
    var->IsNewVal = 0;
    var->Hidden = 0;
    var->Private = 0;
    var->DependentsPooled = 0;
    var->Changed = 0;
    var->Touched = 0;  // the state every search starts from
    var->Logged = 0;
    var->Drifted = 0;
    var->Sequence = NextSequence();

    var->Next = nullptr;
    var->Prev = Store->LastVariable;
    if (Store->LastVariable == nullptr)
        Store->Variables = var;
    else
        Store->LastVariable->Next = var;
    Store->LastVariable = var;
    Store->NVars += 1;
    return var;
}

const char* VarName(const Variable* var) { return var->Name; }
int32_t GetVarNEval(const Variable* var) { return var->NEval; }
void SetVarIsNewVal(Variable* var, int flag) {
    TouchVariable(var);
    var->IsNewVal = static_cast<uint8_t>(flag);
}
void HideVar(Variable* var) { var->Hidden = 1; }
void PrivateVar(Variable* var) { var->Private = 1; }


void ListChangedVariable(Variable* var) {
    var->Changed = 1;
    Store->ChangedList.push_back(var);
}

void OpenChangedList() {
    CloseChangedList();
    Store->ChangedListOpen = true;
}

void CloseChangedList() {
    for (Variable* var : Store->ChangedList) var->Changed = var->Drifted = 0;
    Store->DriftedVariables = 0;
    Store->ChangedList.clear();
    Store->ChangedListOpen = false;
}

const WatchList<Variable*>& ChangedVariables() { return Store->ChangedList; }

void SortChangedList() {
    std::sort(Store->ChangedList.begin(), Store->ChangedList.end(),
              [](const Variable* a, const Variable* b) { return a->Sequence < b->Sequence; });
}


void ListTouchedVariable(Variable* var) {
    if (Store->AllTouched) return;
    // A list of most variables costs more than the walk over all of them.
    if (Store->TouchedList.size() >= static_cast<size_t>(Store->NVars) / 2 + 16) {
        TouchAllVariables();
        return;
    }
    var->Touched = 1;
    Store->TouchedList.push_back(var);
}

void TouchAllVariables() {
    Store->AllTouched = true;
    // The walk over all variables clears their marks; a list that filled up gives its room back.
    if (Store->TouchedList.capacity() > 1024) WatchVector<Variable*>().swap(Store->TouchedList);
    Store->TouchedList.clear();
}

void BeginVariableLog() {
    Store->VariableLog.clear();
    if (Store->AllTouched) Store->VariableLog.reserve(static_cast<size_t>(Store->NVars));
    Store->VariableLogOpen = true;
}

void EndTouchedList() {
    Store->TouchedList.clear();
    Store->AllTouched = false;
}

void UndoVariableStates() {
    BeginPuttingBack();
    for (const VariableState& state : Store->VariableLog) {
        Variable* var = state.var;
        var->Value = state.Value;
        PutBounds(var, state.LowerBound, state.UpperBound);
        var->StartValue = state.StartValue;
        var->NEval = 0;
        var->TimeMark = 0;
        var->IsNewVal = state.IsNewVal;
        var->Logged = 0;
    }
    EndVariableLog();
}

void BeginPuttingBack() {
    // After a search that changed most variables, the writing back of its solution touches
    // most of them too: the list would only fill up to its limit first. (The log is no
    // measure: after a walk over all it holds every variable.)
    if (MostVariablesChanged()) TouchAllVariables();
}

void EndVariableLog() {
    Store->VariableLog.clear();
    Store->VariableLogOpen = false;
}

void UndoVariableStatesKeepingCounted() {
    BeginPuttingBack();
    for (const VariableState& state : Store->VariableLog) PutBackKeepingCounted(state);
    EndVariableLog();
}

void DropClearedChangedList() { Store->ChangedList.clear(); }

void FreeDependents(Variable* var) {
    if (var->DependentsPooled)
        PoolGive(Store->DependentsPool, var->Dependents);
    else
        WatchFree(var->Dependents);
    var->Dependents = nullptr;
    var->DependentsPooled = 0;
}

void AddDependentFormulaToVar(Variable* var, Formula* formula) {
    const uint32_t n = var->NDependents;
    if (var->Dependents == nullptr) {
        var->Dependents = static_cast<Formula**>(PoolTake(Store->DependentsPool));
        var->DependentsPooled = 1;
    } else if (var->DependentsPooled && n + 1 > 2) {
        auto* grown =
            static_cast<Formula**>(WatchMalloc(sizeof(Formula*) * DependentsCapacity(n + 1)));
        memcpy(grown, var->Dependents, sizeof(Formula*) * n);
        FreeDependents(var);
        var->Dependents = grown;
    } else if (!var->DependentsPooled && n + 1 > DependentsCapacity(n)) {
        var->Dependents = static_cast<Formula**>(
            WatchRealloc(var->Dependents, sizeof(Formula*) * DependentsCapacity(n + 1)));
    }
    var->Dependents[n] = formula;
    var->NDependents = n + 1;
}

int RemoveDependentFormulaFromVar(Variable* var, Formula* formula) {
    for (uint32_t i = 0; i < var->NDependents; i++) {
        if (var->Dependents[i] != formula) continue;
        memmove(&var->Dependents[i], &var->Dependents[i + 1],
                sizeof(Formula*) * (var->NDependents - i - 1));
        var->NDependents -= 1;
        if (var->NDependents == 0) {
            FreeDependents(var);
        }
        return 1;
    }
    return 0;
}

int RemoveAllDependentFormulaFromVar(Variable* var, Formula* formula) {
    return RemoveLastDependentEntries(var, formula, UINT32_MAX);
}

int RemoveLastDependentEntries(Variable* var, Formula* formula, uint32_t count) {
    // Find the lowest position from which the tail holds `count` entries of the formula, then
    // close the gaps in that tail only: a formula that was just read has its entries last, so
    // dropping it costs no walk over the entries of older formulas.
    uint32_t low = var->NDependents, found = 0;
    while (low > 0 && found < count) {
        low--;
        if (var->Dependents[low] == formula) found++;
    }
    uint32_t kept = low;
    for (uint32_t i = low; i < var->NDependents; i++)
        if (var->Dependents[i] != formula) var->Dependents[kept++] = var->Dependents[i];
    var->NDependents = kept;
    if (kept == 0 && var->Dependents != nullptr) FreeDependents(var);
    return static_cast<int>(found);
}

namespace {

// PushVariable, inline for the value gate. The entries are formulas, never null
// (AddDependentFormulaToVar is given a formula).
inline void PushDependents(const Variable* var, int reason) {
    Formula* const* dependents = var->Dependents;
    for (uint32_t i = 0, n = var->NDependents; i < n; i++) PushFormula(dependents[i], reason);
}

}  // namespace

void PushVariable(Variable* var, int reason) { PushDependents(var, reason); }

namespace {

// A value the bounds refuse (or NaN): flagged, nothing stored.
[[gnu::noinline, gnu::cold]] int RefuseValueFails() {
    Flag("SetValue: Overriding Bounds!");
    return 1;
}

// A change refused by the cycle limit or the time counter is stored all the same; it still
// feeds the convergence test, so that a branch that goes on making such changes fails that
// test and ends, as one making accepted changes would.
[[gnu::noinline, gnu::cold]] int RefuseChangeFails(const char* message, double delta) {
    Flag(message);
    if (ConvergenceCheckOn()) FeedConvergenceTest(delta);
    return 1;
}

// The value gate. `Quick` is its form for a change that needs no touch (the variable is in the
// search's log or touched list already), no growth of the changed list and no read of the
// convergence setting: that form calls nothing that returns to it, and so needs no frame.
template <bool Quick>
inline int SetValueGate(Variable* var, double value) {
    // NaN passes every comparison of the bound test; storing it would poison all later values.
    if (std::isnan(value) || !IsValidValue(var, value)) return RefuseValueFails();
    const double delta = std::fabs(var->Value - value);
    if constexpr (!Quick) TouchVariable(var);
    var->Value = value;
    const auto note_changed = [var] {
        if constexpr (Quick)
            NoteChangedVariableWithRoom(var);
        else
            NoteChangedVariable(var);
    };
    if (delta <= Base->Zenkor.Epsilon) {
        // Steps this small count for nothing, but they add up: the variable is listed, so
        // that the solution of the search holds where they took it.
        if (delta > 0.0 && Store->ChangedListOpen) {
            Store->DriftedVariables += 1 - var->Drifted;
            var->Drifted = 1;
            note_changed();
        }
        return 0;
    }
    var->NEval += 1;
    note_changed();
    if (Base->Zenkor.AllowCycles == 0 && GetCurrentFormula() != nullptr &&
        var->NEval > Base->Zenkor.NFormulas)
        return RefuseChangeFails(CYCLE_LIMIT_MESSAGE, delta);
    // IncVarTimeMark, without its touch: the variable is touched above.
    Store->CurrentTimeMark += 1;
    var->TimeMark = Store->CurrentTimeMark;
    if (Store->CurrentTimeMark > MAX_TIME_MARK)
        return RefuseChangeFails("SetValue: Too many iterations!", delta);
    PushDependents(var, REASON_VALUE);
    if (Quick ? Store->DoConvergenceCheck == 1 : ConvergenceCheckOn()) FeedConvergenceTest(delta);
    return 0;
}

[[gnu::noinline]] int SetValueWithCalls(Variable* var, double value) {
    return SetValueGate<false>(var, value);
}

}  // namespace

// The value gate outside the write-back: a value beyond a bound (with slack) is refused; a
// change of at most Zenkor.Epsilon is stored without counting; an effective change counts, may
// hit the cycle limit, takes a time mark, queues the dependent formulas and feeds the
// convergence test.
int SetValueChecked(Variable* var, double value) {
    if (TouchIsDue(var) || Store->DoConvergenceCheck == -1 ||
        (Store->ChangedListOpen && !var->Changed && Store->ChangedList.Full()))
        return SetValueWithCalls(var, value);
    return SetValueGate<true>(var, value);
}

int SetVarNearestValue(Variable* var, double value) {
    double nearest = value;
    if (value < var->LowerBound - BOUND_EPS)
        nearest = var->LowerBound;
    else if (value > var->UpperBound + BOUND_EPS)
        nearest = var->UpperBound;
    return SetValue(var, nearest);
}

void ForgetDerivedBounds(const Variable* var) {
    for (uint32_t i = 0; i < var->NDependents; i++) var->Dependents[i]->BoundsDerived = 0;
}

int SetVarLowerBound(Variable* var, double bound) {
    if (bound <= var->LowerBound) return 0;
    NoteBoundChange(var, bound - var->LowerBound);
    ForgetDerivedBounds(var);
    TouchVariable(var);
    var->LowerBound = bound;
    if (var->Value < bound) return SetValue(var, bound);
    return 0;
}

int SetVarUpperBound(Variable* var, double bound) {
    if (bound >= var->UpperBound) return 0;
    NoteBoundChange(var, var->UpperBound - bound);
    ForgetDerivedBounds(var);
    TouchVariable(var);
    var->UpperBound = bound;
    if (var->Value > bound) return SetValue(var, bound);
    return 0;
}

int SaveConst(Variable* var, double value) {
    if (!IsFixedVar(var)) {
        PushVariable(var, REASON_BOUND);
        TouchVariable(var);
        PutBounds(var, value, value);
        SetValue(var, value);
        return 0;
    }
    if (var->LowerBound == value) {
        SetValue(var, value);
        return 0;
    }
    Flag("SaveConst: Overriding const!");
    return 1;
}

void ResetVariableBounds() {
    TouchAllVariables();
    for (Variable* var = Store->Variables; var != nullptr; var = var->Next) {
        PutBounds(var, -INFINITE_BOUND, INFINITE_BOUND);
    }
}

const char* VarValueString(const Variable* var) {
    TextClear(Store->ValueText);
    if (IsFixedVar(var)) {
        TextAppend(Store->ValueText, "[");
        TextAppendNumber(Store->ValueText, var->Value);
        TextAppend(Store->ValueText, "]");
    } else {
        TextAppendNumber(Store->ValueText, var->Value);
        TextAppend(Store->ValueText, "[");
        if (var->LowerBound <= -INFINITE_BOUND) {
            TextAppend(Store->ValueText, "-oo|");
        } else {
            TextAppendNumber(Store->ValueText, var->LowerBound);
            TextAppend(Store->ValueText, "|");
        }
        if (var->UpperBound >= INFINITE_BOUND) {
            TextAppend(Store->ValueText, "+oo]");
        } else {
            TextAppendNumber(Store->ValueText, var->UpperBound);
            TextAppend(Store->ValueText, "]");
        }
    }
    return TextData(Store->ValueText);
}

int IncVarTimeMark(Variable* var) {
    Store->CurrentTimeMark += 1;
    TouchVariable(var);
    var->TimeMark = Store->CurrentTimeMark;
    if (Store->CurrentTimeMark > MAX_TIME_MARK) {
        Flag("SetValue: Too many iterations!");
        return 1;
    }
    return 0;
}

void ResetTimeStamps() {
    TouchAllVariables();
    for (Variable* var = Store->Variables; var != nullptr; var = var->Next) var->TimeMark = 0;
    Store->CurrentTimeMark = 1;
}

uint32_t GetCurrentTimeMark() { return Store->CurrentTimeMark; }
void SetCurrentTimeMark(uint32_t mark) { Store->CurrentTimeMark = mark; }

void ResetConvergenceTest() {
    Store->OldSumDelta = 1e10;
    Store->SumDelta = 0.0;
    Store->NoSumDelta = 0;
    Store->NoConvergenceFlagged = 0;
}


void (*VariableReleaseHook)(const Variable* var) = nullptr;

void DeleteVariable(Variable* var) {
    if (var->Private) return;
    if (VariableReleaseHook != nullptr) VariableReleaseHook(var);
    if (var->Touched) TouchAllVariables();  // its entry in the touched list must not be read
    FreeDependents(var);
    var->NDependents = 0;
    Store->NVars -= 1;
    if (var->Prev != nullptr)
        var->Prev->Next = var->Next;
    else
        Store->Variables = var->Next;
    if (var->Next != nullptr)
        var->Next->Prev = var->Prev;
    else
        Store->LastVariable = var->Prev;
    var->Prev = var->Next = nullptr;
    hash_delete(&Store->VarCache, var->Name);
    FreeVariable(var);
}

Variable* GetLastVariable() { return Store->LastVariable; }

void DeleteUnusedVariables() {
    Variable* next = nullptr;
    for (Variable* var = Store->Variables; var != nullptr; var = next) {
        next = var->Next;
        if (var->NDependents == 0) DeleteVariable(var);
    }
}

void Flag(const char* message) {
    Store->ErrorFlagMessage = message;
    Store->ErrorFlagged = 1;
}

const char* GetFlaggedErrorMessage() { return Store->ErrorFlagMessage; }

void ResetVariables() {
    for (Variable* var = Store->Variables; var != nullptr;) {
        Variable* next = var->Next;
        FreeVariable(var);
        var = next;
    }
    Store->ChangedList.Release();  // the variables are gone: nothing to unmark
    Store->ChangedListOpen = false;
    WatchVector<Variable*>().swap(Store->TouchedList);
    WatchVector<VariableState>().swap(Store->VariableLog);
    Store->AllTouched = false;
    Store->VariableLogOpen = false;
    Store->SequenceCounter = 0;
    Store->Variables = Store->LastVariable = nullptr;
    Store->NVars = 0;
    PoolRelease(Store->VariablePool);
    PoolRelease(Store->ShortNamePool);
    PoolRelease(Store->DependentsPool);
    if (Store->VarCache.hashfield != nullptr) hash_free(&Store->VarCache);
    Store->VarCache = {};
    Store->CurrentTimeMark = 0;
    Store->ErrorFlagged = 0;
    Store->ErrorFlagMessage = "(unknown)";
    ResetConvergenceTest();
    Store->DoConvergenceCheck = -1;
    WatchFree(Store->ValueText.heap);
    Store->ValueText = {};
    WatchFree(Store->ConstText.heap);  // the terms' number text, grown for a long constant
    Store->ConstText = {};
}

}  // namespace zenkor
