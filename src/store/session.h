// The state of one solver that the store keeps: the variables and their name table, the
// formulas and their number index, the queue, the pools their records come from, and the logs
// a search keeps to put them back. Reached through `Store`, the store's pointer to the record
// of the solver being run on this thread (see base/session.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/mallocwatch.h"
#include "base/session.h"
#include "store/formula_record.h"
#include "store/numberindex.h"
#include "store/string.hash.h"
#include "store/textbuffer.h"
#include "store/variable_record.h"

namespace zenkor {

constexpr int QUEUE_LEVELS = 11;                  // weights 0..10
constexpr int32_t MAX_FORMULA_NUMBER = 0xFFFFFF;  // the largest formula number handed out
constexpr std::size_t SHORT_NAME_BYTES = 16;      // a pool block for a name this long

// A variable's state as a search started with it; the bounds as the end of the search gives
// them back, in single precision. Its count and time mark are 0 then: a variable is logged
// right after the reset, or at its first write in the search, when it is still as the last
// search left it.
struct VariableState {
    Variable* var;
    double Value;
    float UpperBound;
    float LowerBound;
    double StartValue;
    uint8_t IsNewVal;
};

// A formula's Attachment, IsTrue and Variant as a search found them.
struct FormulaStateRecord {
    Formula* formula;
    uint8_t Attachment, IsTrue, Variant;
};

struct QueueStatisticsRec {
    int32_t MaxElems;  // largest QueueElems since the last reset
    int32_t PushNo;    // insertions
    int32_t PopNo;     // removals, by Pop or Extract
};

struct StoreSession {
    // Variables (store/variable.h).
    Variable* Variables = nullptr;     // head of the list of all variables, creation order
    Variable* LastVariable = nullptr;  // its tail
    int32_t NVars = 0;                 // number of variables in the list
    string_hash VarCache = {};         // name -> Variable; created on the first lookup
    uint32_t CurrentTimeMark = 0;      // the global time counter
    uint32_t SequenceCounter = 0;      // the Sequence of the variable made last
    int ErrorFlagged = 0;              // set by Flag; cleared by the solve driver
    const char* ErrorFlagMessage = "(unknown)";
    TextBuffer ValueText = {};
    // The convergence test over windows of 4 * NVars effective changes.
    double SumDelta = 0.0;
    int32_t NoSumDelta = 0;
    double OldSumDelta = 1e10;
    int NoConvergenceFlagged = 0;
    int DoConvergenceCheck = -1;  // -1 not yet decided, 0 off, 1 on
    // The changed list, the touched list and the variable log of a search; their room is
    // kept between searches.
    bool ChangedListOpen = false;
    int32_t DriftedVariables = 0;
    WatchList<Variable*> ChangedList;
    bool VariableLogOpen = false;
    WatchVector<Variable*> TouchedList;
    WatchVector<VariableState> VariableLog;
    bool LogInListOrder = false;  // the log was opened over every variable, in list order
    bool AllTouched = false;  // the touched list is not kept: every variable may differ
    WatchPool VariablePool{(sizeof(Variable) + 7) / 8 * 8};
    WatchPool ShortNamePool{SHORT_NAME_BYTES};
    WatchPool DependentsPool{2 * sizeof(Formula*)};

    // Formulas (store/formula.h).
    Formula* Constraints = nullptr;                   // head of the top-level formulas
    Formula* LastConstraint = nullptr;                // tail
    int32_t FormulaNo = 1;                            // the next number to hand out, from 1
    NumberIndex FormulaIndex;                         // number -> formula
    int32_t FormulaNumberLimit = MAX_FORMULA_NUMBER;  // lower only in tests of the reuse
    int32_t ReuseCursor = 1;                          // where the search for a free number goes on
    bool FormulaStateLogOpen = false;
    WatchVector<FormulaStateRecord> FormulaStateLog;
    bool AllFormulasCounted = false;       // the list is not kept: every formula may be counted
    int32_t NCountedFormulas = 0;          // notes since the last reset
    WatchVector<int32_t> CountedFormulas;  // numbers
    WatchPool TermPool{sizeof(Term)};
    WatchPool FormulaPool{(sizeof(Formula) + 7) / 8 * 8};
    WatchPool TermArrayPool4{4 * sizeof(Term*)};
    WatchPool TermArrayPool6{6 * sizeof(Term*)};
    TextBuffer ConstText = {};  // the terms' number texts

    // The queue (store/queue.h).
    Formula* QueueHead[QUEUE_LEVELS] = {};  // first formula of each level (read by snapshots)
    Formula* QueueTail[QUEUE_LEVELS] = {};
    int32_t QueueElems = 0;  // number of queued formulas
    Formula* CurrentFormula = nullptr;
    int CurrentReason = 0;
    QueueStatisticsRec QueueStatistics = {0, 0, 0};
};

extern thread_local constinit StoreSession* Store ZENKOR_SESSION_POINTER;

}  // namespace zenkor
