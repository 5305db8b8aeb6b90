// The packers and unpackers of the message layer. In this process they are the snapshots of the
// search; the senders of the distributed setting pack the same layouts and hand them to the
// empty transport. Every field is written with memcpy at its offset (WriteField), the header in
// full, so a packed buffer holds no undefined byte before its end mark.
#include "messages/fork.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/diagnostics.h"
#include "base/exit.h"
#include "base/mallocwatch.h"
#include "base/session.h"
#include "base/settings.h"
#include "base/state.h"
#include "messages/message.h"
#include "messages/session.h"
#include "store/formula.h"
#include "store/queue.h"
#include "store/session.h"
#include "store/variable.h"

namespace zenkor {

const char* const MessageTypeStrings[MESSAGE_TYPE_COUNT] = {
    "(MT_NULL_0)",        "(MT_NULL_1)",      "MT_DBGMESSAGE", "MT_DBGSETTINGS",
    "MT_PID",             "MT_FORMULA",       "MT_FORMULASTATES", "MT_VARIABLES",
    "MT_QUEUES",          "MT_QUALITY",       "MT_SEND_SOLUTION", "MT_SOLUTION",
    "MT_VARNAME",         "MT_SEND_TASK",     "MT_STOP",       "MT_SEND_STATISTICS",
    "MT_STATISTICS",      "MT_LB_REQUEST",    "MT_LB_INFORM",  "MT_TERMINATEMARK",
    "MT_TIDS",            "MT_RESET",         "MT_CLUSTERINFO", "MT_VALUES",
    "(MT_END)"};


// Formula numbers and quarks must never read as end marks. No formula number has the states'
// mark in its low 16 bits; numbers and quarks of any size travel with their high part in the
// record's padding, and readers count records instead of trusting the marks.
static_assert(FORMULA_NUMBER_MARK == FSTATES_END_MARK);
static_assert(MAX_FORMULA_NUMBER <= 0xFFFFFF);
static_assert(QUEUES_END_MARK > MAX_WEIGHT && QUEUE_LEVELS == MAX_WEIGHT + 1);

namespace {

// The whole header: reserved bytes zero, Source = this process, the type; no size yet.
void WriteHeader(unsigned char* buffer, MessageType type) {
    std::memset(buffer, 0, MSG_HEADER_SIZE);
    SetMsgSource(buffer, pid);
    SetMsgType(buffer, type);
}

// The capacity test of every packer: a size that does not fit ends the program.
void TestCapacity(int size, int capacity, const char* format) {
    if (size > capacity - 1) {
        dbprintf(Base->Err, format, size);
        Exit(1);
    }
}

// Records counted from the true size: the inverse of the size formulas.
int VariablesCount(const unsigned char* buffer) { return (GetMsgSize(buffer) - 80) / 32; }
int FormulaStatesCount(const unsigned char* buffer) { return (GetMsgSize(buffer) - 20) / 6 - 1; }

// The formula behind this one in the order of the formula states: its next alternative, else
// the top-level formula after its chain.
Formula* NextInStatesOrder(const Formula* f) {
    if (f->OrNext) return f->OrNext;
    return f->OrRoot ? f->OrRoot->Next : f->Next;
}

}  // namespace

double RoundHalfAway(double x) { return RoundHalfAwayWhole(x); }

int CreateMsgVariables(unsigned char* buffer, int capacity) {
    const int size = VariablesSnapshotSize();
    TestCapacity(size, capacity, "FATAL(CreateMsgVariables): BlockSize ist zu gross: %d\n");

    WriteHeader(buffer, MT_VARIABLES);
    std::memset(buffer + MSG_HEADER_SIZE, 0, VARS_RECORDS_OFFSET - MSG_HEADER_SIZE);
    unsigned char* rec = buffer + VARS_RECORDS_OFFSET;
    for (const Variable* v = Store->Variables; v; v = v->Next, rec += VARS_RECORD_SIZE) {
        const uint32_t quark = static_cast<uint32_t>(v->Quark);
        // A count beyond 16 bits is held at 65535 rather than wrapped, so a changed variable
        // never comes back as unchanged.
        const uint16_t neval = v->NEval < 0 ? 0 : v->NEval > 0xFFFF ? 0xFFFF : v->NEval;
        std::memset(rec, 0, VARS_RECORD_SIZE);
        WriteField<double>(rec, VAR_REC_VALUE, v->Value);
        WriteField<float>(rec, VAR_REC_UPPER, static_cast<float>(v->UpperBound));
        WriteField<float>(rec, VAR_REC_LOWER, static_cast<float>(v->LowerBound));
        // Whole units, as the record keeps them (with decimals the start value stays in the
        // variable: it does not change within a search, so it is not read back).
        const double start = v->StartValue;
        WriteField<int32_t>(rec, VAR_REC_STARTVALUE,
                            start >= INT32_MAX   ? INT32_MAX
                            : start <= INT32_MIN ? INT32_MIN
                                                 : static_cast<int32_t>(RoundHalfAway(start)));
        WriteField<uint32_t>(rec, VAR_REC_TIMEMARK, v->TimeMark);
        WriteField<uint16_t>(rec, VAR_REC_QUARK, static_cast<uint16_t>(quark & 0xFFFF));
        WriteField<uint16_t>(rec, VAR_REC_NEVAL, neval);
        WriteField<uint8_t>(rec, VAR_REC_ISNEWVAL, v->IsNewVal);
        WriteField<uint16_t>(rec, VAR_REC_QUARK_HIGH, static_cast<uint16_t>(quark >> 16));
    }
    WriteField<uint16_t>(rec, VAR_REC_QUARK, VARS_END_MARK);
    SetMsgSize(buffer, size);
    return size;
}

void ReceiveVariables(const unsigned char* buffer) {
    const int n = VariablesCount(buffer);
    const unsigned char* rec = buffer + VARS_RECORDS_OFFSET;
    for (int i = 0; i < n; ++i, rec += VARS_RECORD_SIZE) {
        const int32_t quark = static_cast<int32_t>(
            ReadField<uint16_t>(rec, VAR_REC_QUARK) |
            (static_cast<uint32_t>(ReadField<uint16_t>(rec, VAR_REC_QUARK_HIGH)) << 16));
        Variable* v = VarQuark2Variable(quark);
        if (!v) continue;  // cannot happen within one solve; never write through a null
        TouchVariable(v);
        v->Value = ReadField<double>(rec, VAR_REC_VALUE);
        if (Base->Zenkor.Decimals == 0) v->StartValue = ReadField<int32_t>(rec, VAR_REC_STARTVALUE);
        v->TimeMark = ReadField<uint32_t>(rec, VAR_REC_TIMEMARK);
        v->IsNewVal = ReadField<uint8_t>(rec, VAR_REC_ISNEWVAL);
        PutBounds(v, ReadField<float>(rec, VAR_REC_LOWER), ReadField<float>(rec, VAR_REC_UPPER));
        v->NEval = ReadField<uint16_t>(rec, VAR_REC_NEVAL);
        if (v->NEval != 0) NoteChangedVariable(v);
    }
}

int CreateMsgFormulaStates(unsigned char* buffer, int capacity) {
    const int size = FormulaStatesSnapshotSize();
    TestCapacity(size, capacity, "FATAL(CreateMsgFormulaStates): BlockSize ist zu gross: %d\n");

    WriteHeader(buffer, MT_FORMULASTATES);
    unsigned char* rec = buffer + FSTATES_RECORDS_OFFSET;
    for (const Formula* f = Store->Constraints; f; f = f->Next) {
        for (const Formula* a = f; a; a = a->OrNext, rec += FSTATES_RECORD_SIZE) {
            WriteFormulaNumber(rec, FSTATE_REC_NUMBER, FSTATE_REC_NUMBER_HIGH, a->Number);
            WriteField<uint8_t>(rec, FSTATE_REC_ATTACHMENT, a->Attachment);
            WriteField<uint8_t>(rec, FSTATE_REC_ISTRUE, a->IsTrue);
            WriteField<uint8_t>(rec, FSTATE_REC_VARIANT, a->Variant);
        }
    }
    WriteField<uint16_t>(rec, FSTATE_REC_NUMBER, FSTATES_END_MARK);
    WriteField<uint8_t>(rec, FSTATE_REC_NUMBER_HIGH, 0);
    SetMsgSize(buffer, size);
    return size;
}

void ReceiveFormulaStates(const unsigned char* buffer) {
    const int n = FormulaStatesCount(buffer);
    const unsigned char* rec = buffer + FSTATES_RECORDS_OFFSET;
    // The records were written walking Constraints and the OrNext chains, and within a solve
    // that walk does not change, so the formula of a record is nearly always the one the walk
    // reaches next. Only a number that does not match it is looked up in the index (a formula
    // made or deleted since the snapshot); the walk then goes on behind the formula found.
    Formula* expected = Store->Constraints;
    for (int i = 0; i < n; ++i, rec += FSTATES_RECORD_SIZE) {
        const int number = ReadFormulaNumber(rec, FSTATE_REC_NUMBER, FSTATE_REC_NUMBER_HIGH);
        Formula* f = expected && expected->Number == number ? expected : FormulaNo2Formula(number);
        if (f) expected = NextInStatesOrder(f);
        if (!f) {
            dbprintf(Base->Err,
                     "#%d: ReceiveFormulaStates(%d): Formula == NULL\nSource: %d  Type: %d\n", pid,
                     i, GetMsgSource(buffer), GetMsgType(buffer));
            continue;
        }
        NoteFormulaState(f);
        f->Attachment = ReadField<uint8_t>(rec, FSTATE_REC_ATTACHMENT);
        f->IsTrue = ReadField<uint8_t>(rec, FSTATE_REC_ISTRUE);
        f->Variant = ReadField<uint8_t>(rec, FSTATE_REC_VARIANT);
    }
}

int CreateMsgQueues(unsigned char* buffer, int capacity) {
    const Formula* current = GetCurrentFormula();
    const int size = QueuesSnapshotSize();
    TestCapacity(size, capacity, "CreateMsgQueues: BlockSize ist zu gross: %d\n");

    WriteHeader(buffer, MT_QUEUES);
    unsigned char* rec = buffer + QUEUES_RECORDS_OFFSET;
    auto put = [&rec](const Formula* f) {
        WriteFormulaNumber(rec, QUEUE_REC_NUMBER, QUEUE_REC_NUMBER_HIGH, f->Number);
        WriteField<uint8_t>(rec, QUEUE_REC_WEIGHT, f->Weight);
        rec += QUEUES_RECORD_SIZE;
    };
    if (current) put(current);
    for (int level = 0; level < QUEUE_LEVELS; ++level)
        for (const Formula* f = Store->QueueHead[level]; f; f = f->QueueNext) put(f);
    WriteField<uint16_t>(rec, QUEUE_REC_NUMBER, 0);
    WriteField<uint8_t>(rec, QUEUE_REC_WEIGHT, QUEUES_END_MARK);
    WriteField<uint8_t>(rec, QUEUE_REC_NUMBER_HIGH, 0);
    SetMsgSize(buffer, size);
    return size;
}

void SolutionValues(WatchVector<double>& values) {
    values.clear();
    ForEachChangedVariable([&values](const Variable* v) {
        if (v->NEval != 0 || v->Drifted) values.push_back(RoundResult(v->Value));
    });
}

int CreateMsgSolution(unsigned char* buffer, int capacity) {
    const int bound = SolutionSnapshotSizeBound(capacity);
    TestCapacity(bound, capacity, "FATAL(CreateMsgSolution): BlockSize ist zu gross: %d\n");

    WriteHeader(buffer, MT_SOLUTION);
    unsigned char* const first = buffer + SOLUTION_RECORDS_OFFSET;
    unsigned char* rec = first;
    // Within a search, from the changed list: the records are those of the variables with a
    // count, in the order they were first changed (their order means nothing to the reader).
    // A variable moved only by steps too small to count is in it too, with a count of 1: the
    // formulas solved against where it went hold there, not where it started.
    // Whole units and no drift, the common case, keep the plain walk.
    if (Store->DriftedVariables == 0 && Base->Zenkor.Decimals == 0) {
        ForEachChangedVariable([&rec](const Variable* v) {
            if (v->NEval == 0) return;
            WriteField<int32_t>(rec, SOLUTION_REC_QUARK, v->Quark);
            WriteField<float>(rec, SOLUTION_REC_VALUE, static_cast<float>(RoundHalfAway(v->Value)));
            WriteField<int32_t>(rec, SOLUTION_REC_NEVAL, v->NEval);
            rec += SOLUTION_RECORD_SIZE;
        });
    } else {
        ForEachChangedVariable([&rec](const Variable* v) {
            if (v->NEval == 0 && !v->Drifted) return;
            WriteField<int32_t>(rec, SOLUTION_REC_QUARK, v->Quark);
            WriteField<float>(rec, SOLUTION_REC_VALUE, static_cast<float>(RoundResult(v->Value)));
            WriteField<int32_t>(rec, SOLUTION_REC_NEVAL, v->NEval != 0 ? v->NEval : 1);
            rec += SOLUTION_RECORD_SIZE;
        });
    }
    WriteField<int32_t>(rec, SOLUTION_REC_QUARK, SOLUTION_END_MARK);
    return MsgSolutionSize(static_cast<int>((rec - first) / SOLUTION_RECORD_SIZE));
}

void ReceiveMsgSolution(const unsigned char* buffer, const double* exact) {
    const unsigned char* rec = buffer + SOLUTION_RECORDS_OFFSET;
    // The write-back after a search that touched every variable (the common case when a drag
    // moves most of them): SetValue only stores the value, and every touch does nothing.
    if (Base->State == STATE_WRITE_BACK && !Store->VariableLogOpen && Store->AllTouched) {
        // The records were written from the changed list, which has only grown since: each
        // record's variable is found by walking the list on, and only a quark the walk does
        // not meet is looked up (the rest of the records are looked up after it).
        Variable* const* next = nullptr;
        Variable* const* end = nullptr;
        if (Store->ChangedListOpen) {
            next = Store->ChangedList.data();
            end = next + Store->ChangedList.size();
        }
        for (;; rec += SOLUTION_RECORD_SIZE) {
            const int32_t quark = ReadField<int32_t>(rec, SOLUTION_REC_QUARK);
            if (quark == SOLUTION_END_MARK) break;
            while (next != end && (*next)->Quark != quark) ++next;
            Variable* v = next != end ? *next++ : VarQuark2Variable(quark);
            if (!v) continue;
            v->Value = exact != nullptr ? *exact++ : ReadField<float>(rec, SOLUTION_REC_VALUE);
            v->NEval = ReadField<int32_t>(rec, SOLUTION_REC_NEVAL);
            if (v->NEval != 0) NoteChangedVariable(v);
        }
        return;
    }
    for (;; rec += SOLUTION_RECORD_SIZE) {
        const int32_t quark = ReadField<int32_t>(rec, SOLUTION_REC_QUARK);
        if (quark == SOLUTION_END_MARK) break;
        Variable* v = VarQuark2Variable(quark);
        if (!v) continue;
        if (exact != nullptr)
            SetValue(v, *exact++);
        else
            SetValue(v, ReadField<float>(rec, SOLUTION_REC_VALUE));
        TouchVariable(v);
        v->NEval = ReadField<int32_t>(rec, SOLUTION_REC_NEVAL);
        if (v->NEval != 0) NoteChangedVariable(v);
    }
}

int CreateMsgQuality(unsigned char* buffer, int quality, int nvquality) {
    WriteHeader(buffer, MT_QUALITY);
    WriteField<int32_t>(buffer, MSG_HEADER_SIZE, 0);
    WriteField<int32_t>(buffer, QUALITY_OFFSET, quality);
    WriteField<int32_t>(buffer, NVQUALITY_OFFSET, nvquality);
    return QUALITY_MSG_SIZE;
}

void ReadMsgQuality(const unsigned char* message, int* quality, int* nvquality) {
    if (quality) *quality = ReadField<int32_t>(message, QUALITY_OFFSET);
    if (nvquality) *nvquality = ReadField<int32_t>(message, NVQUALITY_OFFSET);
}

int CreateMsgFormula(unsigned char* buffer, const Formula* formula) {
    const int size = MsgFormulaSize(formula->NTerms);
    TestCapacity(size, MSG_BUFFER_SIZE, "FATAL(SendFormula): Blocksize ist zu gross: %d\n");

    WriteHeader(buffer, MT_FORMULA);
    const int32_t root = formula->OrRoot ? formula->OrRoot->Number : formula->Number;
    WriteField<uint16_t>(buffer, FORMULA_ROOTNUMBER_OFFSET, static_cast<uint16_t>(root & 0xFFFF));
    WriteField<uint16_t>(buffer, FORMULA_NUMBER_OFFSET, static_cast<uint16_t>(formula->Number & 0xFFFF));
    WriteField<uint32_t>(buffer, FORMULA_MODEBITS_OFFSET, formula->ModeBits);
    WriteField<uint8_t>(buffer, FORMULA_WEIGHT_OFFSET, formula->Weight);
    WriteField<uint8_t>(buffer, FORMULA_TYPE_OFFSET, formula->Type);
    WriteField<uint8_t>(buffer, FORMULA_NTERMS_OFFSET, formula->NTerms);
    WriteField<uint8_t>(buffer, FORMULA_ATTACHMENT_OFFSET, formula->Attachment);
    unsigned char* rec = buffer + FORMULA_TERMS_OFFSET;
    for (int k = 0; k < formula->NTerms; ++k, rec += FORMULA_TERM_SIZE) {
        const Term* t = formula->Terms[k];
        std::memset(rec, 0, FORMULA_TERM_SIZE);
        if (t->Type == TERM_VAR) {
            WriteField<int32_t>(rec, FORMULA_TERM_KIND, 1);
            WriteField<int32_t>(rec, FORMULA_TERM_VALUE, t->VarRef->Quark);
        } else {
            WriteField<int32_t>(rec, FORMULA_TERM_KIND, 0);
            WriteField<double>(rec, FORMULA_TERM_VALUE, t->ConstValue);
        }
    }
    std::memset(rec, 0, static_cast<size_t>(size - MsgFormulaNumbersHighOffset(formula->NTerms)));
    WriteField<uint16_t>(rec, 0, static_cast<uint16_t>(root >> 16));
    WriteField<uint16_t>(rec, 2, static_cast<uint16_t>(formula->Number >> 16));
    return size;
}

void SendFormula(int dest, const Formula* formula) {
    const int size = CreateMsgFormula(Messages->FormulaMessage, formula);
    MsgSend(dest, size, Messages->FormulaMessage);
}

Formula* ReceiveFormula(const unsigned char* message) {
    const int nterms = ReadField<uint8_t>(message, FORMULA_NTERMS_OFFSET);
    const unsigned char* high = message + MsgFormulaNumbersHighOffset(nterms);
    // Assembled unsigned: a number beyond the index's range comes out negative or too large,
    // and the renumbering refuses it.
    const auto root = static_cast<int32_t>(ReadField<uint16_t>(message, FORMULA_ROOTNUMBER_OFFSET) |
                                           (uint32_t{ReadField<uint16_t>(high, 0)} << 16));
    const auto number = static_cast<int32_t>(ReadField<uint16_t>(message, FORMULA_NUMBER_OFFSET) |
                                             (uint32_t{ReadField<uint16_t>(high, 2)} << 16));
    const auto type = static_cast<FormulaType>(ReadField<uint8_t>(message, FORMULA_TYPE_OFFSET));
    const int weight = ReadField<uint8_t>(message, FORMULA_WEIGHT_OFFSET);
    Formula* f = nullptr;
    if (root == number)
        f = NewFormula(type, weight);
    else if (Messages->LastReceivedConstraint)
        f = NewOrFormula(Messages->LastReceivedConstraint, type, weight);
    if (!f) return nullptr;  // numbers exhausted, or an alternative without a formula before it
    Messages->LastReceivedConstraint = f;
    if (f->Number != number) RenumberFormula(f, number);
    f->Attachment = ReadField<uint8_t>(message, FORMULA_ATTACHMENT_OFFSET);
    if (f->Attachment != 0) NoteCountedFormula(f);
    f->ModeBits = ReadField<uint32_t>(message, FORMULA_MODEBITS_OFFSET);
    const unsigned char* rec = message + FORMULA_TERMS_OFFSET;
    for (int k = 0; k < nterms; ++k, rec += FORMULA_TERM_SIZE) {
        if (ReadField<int32_t>(rec, FORMULA_TERM_KIND) == 1)
            AddVarQuarkTerm(f, ReadField<int32_t>(rec, FORMULA_TERM_VALUE));
        else
            AddConstTerm(f, ReadField<double>(rec, FORMULA_TERM_VALUE));
    }
    return f;
}

int CreateMsgVarName(unsigned char* buffer, const char* name) {
    const size_t length = std::strlen(name);
    if (length + 1 > static_cast<size_t>(MSG_BUFFER_SIZE - VARNAME_OFFSET)) return 0;
    WriteHeader(buffer, MT_VARNAME);
    std::memcpy(buffer + VARNAME_OFFSET, name, length + 1);
    return static_cast<int>(VARNAME_OFFSET + length + 1);
}

Variable* ReceiveVarName(const unsigned char* message) {
    return VarName2Variable(reinterpret_cast<const char*>(message + VARNAME_OFFSET));
}

int CreateMsgStatistics(unsigned char* buffer, const int32_t* record) {
    WriteHeader(buffer, MT_STATISTICS);
    std::memcpy(buffer + STATISTICS_RECORD_OFFSET, record, STATISTICS_RECORD_SIZE);
    return STATISTICS_MSG_SIZE;
}

int TaskVariablesOffset(const unsigned char* block) {
    return AlignTaskPart(TASK_STATES_OFFSET + GetMsgSize(block + TASK_STATES_OFFSET));
}

int TaskQueuesOffset(const unsigned char* block) {
    const int variables = TaskVariablesOffset(block);
    return variables + GetMsgSize(block + variables);
}

void BroadcastVarName(const char*) {}
void BroadcastFormula(const Formula*) {}
void SendResetMessage() {}

void ResetReceivedFormulas() { Messages->LastReceivedConstraint = nullptr; }

int VariablesSnapshotSize() { return MsgVariablesSize(Store->NVars); }

int FormulaStatesSnapshotSize() {
    int n = 0;
    for (const Formula* f = Store->Constraints; f; f = f->Next)
        for (const Formula* a = f; a; a = a->OrNext) ++n;
    return MsgFormulaStatesSize(n);
}

int QueuesSnapshotSize() {
    int n = GetCurrentFormula() ? 1 : 0;
    for (int level = 0; level < QUEUE_LEVELS; ++level)
        for (const Formula* f = Store->QueueHead[level]; f; f = f->QueueNext) ++n;
    return MsgQueuesSize(n);
}

int SolutionSnapshotSizeBound(int capacity) {
    const int64_t walked = Store->ChangedListOpen ? static_cast<int64_t>(Store->ChangedList.size())
                                                  : static_cast<int64_t>(Store->NVars);
    const int64_t bound = SOLUTION_RECORD_SIZE * (walked + 1) + 24;
    return bound + 1 <= capacity ? static_cast<int>(bound) : SolutionSnapshotSize();
}

int SolutionSnapshotSize() {
    int n = 0;
    if (Store->DriftedVariables == 0)
        ForEachChangedVariable([&n](const Variable* v) { n += v->NEval != 0; });
    else
        ForEachChangedVariable([&n](const Variable* v) { n += (v->NEval != 0) | v->Drifted; });
    return MsgSolutionSize(n);
}

unsigned char* SnapshotRoom(SnapshotBuffer& buffer, int needed) {
    if (needed <= MSG_BUFFER_SIZE && buffer.Heap == nullptr) return buffer.Static;
    if (needed > buffer.HeapSize) {
        WatchFree(buffer.Heap);
        buffer.HeapSize = needed + needed / 2;  // room to grow before the next move
        buffer.Heap = static_cast<unsigned char*>(WatchMalloc(static_cast<size_t>(buffer.HeapSize)));
    }
    return buffer.Heap;
}

void ReleaseSnapshot(SnapshotBuffer& buffer) {
    WatchFree(buffer.Heap);
    buffer.Heap = nullptr;
    buffer.HeapSize = 0;
}

unsigned char* SnapshotData(SnapshotBuffer& buffer) {
    return buffer.Heap != nullptr ? buffer.Heap : buffer.Static;
}

int SnapshotCapacity(const SnapshotBuffer& buffer) {
    return buffer.Heap != nullptr ? buffer.HeapSize : MSG_BUFFER_SIZE;
}

}  // namespace zenkor
