// The search behind "why". A subset run starts from open bounds (every variable at -1e7..1e7
// with the value, time mark and count it has now, the time counter as it is now) with only the
// subset queued, as a pre-solve after deleting every other formula would: bounds that earlier
// pre-solves derived are consequences of formulas, and kept, they would let a formula's
// consequence outlive its removal from the subset. Formulas outside the subset are marked as
// holding for the length of the search, so that a tightened bound queues none of them. The
// cycle limit ("allowcycles 0") keeps counting every formula of the model, so that a run's
// verdict does not grow more severe as its subset shrinks.
// Invariant: between runs the queue is empty and every formula and alternative is marked
// holding; at the end everything saved at the start is back, the queue and its current formula
// included.
#include "engine/why.h"

#include <algorithm>
#include <cstdio>

#include "base/session.h"
#include "base/settings.h"
#include "engine/session.h"
#include "engine/simultaneous.h"
#include "engine/solve.h"
#include "shell/printformula.h"
#include "shell/reader.h"
#include "shell/session.h"
#include "shell/timer.h"
#include "store/formula.h"
#include "store/queue.h"
#include "store/session.h"
#include "store/variable.h"

namespace zenkor {

namespace {

// What the first phase may change on a variable.
struct SavedVariable {
    double Value;
    double LowerBound;
    double UpperBound;
    uint32_t TimeMark;
    int32_t NEval;
};

struct QueuedFormula {
    Formula* Queued;
    uint8_t Reason;
};

// The state "why" puts back, and the search's working lists.
struct Search {
    WatchVector<Formula*> Candidates;    // in the order of Constraints
    WatchVector<SavedVariable> Saved;    // in the order of Variables
    WatchVector<uint8_t> IsTrue;         // every formula and alternative, in list order
    WatchVector<QueuedFormula> Queue;    // levels 0..10, each from head to tail
    Formula* Current = nullptr;          // the queue's current formula, if still in the store
    int CurrentReason = 0;
    uint32_t TimeMark = 0;
    int ErrorFlag = 0;
    const char* ErrorMessage = nullptr;
    int32_t Verbose = 0;
    WatchVector<int> Background;         // candidate indexes of the QuickXplain background
    WatchVector<int> Order;              // scratch: the members of a run, sorted
    bool TimedOut = false;
};


bool TakesPartInPhaseOne(const Formula* formula) {
    if (IsOrConstraint(formula)) return false;
    switch (formula->Type) {
        case FT_EQ:
        case FT_GE:
        case FT_LE:
        case FT_L_EQ:
        case FT_P_EQ:
        case FT_PRODUCT:
        case FT_MAX:
            return true;
        default:
            return false;  // circles are skipped; fix and unknown types derive nothing
    }
}

void Save(Search& search) {
    for (Variable* var = Store->Variables; var != nullptr; var = var->Next) {
        search.Saved.push_back(
            {var->Value, var->LowerBound, var->UpperBound, var->TimeMark, var->NEval});
    }
    Formula* const current = GetCurrentFormula();
    for (Formula* top = Store->Constraints; top != nullptr; top = top->Next) {
        if (TakesPartInPhaseOne(top)) search.Candidates.push_back(top);
        for (Formula* f = top; f != nullptr; f = f->OrNext) {
            search.IsTrue.push_back(f->IsTrue);
            // A current formula that was deleted since it was popped is not put back.
            if (f == current) search.Current = current;
        }
    }
    search.CurrentReason = GetCurrentReason();
    for (int level = 0; level < QUEUE_LEVELS; level++) {
        for (Formula* f = Store->QueueHead[level]; f != nullptr; f = f->QueueNext)
            search.Queue.push_back({f, f->QueueReason});
    }
    search.TimeMark = GetCurrentTimeMark();
    search.ErrorFlag = Store->ErrorFlagged;
    search.ErrorMessage = GetFlaggedErrorMessage();
    search.Verbose = Base->Zenkor.Verbose;
}

// Sets the IsTrue flag of every formula and alternative.
void MarkAllHolding() {
    for (Formula* top = Store->Constraints; top != nullptr; top = top->Next)
        for (Formula* f = top; f != nullptr; f = f->OrNext) f->IsTrue = 1;
}

void Restore(Search& search) {
    ClearQueue();
    size_t i = 0;
    for (Variable* var = Store->Variables; var != nullptr; var = var->Next, i++) {
        const SavedVariable& saved = search.Saved[i];
        var->Value = saved.Value;
        PutBounds(var, saved.LowerBound, saved.UpperBound);
        var->TimeMark = saved.TimeMark;
        var->NEval = saved.NEval;
    }
    SetCurrentTimeMark(search.TimeMark);
    // The queue is rebuilt by Push, which passes over formulas marked holding: the flags are
    // cleared first and put back last. A push and a pop make the current formula current again.
    for (Formula* top = Store->Constraints; top != nullptr; top = top->Next)
        for (Formula* f = top; f != nullptr; f = f->OrNext) f->IsTrue = 0;
    if (search.Current != nullptr) {
        Push(search.Current, search.CurrentReason);
        Pop();
    }
    for (const QueuedFormula& queued : search.Queue) Push(queued.Queued, queued.Reason);
    i = 0;
    for (Formula* top = Store->Constraints; top != nullptr; top = top->Next)
        for (Formula* f = top; f != nullptr; f = f->OrNext) f->IsTrue = search.IsTrue[i++];
    Flag(search.ErrorMessage);
    Store->ErrorFlagged = search.ErrorFlag;
    Base->Zenkor.Verbose = search.Verbose;
}

// Every variable as it was saved, with open bounds.
void OpenStart(const Search& search) {
    TouchAllVariables();  // written here directly: the next search starts them all afresh
    size_t i = 0;
    for (Variable* var = Store->Variables; var != nullptr; var = var->Next, i++) {
        const SavedVariable& saved = search.Saved[i];
        var->Value = saved.Value;
        PutBounds(var, -INFINITE_BOUND, INFINITE_BOUND);
        var->TimeMark = saved.TimeMark;
        var->NEval = saved.NEval;
    }
    SetCurrentTimeMark(search.TimeMark);
}

// The first phase on the candidates with the given indexes, queued in the order of
// Constraints. 1 they contradict, 0 they do not, -1 the run ran out of time (and the search
// stops).
int Contradicts(Search& search, const WatchVector<int>& members) {
    Engine->WhyRunFigures.Runs++;
    search.Order.assign(members.begin(), members.end());
    std::sort(search.Order.begin(), search.Order.end());
    OpenStart(search);
    for (int index : search.Order) {
        Formula* formula = search.Candidates[index];
        formula->IsTrue = 0;
        Push(formula, REASON_ALL);
    }
    StartTimeoutTimer();
    // A part of the formula set may let its bounds run away toward the infinite ones where the
    // whole set did not; such a run is cut off and taken as contradicting, as the pre-solve
    // would in the end when the time marks run out.
    const int consistent = Refine(WHY_POPS_PER_FORMULA * (static_cast<int64_t>(members.size()) + 1));
    const bool timed_out = RefineTimedOut();
    ClearQueue();
    for (int index : search.Order) search.Candidates[index]->IsTrue = 1;
    if (timed_out) {
        search.TimedOut = true;
        return -1;
    }
    return consistent ? 0 : 1;
}

// QuickXplain: the smallest part of the candidates lo..hi-1 that contradicts together with the
// background, which does not contradict on its own. `added`: the background grew since it was
// last run, so it may contradict by now and the part needed is empty.
void Explain(Search& search, bool added, int lo, int hi, WatchVector<int>& found) {
    if (added && Contradicts(search, search.Background) != 0) return;
    if (search.TimedOut) return;
    if (hi - lo == 1) {
        found.push_back(lo);
        return;
    }
    const int mid = lo + (hi - lo) / 2;
    const size_t base = search.Background.size();
    for (int i = lo; i < mid; i++) search.Background.push_back(i);
    WatchVector<int> right;
    Explain(search, true, mid, hi, right);
    search.Background.resize(base);
    if (search.TimedOut) return;
    search.Background.insert(search.Background.end(), right.begin(), right.end());
    Explain(search, !right.empty(), lo, mid, found);
    search.Background.resize(base);
    found.insert(found.end(), right.begin(), right.end());
}

// Drops formulas until every one is needed. After QuickXplain this is one run per formula,
// none dropped; it makes the result hold even where propagation is not monotone (its
// tolerances), so that a larger set could fail to contradict where a smaller one does.
void MakeIrreducible(Search& search, WatchVector<int>& set) {
    WatchVector<int> without;
    bool dropped = true;
    while (dropped && !search.TimedOut) {
        dropped = false;
        for (size_t i = 0; i < set.size() && !search.TimedOut;) {
            without.assign(set.begin(), set.end());
            without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
            if (Contradicts(search, without) == 1) {
                set.swap(without);
                dropped = true;
            } else {
                i++;
            }
        }
    }
}

// The search proper, between Save and Restore: 1 found, 0 none, -1 timeout.
int Find(Search& search, WatchVector<int>& set) {
    const int n = static_cast<int>(search.Candidates.size());
    WatchVector<int> all(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) all[static_cast<size_t>(i)] = i;
    const uint32_t start = GetTime();
    const int whole = Contradicts(search, all);
    Engine->WhyRunFigures.FullRunMicroseconds = GetTime() - start;
    if (whole <= 0) return whole;
    Explain(search, false, 0, n, set);
    if (search.TimedOut) return -1;
    const int verdict = Contradicts(search, set);
    if (verdict < 0) return -1;
    if (verdict == 0) set.swap(all);  // cannot happen where propagation is monotone
    MakeIrreducible(search, set);
    if (search.TimedOut) return -1;
    std::sort(set.begin(), set.end());
    return 1;
}

// The plain formulas the simultaneous solve takes, one connected set after the other (joined
// by shared variables), each in the order of Constraints.
WatchVector<WatchVector<Formula*>> ConnectedSets() {
    WatchVector<WatchVector<Formula*>> sets;
    WatchMap<const Formula*, size_t> position;  // candidates, by their place in Constraints
    size_t place = 0;
    for (Formula* top = Store->Constraints; top != nullptr; top = top->Next, place++)
        if (!IsOrConstraint(top) && SolvableAtOnce(top)) position.emplace(top, place);
    WatchSet<const Formula*> seen;
    for (Formula* top = Store->Constraints; top != nullptr; top = top->Next) {
        if (!position.count(top) || !seen.insert(top).second) continue;
        WatchVector<Formula*> set{top};
        for (size_t next = 0; next < set.size(); next++) {
            const Formula* formula = set[next];
            for (int j = 0; j < formula->NTerms; j++) {
                const Term* term = formula->Terms[j];
                if (term->Type != TERM_VAR) continue;
                const Variable* var = term->VarRef;
                for (uint32_t d = 0; d < var->NDependents; d++) {
                    Formula* other = var->Dependents[d];
                    if (position.count(other) && seen.insert(other).second) set.push_back(other);
                }
            }
        }
        std::sort(set.begin(), set.end(), [&position](const Formula* a, const Formula* b) {
            return position.at(a) < position.at(b);
        });
        sets.push_back(std::move(set));
    }
    return sets;
}

}  // namespace

int FindUnsolvableSet(WatchVector<Formula*>& formulas) {
    formulas.clear();
    for (WatchVector<Formula*>& set : ConnectedSets()) {
        // The search below solves the set once a formula: a larger one would take too long.
        if (set.size() > static_cast<size_t>(WHY_MAX_AT_ONCE)) return -1;
        if (FormulasAreSolvable(set)) continue;
        // Drops every formula without which the rest still has no solution.
        WatchVector<Formula*> without;
        for (size_t i = 0; i < set.size();) {
            without.assign(set.begin(), set.end());
            without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
            if (!FormulasAreSolvable(without))
                set.swap(without);
            else
                i++;
        }
        formulas.swap(set);
        return 1;
    }
    return 0;
}

int FindContradiction(WatchVector<Formula*>& formulas) {
    const uint32_t start = GetTime();
    Engine->WhyRunFigures = {0, 0, 0, 0};
    formulas.clear();
    int result = 0;
    {
        Search search;
        Save(search);
        Engine->WhyRunFigures.Candidates = static_cast<int32_t>(search.Candidates.size());
        Base->Zenkor.Verbose = 0;  // a trace of every run would bury the answer
        ClearQueue();
        MarkAllHolding();
        WatchVector<int> set;
        result = Find(search, set);
        if (result == 1)
            for (int index : set) formulas.push_back(search.Candidates[index]);
        Restore(search);
    }
    Engine->WhyRunFigures.Microseconds = GetTime() - start;
    return result;
}

namespace {

// One "number formula" line each, after a heading on a terminal; returns their count.
int ListContradicting(const WatchVector<Formula*>& formulas) {
    if (Shell->ShowPrompt) std::fprintf(Base->Out, "These formulas contradict each other:\n");
    for (const Formula* formula : formulas) {
        std::fprintf(Base->Out, "%d ", formula->Number);
        ListFormula(formula);
    }
    return static_cast<int>(formulas.size());
}

}  // namespace

int Why() {
    if (!IsInconsistent()) {
        // Bounds that held, and a search that found nothing: a set with no common solution.
        if (PreSolveFoundNoSolution() && Base->Zenkor.Simultaneous) {
            WatchVector<Formula*> formulas;
            const int found = FindUnsolvableSet(formulas);
            if (found == 1) return ListContradicting(formulas);
            if (found < 0) {
                std::fprintf(Base->Out,
                             "The formulas are too many to search for a set without a common "
                             "solution.\n");
                return -1;
            }
        }
        if (Shell->ShowPrompt)
            std::fprintf(Base->Out, "The formulas do not contradict each other.\n");
        return 0;
    }
    if (IsInconsistentByTimeout()) {
        std::fprintf(Base->Out,
                     "The last pre-solve ran out of time: there is no contradiction to explain.\n");
        return -1;
    }
    WatchVector<Formula*> formulas;
    const int found = FindContradiction(formulas);
    if (Base->Zenkor.PrintTimes) {
        std::fprintf(
            Base->Out,
            "Why: %d first-phase runs on %d formulas in %u us; the run on all took %u us\n",
            Engine->WhyRunFigures.Runs, Engine->WhyRunFigures.Candidates,
            Engine->WhyRunFigures.Microseconds, Engine->WhyRunFigures.FullRunMicroseconds);
    }
    if (found < 0) {
        std::fprintf(Base->Out, "The search for the contradicting formulas ran out of time.\n");
        return -1;
    }
    if (found == 0) {
        // The formula set changed since the pre-solve, or the bounds it started from were
        // stricter than the formulas (snapshots carry bounds in single precision).
        if (Shell->ShowPrompt)
            std::fprintf(Base->Out,
                         "With their bounds derived afresh, the formulas do not contradict each "
                         "other.\n");
        return 0;
    }
    return ListContradicting(formulas);
}

WhyFigures GetWhyFigures() { return Engine->WhyRunFigures; }

}  // namespace zenkor
