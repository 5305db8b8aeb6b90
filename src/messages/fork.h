// The packers and unpackers of the message layer. In this single process they serve as the
// snapshots of the search: the solver packs the variables, the formula states and the queue into
// a buffer and restores them from there later. Every layout is fixed byte for byte (offsets
// below, host byte order, memcpy only); a packer counts its records, computes the size, ends the
// program when the size passes MSG_MAX_SIZE, then writes Type, records, end mark and the size.
// Readers walk the record count that follows from the true size (GetMsgSize), so a quark or a
// number equal to an end mark can never cut a snapshot short.
#pragma once

#include <cstdint>

#include "base/mallocwatch.h"
#include "messages/message_record.h"

namespace zenkor {

struct Formula;
struct Variable;

// MT_VARIABLES: records from offset 16, 32 bytes each, in the order of `Variables`.
constexpr int VARS_RECORDS_OFFSET = 16;
constexpr int VARS_RECORD_SIZE = 32;
constexpr int VAR_REC_VALUE = 0;        // double
constexpr int VAR_REC_UPPER = 8;        // float
constexpr int VAR_REC_LOWER = 12;       // float
constexpr int VAR_REC_STARTVALUE = 16;  // int32
constexpr int VAR_REC_TIMEMARK = 20;    // int32
constexpr int VAR_REC_QUARK = 24;       // uint16, low 16 bits of the quark
constexpr int VAR_REC_NEVAL = 26;       // uint16, NEval (held at 65535 when larger)
constexpr int VAR_REC_ISNEWVAL = 28;    // uint8
constexpr int VAR_REC_QUARK_HIGH = 30;  // uint16 in the padding: quark >> 16 (0 below 65536)
constexpr uint16_t VARS_END_MARK = 0xFFFF;  // in the Quark field of the slot after the last
constexpr int MsgVariablesSize(int n) { return 32 * n + 80; }
static_assert(VAR_REC_ISNEWVAL + 1 <= VAR_REC_QUARK_HIGH &&
              VAR_REC_QUARK_HIGH + 2 <= VARS_RECORD_SIZE);
static_assert(MsgVariablesSize(0) == 80 && VARS_RECORDS_OFFSET + VAR_REC_QUARK == 40);

// MT_FORMULASTATES: records from offset 12, 6 bytes each; formulas of `Constraints`, each
// followed by its alternatives.
constexpr int FSTATES_RECORDS_OFFSET = 12;
constexpr int FSTATES_RECORD_SIZE = 6;
constexpr int FSTATE_REC_NUMBER = 0;      // uint16
constexpr int FSTATE_REC_ATTACHMENT = 2;  // uint8
constexpr int FSTATE_REC_ISTRUE = 3;      // uint8
constexpr int FSTATE_REC_VARIANT = 4;     // uint8
constexpr int FSTATE_REC_NUMBER_HIGH = 5;  // uint8 in the padding: number >> 16 (0 below 65536)
constexpr uint16_t FSTATES_END_MARK = 65000;
constexpr int MsgFormulaStatesSize(int n) { return 6 * (n + 1) + 20; }
static_assert(MsgFormulaStatesSize(0) == 26);

// MT_QUEUES: records from offset 12, 4 bytes each; the current formula, then levels 0..10.
constexpr int QUEUES_RECORDS_OFFSET = 12;
constexpr int QUEUES_RECORD_SIZE = 4;
constexpr int QUEUE_REC_NUMBER = 0;  // uint16
constexpr int QUEUE_REC_WEIGHT = 2;  // uint8
constexpr int QUEUE_REC_NUMBER_HIGH = 3;  // uint8 in the padding: number >> 16 (0 below 65536)
constexpr uint8_t QUEUES_END_MARK = 0xFF;  // in the Weight byte; no weight (0..10) takes it
constexpr int MsgQueuesSize(int n) { return 4 * n + 24; }

// MT_SOLUTION: records from offset 12, 12 bytes each, variables with NEval != 0.
constexpr int SOLUTION_RECORDS_OFFSET = 12;
constexpr int SOLUTION_RECORD_SIZE = 12;
constexpr int SOLUTION_REC_QUARK = 0;  // int32
constexpr int SOLUTION_REC_VALUE = 4;  // float, the value rounded to an integer
constexpr int SOLUTION_REC_NEVAL = 8;  // int32
constexpr int32_t SOLUTION_END_MARK = -1;
constexpr int MsgSolutionSize(int n) { return 12 * (n + 1) + 24; }

// MT_QUALITY: 24 bytes.
constexpr int QUALITY_MSG_SIZE = 24;
constexpr int QUALITY_OFFSET = 16;
constexpr int NVQUALITY_OFFSET = 20;

// MT_VARNAME: the name from offset 12, zero-terminated.
constexpr int VARNAME_OFFSET = 12;

// MT_FORMULA: one formula with its terms.
constexpr int FORMULA_ROOTNUMBER_OFFSET = 12;  // uint16
constexpr int FORMULA_NUMBER_OFFSET = 14;      // uint16
constexpr int FORMULA_MODEBITS_OFFSET = 16;    // uint32
constexpr int FORMULA_WEIGHT_OFFSET = 20;      // uint8
constexpr int FORMULA_TYPE_OFFSET = 21;        // uint8
constexpr int FORMULA_NTERMS_OFFSET = 22;      // uint8
constexpr int FORMULA_ATTACHMENT_OFFSET = 23;  // uint8
constexpr int FORMULA_TERMS_OFFSET = 24;
constexpr int FORMULA_TERM_SIZE = 16;
constexpr int FORMULA_TERM_KIND = 0;   // int32: 1 variable, 0 constant
constexpr int FORMULA_TERM_VALUE = 8;  // int32 quark, or double ConstValue
constexpr int MsgFormulaSize(int nterms) { return 16 * nterms + 40; }
// Behind the terms: the high halves of the two numbers (0 below 65536), uint16 each.
constexpr int MsgFormulaNumbersHighOffset(int nterms) { return FORMULA_TERMS_OFFSET + 16 * nterms; }

// MT_STATISTICS: the 156-byte statistics record (39 int32) behind the header.
constexpr int STATISTICS_RECORD_OFFSET = 12;
constexpr int STATISTICS_RECORD_SIZE = 156;
constexpr int STATISTICS_MSG_SIZE = 168;
static_assert(STATISTICS_RECORD_OFFSET + STATISTICS_RECORD_SIZE == STATISTICS_MSG_SIZE);

// A formula number of a record: its 16-bit field and the high byte in the padding.
inline int32_t ReadFormulaNumber(const unsigned char* rec, int low, int high) {
    return static_cast<int32_t>(ReadField<uint16_t>(rec, low) |
                                (static_cast<uint32_t>(ReadField<uint8_t>(rec, high)) << 16));
}
inline void WriteFormulaNumber(unsigned char* rec, int low, int high, int32_t number) {
    WriteField<uint16_t>(rec, low, static_cast<uint16_t>(number & 0xFFFF));
    WriteField<uint8_t>(rec, high, static_cast<uint8_t>(number >> 16));
}


// Snapshot packers: the buffer holds `capacity` bytes (a whole 1 MiB buffer unless a task block
// packs a part behind others); the result is the size written. A size above capacity - 1 (above
// MSG_MAX_SIZE for a whole buffer) ends the program with "BlockSize ist zu gross" and Exit(1).
int CreateMsgVariables(unsigned char* buffer, int capacity = MSG_BUFFER_SIZE);

// The sizes the packers above write for the store as it is now (NVars counts the variables).
int VariablesSnapshotSize();
int FormulaStatesSnapshotSize();
int QueuesSnapshotSize();
int SolutionSnapshotSize();
// SolutionSnapshotSize, or a larger size when that one and its end byte fit `capacity` too:
// then it is a bound from the length of the walk, which spares the count of the records.
int SolutionSnapshotSizeBound(int capacity);

// A buffer for a snapshot kept across a solve. Its static block of MSG_BUFFER_SIZE bytes holds
// every model that fits; a larger snapshot moves to a watched heap block, kept (and grown) for
// the next time, so that no model is refused below what memory holds.
struct SnapshotBuffer {
    alignas(8) unsigned char Static[MSG_BUFFER_SIZE];  // left uninitialised: written as used
    unsigned char* Heap = nullptr;                     // null while the static block is enough
    int HeapSize = 0;
};

// The buffer's storage with room for at least `needed` bytes (the packer's size and one more);
// the data already in the buffer is not kept when it has to grow.
unsigned char* SnapshotRoom(SnapshotBuffer& buffer, int needed);
// Gives a heap block back (the buffer holds nothing afterwards): for a snapshot that is not
// taken again soon, so that its room does not add to the next one's.
void ReleaseSnapshot(SnapshotBuffer& buffer);
// The storage the last snapshot was written into.
unsigned char* SnapshotData(SnapshotBuffer& buffer);
// The capacity of SnapshotData.
int SnapshotCapacity(const SnapshotBuffer& buffer);
int CreateMsgFormulaStates(unsigned char* buffer, int capacity = MSG_BUFFER_SIZE);
int CreateMsgQueues(unsigned char* buffer, int capacity = MSG_BUFFER_SIZE);
int CreateMsgSolution(unsigned char* buffer, int capacity = MSG_BUFFER_SIZE);

// Half away from zero, as the solution message and the quality measure round:
// x >= 0 gives the integer part of x + 0.5, x < 0 minus the integer part of 0.5 - x.
double RoundHalfAway(double x);

// Every record sets its variable's Value, bounds (single precision widened), StartValue,
// TimeMark, IsNewVal and NEval directly: no test, no queue push. Records of quarks that name no
// variable are skipped.
void ReceiveVariables(const unsigned char* buffer);
// Every record sets Attachment, IsTrue and Variant of its formula; a number that names no
// formula is reported on standard error and skipped.
void ReceiveFormulaStates(const unsigned char* buffer);
// Every record's value goes through SetValue (the caller runs this in State 3, where SetValue
// only stores), then NEval is set. With `exact`, the i-th record's value is exact[i] instead of
// the single-precision one the record holds (values with decimals need more digits).
void ReceiveMsgSolution(const unsigned char* buffer, const double* exact = nullptr);

// The values CreateMsgSolution would write now, rounded as results are, in the order of its
// records.
void SolutionValues(WatchVector<double>& values);

// MT_QUALITY: writes the 24-byte message and returns 24; ReadMsgQuality reads both numbers.
int CreateMsgQuality(unsigned char* buffer, int quality, int nvquality);
void ReadMsgQuality(const unsigned char* message, int* quality, int* nvquality);

// MT_FORMULA of one formula; returns the size.
int CreateMsgFormula(unsigned char* buffer, const Formula* formula);
// Packs the formula and hands it to MsgSend (does nothing further in this process).
void SendFormula(int dest, const Formula* formula);
// Builds the formula of an MT_FORMULA message (a top-level one when its root number is its
// own number, else an alternative behind LastReceivedConstraint); null when it is refused.
Formula* ReceiveFormula(const unsigned char* message);

// MT_VARNAME: returns the size, or 0 when the name does not fit MSG_BUFFER_SIZE.
int CreateMsgVarName(unsigned char* buffer, const char* name);
// Creates or finds the variable named in the message.
Variable* ReceiveVarName(const unsigned char* message);

// MT_STATISTICS: the header and a copy of the 156-byte record; returns 168.
int CreateMsgStatistics(unsigned char* buffer, const int32_t* record);

// The task block: a snapshot of the whole solving state from which a branch resumes.
// Task block layout (type MT_SEND_TASK, size in the header, see GetMsgSize):
//   offset 12  int32: the time mark when the task was made
//   offset 16  MT_FORMULASTATES message
//   next multiple of 8 behind it: MT_VARIABLES message
//   directly behind the variables: MT_QUEUES message
// Each part carries its true size in its own header, so parts of 64 KiB and more are found.
constexpr int TASK_TIMEMARK_OFFSET = 12;
constexpr int TASK_STATES_OFFSET = 16;
constexpr int TASK_PART_ALIGN = 8;  // the variables start at the next multiple of this
inline int AlignTaskPart(int offset) {
    return (offset + TASK_PART_ALIGN - 1) / TASK_PART_ALIGN * TASK_PART_ALIGN;
}

// Offsets of the parts of a task block, from the sizes in their headers.
int TaskVariablesOffset(const unsigned char* block);
int TaskQueuesOffset(const unsigned char* block);

// Forgets the last formula received (its alternatives would be hung behind it).
void ResetReceivedFormulas();

// Parts of the distributed setting that do nothing in this process.
void BroadcastVarName(const char* name);
void BroadcastFormula(const Formula* formula);
void SendResetMessage();

}  // namespace zenkor
