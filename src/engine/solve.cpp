// The solve driver. Invariants: a search (SolveSearch) leaves every variable and formula state
// as it found them, except the variables that the best branch changed, which carry that
// branch's values rounded to integers; at its end State is 0 and no variable is marked new.
// Branches are separated by snapshots (buffers kept from solve to solve, grown with the model),
// never by threads; the formula states come back at the end from the log of what changed.
#include "engine/solve.h"

#include <cstdio>

#include "base/exit.h"
#include "base/session.h"
#include "base/settings.h"
#include "engine/analyse.h"
#include "engine/session.h"
#include "engine/simultaneous.h"
#include "engine/solution.h"
#include "engine/taskqueue.h"
#include "engine/why.h"
#include "kinds/slv.maximum.h"
#include "kinds/slv.pointeq.h"
#include "kinds/slv.product.h"
#include "kinds/solve.circle.h"
#include "kinds/solve.linear.h"
#include "messages/fork.h"
#include "messages/statistics.h"
#include "shell/main.h"
#include "shell/printformula.h"
#include "shell/reader.h"
#include "shell/session.h"
#include "shell/timer.h"
#include "store/formula.h"
#include "store/queue.h"
#include "store/session.h"
#include "store/variable.h"

namespace zenkor {


const char* const ContradictBanner =
    " ####    ####   #    #  ######  #####     ##    #####   ######   ####   ######\n"
    "#    #  #    #  ##   #    ##    #    #   #  #   #    #    ##    #    #    ##\n"
    "#       #    #  # #  #    ##    #    #  #    #  #    #    ##    #         ##\n"
    "#       #    #  #  # #    ##    #####   ######  #    #    ##    #         ##\n"
    "#    #  #    #  #   ##    ##    #   #   #    #  #    #    ##    #    #    ##\n"
    " ####    ####   #    #    ##    #    #  #    #  #####   ######   ####     ##\n";

const char* const TimeoutBanner =
    "######  ######  #    #  ######   ####   #    #  ######\n"
    "  ##      ##    ##  ##  #       #    #  #    #    ##\n"
    "  ##      ##    # ## #  #####   #    #  #    #    ##\n"
    "  ##      ##    #    #  #       #    #  #    #    ##\n"
    "  ##      ##    #    #  #       #    #  #    #    ##\n"
    "  ##    ######  #    #  ######   ####    ####     ##\n"
    "\n";

const char* const NoSolutionBanner =
    "#    #   ####\n"
    "##   #  #    #\n"
    "# #  #  #    #\n"
    "#  # #  #    #\n"
    "#   ##  #    #\n"
    "#    #   ####\n"
    "\n"
    "\n"
    " #####   ####   #       #    #  ######  ######   ####   #    #\n"
    "#       #    #  #       #    #    ##      ##    #    #  ##   #\n"
    " ####   #    #  #       #    #    ##      ##    #    #  # #  #\n"
    "     #  #    #  #       #    #    ##      ##    #    #  #  # #\n"
    "     #  #    #  #       #    #    ##      ##    #    #  #   ##\n"
    "#####    ####   ######   ####     ##    ######   ####   #    #\n";

const char* const UnsolveableMark =
    "      ***\n"
    "     *****\n"
    "     *****\n"
    "     *****      U N S O L V E A B L E   !!!\n"
    "      ***\n"
    "      ***\n"
    "       *\n"
    "\n"
    "      ***\n"
    "      ***\n";

namespace {

constexpr int BUDGET_CHECK_POPS = 64;  // pops between two looks at the budget and SIGINT


// A value rounded as the start value of a search keeps it: whole units as the int they always
// were (saturated), or with the setting "decimals" that many decimals.
double StartValueOf(double value) {
    return Base->Zenkor.Decimals == 0 ? RoundWholeUnits(value) : RoundResult(value);
}

// Snapshots into a kept buffer that grows with the model.
// Queues every top-level formula with the value-changed reason, as for the pre-solve's search.
void PushAllFormulas() {
    for (Formula* formula = Store->Constraints; formula != nullptr; formula = formula->Next) {
        Push(formula, REASON_VALUE);
    }
}

void BackUpVariables(SnapshotBuffer& buffer) {
    unsigned char* room = SnapshotRoom(buffer, VariablesSnapshotSize() + 1);
    CreateMsgVariables(room, SnapshotCapacity(buffer));
}

// The solving step of the formula's kind: nonzero when the formula is now satisfied. Types
// without a solver (fix, unspecified, unknown) count as solved.
int SolveFormula(Formula* formula) {
    switch (formula->Type) {
        case FT_EQ:
        case FT_GE:
        case FT_LE:
        case FT_L_EQ:
            return SolveLinear(formula);
        case FT_P_EQ:
            return SolvePointEqual(formula);
        case FT_R_EQ:
            return SolveCircle(formula);
        case FT_PRODUCT:
            return SolveProduct(formula);
        case FT_MAX:
            return SolveMaximum(formula);
        default:
            return 1;
    }
}

// A linear formula whose bounds are derived already (see DeriveLinearBounds): RefineFormula
// would only clear the error flag, which the loop has just done, and report it consistent.
// Only the linear derivation sets BoundsDerived, so the mark alone says the formula is linear.
inline bool LinearBoundsStand(const Formula* formula, bool verbose) {
    return formula->BoundsDerived && !verbose;
}

// The variables marked new when the current search started (a handful: those of one "val"
// line). Nothing sets or clears a mark during a search (snapshots restore the same marks), so
// clearing these clears them all; with more than fit here, every variable is visited.

// A variable marked new, at the start of a search (kept apart: the reset walks every
// variable, and only a few are marked).
[[gnu::noinline]] void NoteNewValueVariable(Variable* var) {
    if (Engine->NNewValueVars < NEW_VALUE_VARS) Engine->NewValueVars[Engine->NNewValueVars] = var;
    Engine->NNewValueVars++;
    ListChangedVariable(var);
}

// The resets at the start of a search, ResetNEval, ResetProcessAttachment and ResetTimeStamps,
// for what may differ from the start state: the formulas the last searches counted and the
// variables written since (on a large model every walk over the store is a pass through
// memory). The variables marked new are noted on the way.
inline void ResetVariableForSearch(Variable* var, bool whole) {
    var->NEval = 0;
    var->StartValue = whole ? RoundWholeUnits(var->Value) : RoundResult(var->Value);
    var->TimeMark = 0;
    if (var->IsNewVal) NoteNewValueVariable(var);
}

void ResetForSearch() {
    ResetFormulaCounts();
    Engine->NNewValueVars = 0;
    // Every count becomes 0: from here on the variables that change are listed, and the ones
    // given new values with them, so that the list holds every variable the solution shows.
    OpenChangedList();
    const bool whole = Base->Zenkor.Decimals == 0;  // StartValueOf, decided once
    OpenVariableLog([whole](Variable* var) { ResetVariableForSearch(var, whole); });
    SetCurrentTimeMark(1);
}

// Clears every new-value mark.
void ClearAllNewValueMarks() {
    for (Variable* var = Store->Variables; var != nullptr; var = var->Next) var->IsNewVal = 0;
}

// The end of a search: every new-value mark is cleared.
void ClearNewValueMarks() {
    if (Engine->NNewValueVars > NEW_VALUE_VARS) {
        ClearAllNewValueMarks();
    } else {
        for (int i = 0; i < Engine->NNewValueVars; i++) Engine->NewValueVars[i]->IsNewVal = 0;
    }
    Engine->NNewValueVars = 0;
}

// The next branch of the search: the oldest task restored (0 when there is none). Only then
// do the variables leave the values of the branch that ran last, so a message of the stored
// solution still to be taken from them is written first.
int NextBranch() {
    if (Engine->CurrentLoad < 1 || Engine->TaskQueueHead == nullptr) return 0;  // as PopTask
    LeaveStoredBranch();
    return PopTask();
}

// Whether the search must stop now: SIGINT on a terminal, or the search's time budget spent.
// Once it says so, it keeps saying so until the next search starts.
bool SearchMustStop() {
    if (Engine->SearchCut) return true;
    if (Base->SolveInterrupted) {
        Engine->SearchCut = 1;
    } else if (Base->Zenkor.SearchTime > 0.0) {
        const double spent = static_cast<double>(GetTime() - Engine->SearchStart) / 1e6;
        if (spent >= Base->Zenkor.SearchTime) Engine->SearchCut = 1;
    }
    return Engine->SearchCut != 0;
}

// Marks a solve running for the signal handler, for the length of a scope.
struct RunningSolve {
    RunningSolve() {
        Base->SolveInterrupted = 0;
        Base->SolveRunning = 1;
    }
    ~RunningSolve() {
        Base->SolveRunning = 0;
        Base->SolveInterrupted = 0;
    }
};

}  // namespace

bool IsInconsistent() { return Engine->Inconsistent != 0; }

void ResetSolveDriver() {
    Engine->Inconsistent = 0;
    Engine->InconsistentByTimeout = 0;
    Engine->RefineTimeout = 0;
    Engine->PreSolveSearchFailed = 0;
    Engine->QueueAllFormulas = 0;
    Engine->NNewValueVars = 0;
    Base->State = STATE_NORMAL;
}
bool IsInconsistentByTimeout() { return Engine->InconsistentByTimeout != 0; }
bool RefineTimedOut() { return Engine->RefineTimeout != 0; }
bool PreSolveFoundNoSolution() { return Engine->PreSolveSearchFailed != 0; }

int RefineFormula(Formula* formula) {
    Store->ErrorFlagged = 0;
    int result = 2;
    switch (formula->Type) {
        case FT_EQ:
        case FT_GE:
        case FT_LE:
        case FT_L_EQ:
            result = DeriveLinearBounds(formula);
            break;
        case FT_P_EQ:
            result = DerivePointeqBounds(formula);
            break;
        case FT_R_EQ:
            result = DeriveCircleBounds(formula);
            break;
        case FT_PRODUCT:
            result = DeriveProductBounds(formula);
            break;
        case FT_MAX:
            result = DeriveMaxBounds(formula);
            break;
        default:
            break;  // no bound derivation: consistent
    }
    // A message flagged while deriving is no error of the solver that follows; it stays
    // readable for the relaxation texts.
    Store->ErrorFlagged = 0;
    return result == 1 ? 0 : 1;
}

int Refine(int64_t max_pops, bool limit_contradicts) {
    Engine->RefineTimeout = 0;
    const int64_t steps = max_pops;
    for (;;) {
        Formula* formula = Pop();
        if (formula == nullptr) return 1;
        // Stopped by SIGINT: the bounds found so far are sound, and the search stops at once.
        if (Base->SolveInterrupted) {
            ClearQueue();
            return 1;
        }
        if (max_pops-- <= 0) {
            if (limit_contradicts) {  // bounds that keep running away: taken as contradictory
                if (Base->Zenkor.Verbose)
                    std::fprintf(Base->Out, "Unsolveable, Reason: the bounds do not settle\n");
                return 0;
            }
            // Every bound derived so far is sound: stopping loses only narrowing.
            if (Base->Zenkor.Verbose) {
                std::fprintf(Base->Out,
                             "Presolve - Phase I stopped after %lld steps with bounds still "
                             "narrowing\n",
                             static_cast<long long>(steps));
            }
            ClearQueue();
            return 1;
        }
        if (IsOrConstraint(formula) || formula->Type == FT_R_EQ) {
            if (Base->Zenkor.Verbose) std::fprintf(Base->Out, "Skip formula\n");
            continue;
        }
        if (Base->Zenkor.Verbose) PrintFormula(formula);
        if (!RefineFormula(formula)) return 0;
        if (CheckTimeout()) {
            if (Base->Zenkor.Verbose) std::fprintf(Base->Out, "Unsolveable, Reason: timeout\n");
            Engine->RefineTimeout = 1;
            return 0;
        }
    }
}

int64_t PreSolveStepLimit() {
    if (Base->Zenkor.Timeout > 0) return INT64_MAX;
    return PRESOLVE_MIN_POPS +
           PRESOLVE_POPS_PER_FORMULA * static_cast<int64_t>(Base->Zenkor.NFormulas);
}

int PreSolve() {
    RunningSolve running;
    StartTimeoutTimer();
    if (Base->Zenkor.Verbose) std::fprintf(Base->Out, "Presolve - Phase I ...\n");
    // The first phase runs over every formula and may write any variable, and the backup is a
    // walk over all of them anyway: the search after it starts them all afresh.
    TouchAllVariables();
    BackUpVariables(Engine->PreSolveBackup);
    // The time counter belongs with the marks the snapshot holds: a Phase I that ran it past
    // its limit would otherwise leave every later value change refused.
    const uint32_t time_mark = GetCurrentTimeMark();
    // The cycle limit of the first phase counts its own changes, not those of the "set" and
    // "val" lines before it: the counts start at 0 and get their earlier part back after it.
    WatchVector<int32_t> counts;
    counts.reserve(static_cast<size_t>(Store->NVars));
    for (Variable* var = Store->Variables; var != nullptr; var = var->Next) {
        counts.push_back(var->NEval);
        var->NEval = 0;
    }
    int ok = Refine(PreSolveStepLimit(), false);
    if (ok) {
        size_t i = 0;
        for (Variable* var = Store->Variables; var != nullptr; var = var->Next)
            var->NEval += counts[i++];
        PrintValues();
    } else {
        // Undoes every value and bound change of Phase I.
        ReceiveVariables(SnapshotData(Engine->PreSolveBackup));
        SetCurrentTimeMark(time_mark);
        // The formulas it popped are out of the queue: the next "new" starts as after a
        // deletion, every bound open and every formula queued.
        Shell->DoResetBounds = 1;
    }
    // Only a failed Phase I needs the backup; a large model's room for it is given back before
    // the search (and the snapshots of its OR branches) starts.
    ReleaseSnapshot(Engine->PreSolveBackup);
    Engine->Inconsistent = !ok;
    Engine->InconsistentByTimeout = !ok && Engine->RefineTimeout;
    Engine->PreSolveSearchFailed = 0;
    Engine->QueueAllFormulas = 0;
    if (ok) {
        PushAllFormulas();
        if (Base->Zenkor.Verbose) std::fprintf(Base->Out, "Presolve - Phase II ...\n");
        ok = SolveSearch();
        Engine->PreSolveSearchFailed = !ok;
        Engine->QueueAllFormulas = !ok;
    }
    if (!ok && Shell->ShowPrompt) fputs(ContradictBanner, Base->Err);
    return ok;
}

int Solve() {
    if (Engine->Inconsistent) {
        if (Shell->ShowPrompt) fputs(ContradictBanner, Base->Err);
        // The refused solve was the one the new values were given for.
        ClearAllNewValueMarks();
        return 0;
    }
    RunningSolve running;
    if (Base->Zenkor.Verbose) std::fprintf(Base->Out, "Solve - Phase II ...\n");
    // Until a search finds a solution after a pre-solve whose search found none, only the
    // formulas of the changed variables would be queued, and a reply of 0 would speak for them
    // alone: the whole model is queued instead.
    if (Engine->QueueAllFormulas) PushAllFormulas();
    const int result = SolveSearch();
    if (result) Engine->QueueAllFormulas = 0;
    return result;
}

void InstallSolver() {
    Solver = {InitSolveCircle, PreSolve, Solve, Analyse, Why};
    SaveAlternative = PushTask;
}

int SolveSearch() {
    if (Base->Zenkor.PrintTimes) {
        std::fprintf(Base->Out, "Starting: ");
        PrintTime();
        RequestStatistics();
    }
    ResetQueueStatistics();
    ResetSolution();
    ResetForSearch();  // ResetNEval, ResetTimeStamps and ResetProcessAttachment
    StartTimeoutTimer();
    Base->State = STATE_NORMAL;

    // The variables' log was opened by the reset; the formula states come back from a log too.
    OpenFormulaStateLog();
    const uint32_t time_mark = GetCurrentTimeMark();  // restored with the logs

    int result = 0;
    int branches = 0;
    Engine->SearchCut = 0;
    Engine->SearchStart = GetTime();
    do {
        result |= SolveConstraints();
        branches++;
        if (Base->Zenkor.Verbose && branches % 100 == 0)
            fprintf(Base->Err, "%d answers\n", branches);
    } while (!SearchMustStop() && NextBranch());
    if (Engine->SearchCut) {
        // The branches not tried are dropped; the best one stored so far is the solution.
        unsigned char* block = nullptr;
        while (PopTaskPointer(&block)) WatchFree(block);
        fprintf(Base->Err, "The search was cut short (%s) after %d branches.\n",
                Base->SolveInterrupted ? "interrupted" : "out of time", branches);
    }

    if (Base->Zenkor.PrintTimes) {
        std::fprintf(Base->Out, "%d answers\n", branches);
        std::fprintf(Base->Out, "Endergebnis: ");
        PrintTime();
    }
    // Mostly the branch stored last is the one that ran last: its values are still there.
    const bool at_hand = StoredSolutionAtHand();
    // ... and mostly the log holds every variable in list order: the variables are put back
    // in the walk that prints them.
    const bool in_one_walk = at_hand && VariableLogInListOrder();
    if (!at_hand) {
        LeaveStoredBranch();
        UndoVariableStates();
    } else if (!in_one_walk) {
        UndoVariableStatesKeepingCounted();
    }
    UndoFormulaStates();
    // The marks are back to the start of the search, and so is their counter: a branch that
    // ran it past its limit must not leave the next "val" refused, its formulas unqueued.
    SetCurrentTimeMark(time_mark);
    if (Base->Zenkor.PrintTimes) {
        std::fprintf(Base->Out, "Number of pops: %d\n", GetQueueStatistics().PopNo);
        std::fprintf(Base->Out, "Number of solutions: %d\n", branches);
    }

    Base->State = STATE_WRITE_BACK;
    if (in_one_walk) {
        PrintValuesPuttingBack();
    } else if (at_hand || RestoreSolution()) {
        PrintValues();  // from the changed list, which holds every variable it shows
    } else {
        // A branch that moved its given values by a million units or more in all is not
        // stored: with nothing written back, the solve found nothing it could apply.
        result = 0;
        if (Shell->ShowPrompt) fputs(NoSolutionBanner, Base->Err);
    }
    CloseChangedList();
    Base->State = STATE_NORMAL;
    ClearNewValueMarks();
    Store->ErrorFlagged = 0;
    RequestStatistics();
    return result;
}

namespace {

// Only a search with a budget, or one on a terminal (SIGINT), is watched while it runs.
bool SearchIsWatched() { return Base->Zenkor.SearchTime > 0.0 || Shell->ShowPrompt; }

// SolveConstraints with the trace on or off, and with the search looked at (watched, or under
// a timeout) or not. Neither changes while the queue is worked off: in the common form, the
// loop has no test of them left.
template <bool verbose, bool looked_at>
int SolveConstraintsAs() {
    ResetConvergenceTest();
    Base->State = STATE_NORMAL;
    int at_once[2] = {0, 0};  // simultaneous solves in this branch, before and after relaxing
    const bool watched = SearchIsWatched();
    int until_check = BUDGET_CHECK_POPS;
    const bool timed = Base->Zenkor.Timeout != 0;
    while (Formula* formula = Pop()) {
        if constexpr (looked_at) {
            // A search cut short ends its branch unfinished: that branch yields no solution.
            // The budget and SIGINT are looked at every BUDGET_CHECK_POPS pops.
            if (watched && --until_check == 0) {
                until_check = BUDGET_CHECK_POPS;
                if (SearchMustStop()) {
                    Base->State = STATE_GIVEN_UP;
                    ClearQueue();
                    break;
                }
            }
            if (timed && TimeoutPassed()) {
                Unsolveable();
                if (Base->State == STATE_GIVEN_UP) {
                    fputs(TimeoutBanner, Base->Err);
                    break;
                }
                // Only relaxed: the popped formula is worked on below as usual.
            }
        }
        // A plain formula (no alternatives) is its own choice; its test is its mark. Its
        // dispatch mark shows in the trace only (Push, the simultaneous solve and the
        // snapshots' readers take a plain formula alike either way, and the state log puts it
        // back to 0 at the end): without the trace it is not set, which spares the log an
        // entry for every formula the search takes up.
        Formula* chosen = formula;
        if (formula->OrNext == nullptr && formula->OrRoot == formula) {
            if (formula->IsTrue) continue;
            if (verbose && formula->Attachment == 0) {
                NoteFormulaState(formula);
                formula->Attachment = 2;
            }
        } else {
            if (ConstraintIsTrue(formula)) continue;
            chosen = DispatchOrFormula(formula);
        }
        if (chosen->NEval++ == 0) NoteCountedFormula(chosen);
        Store->ErrorFlagged = 0;
        if (verbose) PrintFormula(chosen);

        // A linear formula whose bounds are derived already goes straight to its solver, and
        // most of its steps end at once: solved, nothing flagged, no divergence (the linear
        // step never gives the search up).
        int ok;
        bool refined = true;
        if (LinearBoundsStand(chosen, verbose)) {
            ok = LinearStepFails(chosen) == 0;
            if (ok && !Store->ErrorFlagged && !ConvergenceTestFailed()) continue;
        } else {
            ok = refined = RefineFormula(chosen) != 0;
            if (ok) ok = SolveFormula(chosen);
            if (ok && !Store->ErrorFlagged && !ConvergenceTestFailed()) {
                if (Base->State == STATE_GIVEN_UP) break;
                continue;
            }
        }
        bool cycle_limit = false;
        if (refined) {
            if (ok && Store->ErrorFlagged) {
                fprintf(Base->Err, "%d: Solved && ErrorFlaged: '%s'  ftype: %d\n", pid,
                        GetFlaggedErrorMessage(), chosen->Type);
            }
            cycle_limit =
                !ok && Store->ErrorFlagged && IsCycleLimitMessage(GetFlaggedErrorMessage());
        }
        Store->ErrorFlagged = 0;

        int diverging = ConvergenceTestFailed();
        // Formulas that keep re-queuing one another: their set is solved at once, a bounded
        // number of times in each state of the branch, and propagation goes on from there.
        // The set is first the formulas taken up again and again, then all that are joined.
        if ((diverging || cycle_limit) && Base->Zenkor.Simultaneous &&
            Base->State < STATE_GIVEN_UP && at_once[Base->State]++ < SIMULTANEOUS_ATTEMPTS &&
            (SolveCycleAtOnce(chosen, false) || SolveCycleAtOnce(chosen, true))) {
            Store->ErrorFlagged = 0;
            ResetConvergenceTest();
            continue;
        }
        if (!ok || diverging) {
            if (Base->Zenkor.Verbose) {
                std::fprintf(Base->Out, "Unsolveable: Formula not solveable:\n");
                PrintFormula(chosen);
                if (diverging) std::fprintf(Base->Out, "ConvergenceTestFailed!\n");
            }
            Unsolveable();
        }
        if (Base->State == STATE_GIVEN_UP) break;
    }
    if (Base->State == STATE_GIVEN_UP) return 0;

    int64_t quality = 0;
    int64_t nvquality = 0;
    CalculateQuality(&quality, &nvquality);
    StoreSolution(quality, nvquality);
    return 1;
}

}  // namespace

int SolveConstraints() {
    const bool looked_at = SearchIsWatched() || Base->Zenkor.Timeout != 0;
    if (Base->Zenkor.Verbose != 0)
        return looked_at ? SolveConstraintsAs<true, true>() : SolveConstraintsAs<true, false>();
    return looked_at ? SolveConstraintsAs<false, true>() : SolveConstraintsAs<false, false>();
}

int Unsolveable() {
    const char* message = GetFlaggedErrorMessage();
    if (Base->State == STATE_NORMAL) {
        if (Base->Zenkor.Verbose) {
            std::fprintf(Base->Out, "\n---------- Relaxing ----------\n");
            std::fprintf(Base->Out, "Reason: %s\n", message);
        }
        Unpop();
        Base->State = STATE_RELAXED;
        ResetConvergenceTest();
        return 0;
    }
    if (Base->Zenkor.Verbose) {
        std::fprintf(Base->Out, "Unsolveable, Reason: %s\n", message);
        fputs(UnsolveableMark, Base->Out);
        std::fprintf(Base->Out, "REASON: %s\n", message);
        std::fprintf(Base->Out, "Unsolveable: Given up.  Current constraint set:\n");
        PrintConstraintSet();
    }
    Base->State = STATE_GIVEN_UP;
    ClearQueue();
    return 1;
}

Formula* DispatchOrFormula(Formula* formula) {
    // Every alternative but the last: open ones become tasks. The last one (or a plain
    // formula) is taken unless it was handed over, which never happens: only a root or an
    // alternative chosen in this branch is ever queued, and the last never gets Attachment 1.
    Formula* alternative = formula;
    for (; alternative->OrNext != nullptr; alternative = alternative->OrNext) {
        if (alternative->Attachment == 1) continue;
        if (alternative->Attachment != 0) return alternative;
        // Save a branch in which this alternative is the chosen one, then hand it over.
        NoteFormulaState(alternative);
        alternative->Attachment = 2;
        PushTask(alternative);
        alternative->Attachment = 1;
    }
    if (alternative->Attachment == 0) {
        NoteFormulaState(alternative);
        alternative->Attachment = 2;
    }
    return alternative;
}

bool ConstraintIsTrue(Formula* formula) {
    if (!IsOrConstraint(formula)) return formula->IsTrue != 0;
    Formula* root = formula->OrRoot;
    for (Formula* other = root->OrNext; other != nullptr; other = other->OrNext) {
        if (other->Attachment != 0) return false;  // dispatched: solve the chosen alternative
    }
    for (Formula* alternative = root; alternative != nullptr; alternative = alternative->OrNext) {
        if (alternative->IsTrue) return true;
        switch (alternative->Type) {
            case FT_EQ:
            case FT_GE:
            case FT_LE:
            case FT_L_EQ:
                if (LinearFormulaIsTrue(alternative)) return true;
                break;
            case FT_P_EQ:
            case FT_R_EQ:
                return false;
            case FT_PRODUCT:
                if (ProductFormulaIsTrue(alternative)) return true;
                break;
            case FT_MAX:
                if (MaxFormulaIsTrue(alternative)) return true;
                break;
            default:
                break;  // not true; the test goes on
        }
    }
    return false;
}

void ResetNEval() {
    for (Formula* formula = Store->Constraints; formula != nullptr; formula = formula->Next) {
        for (Formula* alternative = formula; alternative != nullptr;
             alternative = alternative->OrNext) {
            alternative->NEval = 0;
        }
    }
    for (Variable* var = Store->Variables; var != nullptr; var = var->Next) {
        var->NEval = 0;
        var->StartValue = StartValueOf(var->Value);
    }
}

void ResetProcessAttachment() {
    for (Formula* formula = Store->Constraints; formula != nullptr; formula = formula->Next) {
        for (Formula* alternative = formula; alternative != nullptr;
             alternative = alternative->OrNext) {
            alternative->Attachment = 0;
        }
    }
}

}  // namespace zenkor
