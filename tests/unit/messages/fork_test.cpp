// The message layouts byte for byte, read back at literal offsets so that a wrong constant is
// caught; the snapshot round trips (single-precision bounds, rounded solution values); the
// capacity test with its fatal messages; numbers and quarks next to the end marks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/mallocwatch.h"
#include "base/session.h"
#include "engine/session.h"
#include "engine/solve.h"
#include "engine/taskqueue.h"
#include "messages/fork.h"
#include "messages/message.h"
#include "messages/session.h"
#include "store/formula.h"
#include "store/queue.h"
#include "store/session.h"
#include "store/variable.h"

using namespace zenkor;

namespace {

unsigned char buf[MSG_BUFFER_SIZE];

template <class T>
T At(const unsigned char* b, int offset) {
    T v;
    std::memcpy(&v, b + offset, sizeof v);
    return v;
}

template <class T>
void Put(unsigned char* b, int offset, T v) {
    std::memcpy(b + offset, &v, sizeof v);
}

Variable* Var(const char* name, double value, double lower = -1e7, double upper = 1e7) {
    Variable* v = VarName2Variable(name);
    v->Value = value;
    v->LowerBound = lower;
    v->UpperBound = upper;
    return v;
}

// A linear formula 1 x 0 = 0 over the variable of that name.
Formula* Eq(const char* name, int weight = 0) {
    Formula* f = NewFormula(FT_EQ, weight);
    AddConstTerm(f, 1);
    AddVarTerm(f, name);
    AddConstTerm(f, 0);
    return f;
}

Formula* Alt(Formula* previous, const char* name, int weight = 1) {
    Formula* f = NewOrFormula(previous, FT_EQ, weight);
    AddConstTerm(f, 1);
    AddVarTerm(f, name);
    AddConstTerm(f, 0);
    return f;
}

}  // namespace

// A swapped name or number in the type table would send a message to the wrong receiver.
TEST(MessageTypes, NumbersAndNamesAgree) {
    struct Row {
        MessageType type;
        int number;
        const char* name;
    } rows[] = {{MT_NULL_0, 0, "(MT_NULL_0)"},       {MT_NULL_1, 1, "(MT_NULL_1)"},
                {MT_DBGMESSAGE, 2, "MT_DBGMESSAGE"}, {MT_DBGSETTINGS, 3, "MT_DBGSETTINGS"},
                {MT_PID, 4, "MT_PID"},               {MT_FORMULA, 5, "MT_FORMULA"},
                {MT_FORMULASTATES, 6, "MT_FORMULASTATES"}, {MT_VARIABLES, 7, "MT_VARIABLES"},
                {MT_QUEUES, 8, "MT_QUEUES"},         {MT_QUALITY, 9, "MT_QUALITY"},
                {MT_SEND_SOLUTION, 10, "MT_SEND_SOLUTION"}, {MT_SOLUTION, 11, "MT_SOLUTION"},
                {MT_VARNAME, 12, "MT_VARNAME"},      {MT_SEND_TASK, 13, "MT_SEND_TASK"},
                {MT_STOP, 14, "MT_STOP"},            {MT_SEND_STATISTICS, 15, "MT_SEND_STATISTICS"},
                {MT_STATISTICS, 16, "MT_STATISTICS"}, {MT_LB_REQUEST, 17, "MT_LB_REQUEST"},
                {MT_LB_INFORM, 18, "MT_LB_INFORM"},  {MT_TERMINATEMARK, 19, "MT_TERMINATEMARK"},
                {MT_TIDS, 20, "MT_TIDS"},            {MT_RESET, 21, "MT_RESET"},
                {MT_CLUSTERINFO, 22, "MT_CLUSTERINFO"}, {MT_VALUES, 23, "MT_VALUES"},
                {MT_END, 24, "(MT_END)"}};
    ASSERT_EQ(std::size(rows), static_cast<size_t>(MESSAGE_TYPE_COUNT));
    for (const Row& r : rows) {
        EXPECT_EQ(static_cast<int>(r.type), r.number);
        EXPECT_STREQ(MessageTypeStrings[r.number], r.name);
    }
    static_assert(sizeof(MessageType) == 1);
}

// The size travels in BlockSize (offset 4) and, above 16 bits, in bytes 8-9; Type at 10.
TEST(MessageHeader, SizeSplitsOverBlockSizeAndHighPart) {
    std::memset(buf, 0xAA, 16);
    SetMsgSize(buf, 144);
    EXPECT_EQ(At<uint16_t>(buf, 4), 144);
    EXPECT_EQ(At<uint16_t>(buf, 8), 0);
    SetMsgSize(buf, 1048575);
    EXPECT_EQ(At<uint16_t>(buf, 4), 0xFFFF);
    EXPECT_EQ(At<uint16_t>(buf, 8), 0xF);
    EXPECT_EQ(GetMsgSize(buf), 1048575);
    EXPECT_EQ(GetMsgBlockSize(buf), 0xFFFF);
    SetMsgSize(buf, 65536);
    EXPECT_EQ(At<uint16_t>(buf, 4), 0);
    EXPECT_EQ(GetMsgSize(buf), 65536);
    SetMsgType(buf, MT_SEND_TASK);
    SetMsgSource(buf, 7);
    EXPECT_EQ(buf[10], 13);
    EXPECT_EQ(At<uint16_t>(buf, 6), 7);
    EXPECT_EQ(buf[11], 0xAA);  // the setters touch nothing else
}

TEST(Snapshot, EmptyModelSizesAndEndMarks) {
    EXPECT_EQ(CreateMsgVariables(buf), 80);
    EXPECT_EQ(buf[10], MT_VARIABLES);
    EXPECT_EQ(At<uint16_t>(buf, 4), 80);
    EXPECT_EQ(At<uint16_t>(buf, 40), 0xFFFF);

    EXPECT_EQ(CreateMsgFormulaStates(buf), 26);
    EXPECT_EQ(buf[10], MT_FORMULASTATES);
    EXPECT_EQ(At<uint16_t>(buf, 4), 26);
    EXPECT_EQ(At<uint16_t>(buf, 12), 65000);

    EXPECT_EQ(CreateMsgQueues(buf), 24);
    EXPECT_EQ(buf[10], MT_QUEUES);
    EXPECT_EQ(At<uint16_t>(buf, 4), 24);
    EXPECT_GT(buf[14], 10);  // no weight can read as the end

    EXPECT_EQ(CreateMsgSolution(buf), 36);
    EXPECT_EQ(buf[10], MT_SOLUTION);
    EXPECT_EQ(At<int32_t>(buf, 12), -1);
}

TEST(Snapshot, VariablesRecordLayout) {
    Variable* a = Var("a.v", 0.1, 0.1, 0.75);
    a->StartValue = -4;
    a->TimeMark = 123456;
    a->NEval = 9;
    a->IsNewVal = 1;
    Variable* b = Var("b.v", -2.5);

    ASSERT_EQ(CreateMsgVariables(buf), 32 * 2 + 80);
    EXPECT_EQ(At<uint16_t>(buf, 4), 144);
    // record 0 at 16
    EXPECT_EQ(At<double>(buf, 16), 0.1);
    EXPECT_EQ(At<float>(buf, 24), 0.75f);
    EXPECT_EQ(At<float>(buf, 28), 0.1f);
    EXPECT_EQ(At<int32_t>(buf, 32), -4);
    EXPECT_EQ(At<int32_t>(buf, 36), 123456);
    EXPECT_EQ(At<uint16_t>(buf, 40), a->Quark);
    EXPECT_EQ(At<uint16_t>(buf, 42), 9);
    EXPECT_EQ(buf[44], 1);
    EXPECT_EQ(buf[45] | buf[46] | buf[47], 0);  // padding (quark high part 0)
    // record 1 at 48, end mark in the Quark field of the slot at 80
    EXPECT_EQ(At<double>(buf, 48), -2.5);
    EXPECT_EQ(At<float>(buf, 56), 1e7f);
    EXPECT_EQ(At<float>(buf, 60), -1e7f);
    EXPECT_EQ(At<uint16_t>(buf, 72), b->Quark);
    EXPECT_EQ(At<uint16_t>(buf, 104), 0xFFFF);
}

// Values come back exactly, bounds rounded to single precision; nothing is queued.
TEST(Snapshot, VariablesRoundTrip) {
    Variable* a = Var("a.v", 0.1, 0.1, 1e7);
    a->StartValue = 3;
    a->TimeMark = 77;
    a->NEval = 5;
    a->IsNewVal = 1;
    Formula* f = Eq("a.v");
    Variable* later = nullptr;
    ASSERT_EQ(CreateMsgVariables(buf), 112);

    a->Value = 9;
    a->LowerBound = -3;
    a->UpperBound = 4;
    a->StartValue = 0;
    a->TimeMark = 0;
    a->NEval = 0;
    a->IsNewVal = 0;
    later = Var("later.v", 42);  // made after the snapshot: keeps its state
    ReceiveVariables(buf);

    EXPECT_EQ(a->Value, 0.1);
    EXPECT_EQ(a->LowerBound, 0.100000001490116119384765625);
    EXPECT_EQ(a->LowerBound, static_cast<double>(0.1f));
    EXPECT_EQ(a->UpperBound, 1e7);
    EXPECT_EQ(a->StartValue, 3);
    EXPECT_EQ(a->TimeMark, 77u);
    EXPECT_EQ(a->NEval, 5);
    EXPECT_EQ(a->IsNewVal, 1);
    EXPECT_EQ(later->Value, 42);
    EXPECT_TRUE(QueueIsEmpty());
    EXPECT_EQ(f->QueueReason, 0);
}

// The record holds 16 bits of NEval; a larger count must not come back as 0 ("unchanged").
TEST(Snapshot, NEvalBeyondSixteenBitsStaysNonzero) {
    struct Case {
        int32_t neval, stored;
    } cases[] = {{0, 0}, {1, 1}, {65535, 65535}, {65536, 65535}, {200000, 65535}};
    Variable* a = Var("a.v", 1);
    for (const Case& c : cases) {
        a->NEval = c.neval;
        CreateMsgVariables(buf);
        EXPECT_EQ(At<uint16_t>(buf, 42), c.stored) << c.neval;
        a->NEval = -1;
        ReceiveVariables(buf);
        EXPECT_EQ(a->NEval, c.stored) << c.neval;
    }
}

// Quarks of 65535 and above: the low half equals the end mark or aliases a small quark. The
// high half in the padding and the record count keep every variable apart.
TEST(Snapshot, QuarksAtAndPastTheEndMarkRestore) {
    constexpr int total = 65540;
    char name[32];
    for (int i = 0; i < total; ++i) {
        std::snprintf(name, sizeof name, "v%d.x", i);
        VarName2Variable(name);
    }
    // keep the last eight; the others free their quarks
    for (Variable* v = Store->Variables; v;) {
        Variable* next = v->Next;
        if (v->Quark < total - 8) DeleteVariable(v);
        v = next;
    }
    ASSERT_EQ(Store->NVars, 8);
    bool saw_end_mark_quark = false;
    for (Variable* v = Store->Variables; v; v = v->Next) {
        v->Value = v->Quark * 0.5;
        saw_end_mark_quark |= v->Quark == 0xFFFF;
    }
    ASSERT_TRUE(saw_end_mark_quark);
    ASSERT_EQ(CreateMsgVariables(buf), 32 * 8 + 80);
    for (Variable* v = Store->Variables; v; v = v->Next) v->Value = -1;
    ReceiveVariables(buf);
    for (Variable* v = Store->Variables; v; v = v->Next)
        EXPECT_EQ(v->Value, v->Quark * 0.5) << v->Quark;
}

TEST(Snapshot, FormulaStatesLayoutAndRoundTrip) {
    Formula* f1 = Eq("a.v");
    Formula* r = Eq("b.v");
    Formula* a2 = Alt(r, "c.v");
    Formula* a3 = Alt(a2, "d.v");
    Formula* f5 = Eq("e.v");
    f1->IsTrue = 1;
    r->Attachment = 1;
    a2->Attachment = 2;
    a3->Variant = 2;
    f5->Attachment = 1;
    f5->IsTrue = 1;
    f5->Variant = 1;

    ASSERT_EQ(CreateMsgFormulaStates(buf), 6 * 6 + 20);
    EXPECT_EQ(At<uint16_t>(buf, 4), 56);
    // order: f1, the chain r a2 a3, f5
    const Formula* order[] = {f1, r, a2, a3, f5};
    for (int i = 0; i < 5; ++i) {
        const int at = 12 + 6 * i;
        EXPECT_EQ(At<uint16_t>(buf, at), order[i]->Number) << i;
        EXPECT_EQ(buf[at + 2], order[i]->Attachment) << i;
        EXPECT_EQ(buf[at + 3], order[i]->IsTrue) << i;
        EXPECT_EQ(buf[at + 4], order[i]->Variant) << i;
    }
    EXPECT_EQ(At<uint16_t>(buf, 42), 65000);

    for (Formula* f : {f1, r, a2, a3, f5}) f->Attachment = f->IsTrue = f->Variant = 7;
    ReceiveFormulaStates(buf);
    EXPECT_EQ(f1->IsTrue, 1);
    EXPECT_EQ(f1->Attachment, 0);
    EXPECT_EQ(r->Attachment, 1);
    EXPECT_EQ(a2->Attachment, 2);
    EXPECT_EQ(a3->Variant, 2);
    EXPECT_EQ(a3->Attachment, 0);
    EXPECT_EQ(f5->Attachment, 1);
    EXPECT_EQ(f5->IsTrue, 1);
    EXPECT_EQ(f5->Variant, 1);
}

// A record naming no formula is reported with its index and skipped; the others apply.
TEST(Snapshot, FormulaStateOfAMissingFormulaIsReportedAndSkipped) {
    Formula* f1 = Eq("a.v");
    Formula* f2 = Eq("b.v");
    f2->Attachment = 2;
    ASSERT_EQ(CreateMsgFormulaStates(buf), 38);
    Put<uint16_t>(buf, 12, 999);  // record 0 now names nothing
    f1->Attachment = 1;
    f2->Attachment = 0;
    testing::internal::CaptureStderr();
    ReceiveFormulaStates(buf);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "#0: ReceiveFormulaStates(0): Formula == NULL\nSource: 0  Type: 6\n");
    EXPECT_EQ(f1->Attachment, 1);
    EXPECT_EQ(f2->Attachment, 2);
}

// Records are matched to formulas by number whatever their order: the restore follows the order
// of Constraints and the chains, and must fall back to the index for records out of that order.
TEST(Snapshot, FormulaStatesRestoreInAnyRecordOrder) {
    Formula* f1 = Eq("a.v");
    Formula* r = Eq("b.v");
    Formula* a2 = Alt(r, "c.v");
    Formula* a3 = Alt(a2, "d.v");
    Formula* f5 = Eq("e.v");
    Formula* all[] = {f1, r, a2, a3, f5};
    for (int i = 0; i < 5; ++i) {
        all[i]->Attachment = static_cast<uint8_t>(i % 3);
        all[i]->IsTrue = static_cast<uint8_t>(i % 2);
        all[i]->Variant = static_cast<uint8_t>(i + 1);
    }
    ASSERT_EQ(CreateMsgFormulaStates(buf), 6 * 6 + 20);
    unsigned char packed[36];
    std::memcpy(packed, buf + 12, sizeof packed);
    const int orders[][5] = {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {2, 3, 4, 0, 1}, {0, 2, 1, 4, 3}};
    for (const auto& order : orders) {
        for (int i = 0; i < 5; ++i) std::memcpy(buf + 12 + 6 * i, packed + 6 * order[i], 6);
        for (Formula* f : all) f->Attachment = f->IsTrue = f->Variant = 7;
        testing::internal::CaptureStderr();
        ReceiveFormulaStates(buf);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(all[i]->Attachment, i % 3) << order[0] << " " << i;
            EXPECT_EQ(all[i]->IsTrue, i % 2) << order[0] << " " << i;
            EXPECT_EQ(all[i]->Variant, i + 1) << order[0] << " " << i;
        }
    }
}

// A formula that left the store after the snapshot (out of Constraints and the index) is
// reported even when it stood first; a formula made later keeps its state.
TEST(Snapshot, FormulaStatesAfterTheModelChanged) {
    Formula* f1 = Eq("a.v");
    Formula* r = Eq("b.v");
    Formula* a2 = Alt(r, "c.v");
    a2->Attachment = 2;
    r->Attachment = 1;
    ASSERT_EQ(CreateMsgFormulaStates(buf), 6 * 4 + 20);
    UnlinkConstraint(f1);
    ASSERT_EQ(RemoveFormulaFromIndex(f1), 1);
    Formula* later = Eq("d.v");
    later->Variant = 4;
    r->Attachment = a2->Attachment = 0;
    testing::internal::CaptureStderr();
    ReceiveFormulaStates(buf);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "#0: ReceiveFormulaStates(0): Formula == NULL\nSource: 0  Type: 6\n");
    EXPECT_EQ(r->Attachment, 1);
    EXPECT_EQ(a2->Attachment, 2);
    EXPECT_EQ(later->Variant, 4);
    FreeTerms(f1);
    FreeFormula(f1);
}

// Numbers above 16 bits carry their high byte in the records' padding (and behind the terms of
// a formula message); none has the states' end mark in its low 16 bits, so 65000 is passed
// over; the largest number round-trips through the states, the queue and a formula message.
TEST(Snapshot, FormulaNumbersBeyondSixteenBits) {
    Store->FormulaNo = FORMULA_NUMBER_MARK;
    Formula* after_mark = Eq("a.v");
    Store->FormulaNo = 0x12345;
    Formula* high = Eq("b.v", 2);
    Store->FormulaNo = MAX_FORMULA_NUMBER;
    Formula* last = Eq("c.v", 5);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(after_mark->Number, FORMULA_NUMBER_MARK + 1);

    high->Variant = 2;
    last->Variant = 3;
    ASSERT_EQ(CreateMsgFormulaStates(buf), 6 * 4 + 20);
    const int states[][2] = {{65001, 0}, {0x2345, 0x01}, {0xFFFF, 0xFF}, {65000, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(At<uint16_t>(buf, 12 + 6 * i), states[i][0]) << i;
        EXPECT_EQ(buf[17 + 6 * i], states[i][1]) << i;
    }
    high->Variant = last->Variant = 0;
    ReceiveFormulaStates(buf);
    EXPECT_EQ(high->Variant, 2);
    EXPECT_EQ(last->Variant, 3);

    Push(high, REASON_VALUE);
    Push(last, REASON_VALUE);
    ASSERT_EQ(CreateMsgQueues(buf), 4 * 2 + 24);
    EXPECT_EQ(ReadFormulaNumber(buf + 12, 0, 3), 0x12345);
    EXPECT_EQ(ReadFormulaNumber(buf + 16, 0, 3), MAX_FORMULA_NUMBER);
    EXPECT_EQ(buf[14], 2);
    ClearQueue();

    ASSERT_EQ(CreateMsgFormula(buf, last), 16 * 3 + 40);
    EXPECT_EQ(At<uint16_t>(buf, 14), 0xFFFF);
    EXPECT_EQ(At<uint16_t>(buf, 72 + 2), 0xFF);
    UnlinkConstraint(last);
    ASSERT_EQ(RemoveFormulaFromIndex(last), 1);
    Formula* received = ReceiveFormula(buf);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->Number, MAX_FORMULA_NUMBER);
    EXPECT_EQ(FormulaNo2Formula(MAX_FORMULA_NUMBER), received);
    FreeTerms(last);
    FreeFormula(last);
}

// The current formula first, then levels 0..10 head to tail.
TEST(Snapshot, QueuesLayout) {
    Formula* a = Eq("a.v", 3);
    Formula* b = Eq("b.v", 0);
    Formula* c = Eq("c.v", 3);
    Formula* d = Eq("d.v", 1);
    for (Formula* f : {a, b, c, d}) Push(f, REASON_VALUE);
    ASSERT_EQ(Pop(), b);
    ASSERT_EQ(CreateMsgQueues(buf), 4 * 4 + 24);
    EXPECT_EQ(At<uint16_t>(buf, 4), 40);
    const Formula* order[] = {b, d, a, c};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(At<uint16_t>(buf, 12 + 4 * i), order[i]->Number) << i;
        EXPECT_EQ(buf[14 + 4 * i], order[i]->Weight) << i;
    }
    EXPECT_GT(buf[30], 10);
    ClearQueue();
    EXPECT_EQ(CreateMsgQueues(buf), 24);  // no current formula after ClearQueue
}

// Values are stored rounded half away from zero, as floats; NEval 0 is left out.
TEST(Snapshot, SolutionRoundsAndSkipsUnchanged) {
    struct Case {
        const char* name;
        double value;
        int neval;
        float stored;
    } cases[] = {{"p.v", 2.5, 1, 3.0f},   {"n.v", -2.5, 2, -3.0f}, {"s.v", 2.4999, 3, 2.0f},
                 {"z.v", 7.0, 0, 0.0f},   {"m.v", -0.5, 1, -1.0f}, {"q.v", 3.7, 4, 4.0f},
                 {"w.v", -2.4999, 1, -2.0f}};
    for (const Case& c : cases) Var(c.name, c.value)->NEval = c.neval;
    ASSERT_EQ(CreateMsgSolution(buf), 12 * (6 + 1) + 24);
    EXPECT_EQ(buf[10], MT_SOLUTION);
    int at = 12;
    for (const Case& c : cases) {
        if (c.neval == 0) continue;
        EXPECT_EQ(At<int32_t>(buf, at), VarName2Variable(c.name)->Quark) << c.name;
        EXPECT_EQ(At<float>(buf, at + 4), c.stored) << c.name;
        EXPECT_EQ(At<int32_t>(buf, at + 8), c.neval) << c.name;
        at += 12;
    }
    EXPECT_EQ(At<int32_t>(buf, at), -1);

    for (const Case& c : cases) {
        Variable* v = VarName2Variable(c.name);
        v->Value = 100;
        v->NEval = 0;
        v->UpperBound = 50;  // State 3 stores without the bound test
    }
    Base->State = 3;
    ReceiveMsgSolution(buf);
    Base->State = 0;
    for (const Case& c : cases) {
        const Variable* v = VarName2Variable(c.name);
        EXPECT_EQ(v->Value, c.neval ? c.stored : 100.0) << c.name;
        EXPECT_EQ(v->NEval, c.neval) << c.name;
    }
}

TEST(Snapshot, RoundHalfAway) {
    struct Case {
        double x, rounded;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {2.4999, 2}, {-2.4999, -2}, {0, 0},
                 {-0.5, -1}, {0.49, 0}, {10.5, 11}, {1e7, 1e7}, {-1e7 - 0.5, -1e7 - 1}};
    for (const Case& c : cases) EXPECT_EQ(RoundHalfAway(c.x), c.rounded) << c.x;
}

// The integer shortcut must agree with trunc bit for bit: the sign of a zero (a value just
// below 0 rounds to -0, which the message keeps as -0.0f), the largest values it takes and
// the ones beyond, and NaN.
TEST(Snapshot, RoundHalfAwayAgreesWithTruncEverywhere) {
    const double cases[] = {0.0,          -0.0,          -0.3,          0.3,
                            -0.49999999,  0x1p52 - 0.5,  -(0x1p52 - 0.5), 0x1p52,
                            -0x1p52,      0x1p52 + 1,    0x1p60 + 4096, -1e300,
                            4503599627370495.5, 0.49999999999999994, std::nan("")};
    for (double x : cases) {
        const double expected = x >= 0 ? std::trunc(x + 0.5) : -std::trunc(0.5 - x);
        const double got = RoundHalfAway(x);
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << x << " gave " << got;
    }
}

// Within a search the records come from the changed list, and the write-back finds their
// variables by walking that list: a list whose order changed since (here sorted into the order
// of the variables) must still restore every record, by looking up what the walk misses. A
// listed variable without a count has no record, and the size written counts records only,
// also when the list is longer than the room allows for all of it.
TEST(Snapshot, SolutionFromTheChangedListComesBackInAnyOrder) {
    Variable* a = Var("a.v", 1.4);
    Variable* b = Var("b.v", -2.6);
    Variable* c = Var("c.v", 7.5);
    Variable* still = Var("still.v", 4.2);
    TouchAllVariables();  // the write-back then stores values without touching
    OpenChangedList();
    for (Variable* v : {c, still, b, a}) {
        v->NEval = v == still ? 0 : 2;
        ListChangedVariable(v);
    }
    EXPECT_EQ(CreateMsgSolution(buf, 12 * 4 + 24 + 1), 12 * 4 + 24);  // exact fit: 3 records
    EXPECT_EQ(At<int32_t>(buf, 12), c->Quark);
    EXPECT_EQ(At<int32_t>(buf, 24), b->Quark);
    EXPECT_EQ(At<int32_t>(buf, 36), a->Quark);
    EXPECT_EQ(At<int32_t>(buf, 48), -1);

    SortChangedList();  // a, b, c, still
    for (Variable* v : {a, b, c, still}) {
        v->Value = 100;
        v->NEval = 0;
    }
    Base->State = 3;
    ReceiveMsgSolution(buf);
    Base->State = 0;
    EXPECT_EQ(a->Value, 1.0);
    EXPECT_EQ(b->Value, -3.0);
    EXPECT_EQ(c->Value, 8.0);
    EXPECT_EQ(still->Value, 100.0);
    for (Variable* v : {a, b, c}) EXPECT_EQ(v->NEval, 2) << v->Name;
    CloseChangedList();
}

TEST(Messages, QualityLayout) {
    std::memset(buf, 0xAA, 32);
    EXPECT_EQ(CreateMsgQuality(buf, 5, 2), 24);
    EXPECT_EQ(buf[10], MT_QUALITY);
    EXPECT_EQ(At<int32_t>(buf, 16), 5);
    EXPECT_EQ(At<int32_t>(buf, 20), 2);
    int q = 0, nv = 0;
    ReadMsgQuality(buf, &q, &nv);
    EXPECT_EQ(q, 5);
    EXPECT_EQ(nv, 2);
}

TEST(Messages, FormulaLayout) {
    Formula* f = NewFormula(FT_GE, 4);
    AddConstTerm(f, 2);
    AddVarTerm(f, "a.v");
    AddConstTerm(f, -1.25);
    f->ModeBits = 0x80000001u;
    f->Attachment = 2;
    Formula* alt = NewOrFormula(f, FT_LE, 1);
    AddVarTerm(alt, "b.v");

    ASSERT_EQ(CreateMsgFormula(buf, f), 16 * 3 + 40);
    EXPECT_EQ(buf[10], MT_FORMULA);
    EXPECT_EQ(At<uint16_t>(buf, 12), f->Number);
    EXPECT_EQ(At<uint16_t>(buf, 14), f->Number);
    EXPECT_EQ(At<uint32_t>(buf, 16), 0x80000001u);
    EXPECT_EQ(buf[20], 4);
    EXPECT_EQ(buf[21], FT_GE);
    EXPECT_EQ(buf[22], 3);
    EXPECT_EQ(buf[23], 2);
    EXPECT_EQ(At<int32_t>(buf, 24), 0);
    EXPECT_EQ(At<double>(buf, 32), 2.0);
    EXPECT_EQ(At<int32_t>(buf, 40), 1);
    EXPECT_EQ(At<int32_t>(buf, 48), VarName2Variable("a.v")->Quark);
    EXPECT_EQ(At<int32_t>(buf, 56), 0);
    EXPECT_EQ(At<double>(buf, 64), -1.25);

    ASSERT_EQ(CreateMsgFormula(buf, alt), 16 + 40);
    EXPECT_EQ(At<uint16_t>(buf, 12), f->Number);  // the root's number
    EXPECT_EQ(At<uint16_t>(buf, 14), alt->Number);
}

// A received root and alternative are built under the numbers of the message.
TEST(Messages, ReceiveFormulaBuildsRootAndAlternative) {
    Formula* f = NewFormula(FT_EQ, 2);
    AddConstTerm(f, 3);
    AddVarTerm(f, "a.v");
    AddConstTerm(f, 6);
    f->ModeBits = 5;
    CreateMsgFormula(buf, f);
    Put<uint16_t>(buf, 12, 40);
    Put<uint16_t>(buf, 14, 40);
    Formula* root = ReceiveFormula(buf);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Number, 40);
    EXPECT_EQ(FormulaNo2Formula(40), root);
    EXPECT_EQ(root->OrRoot, root);
    EXPECT_EQ(root->Type, FT_EQ);
    EXPECT_EQ(root->Weight, 2);
    EXPECT_EQ(root->ModeBits, 5u);
    ASSERT_EQ(root->NTerms, 3);
    EXPECT_EQ(root->Terms[1]->VarRef, VarName2Variable("a.v"));
    EXPECT_EQ(root->Terms[2]->ConstValue, 6.0);

    Put<uint16_t>(buf, 14, 41);
    Formula* alt = ReceiveFormula(buf);
    ASSERT_NE(alt, nullptr);
    EXPECT_EQ(alt->Number, 41);
    EXPECT_EQ(alt->OrRoot, root);
    EXPECT_EQ(root->OrNext, alt);
    EXPECT_EQ(Messages->LastReceivedConstraint, alt);
}

TEST(Messages, VarNameAndStatistics) {
    ASSERT_EQ(CreateMsgVarName(buf, "pt.x"), 12 + 5);
    EXPECT_EQ(buf[10], MT_VARNAME);
    EXPECT_STREQ(reinterpret_cast<const char*>(buf + 12), "pt.x");
    Variable* v = ReceiveVarName(buf);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->Name, "pt.x");
    EXPECT_EQ(ReceiveVarName(buf), v);

    std::string huge(MSG_BUFFER_SIZE, 'x');
    EXPECT_EQ(CreateMsgVarName(buf, huge.c_str()), 0);  // does not fit: refused, not overrun

    int32_t record[39];
    for (int i = 0; i < 39; ++i) record[i] = i * 3 + 1;
    ASSERT_EQ(CreateMsgStatistics(buf, record), 168);
    EXPECT_EQ(buf[10], MT_STATISTICS);
    EXPECT_EQ(At<int32_t>(buf, 12), 1);
    EXPECT_EQ(At<int32_t>(buf, 12 + 152), 38 * 3 + 1);
}

// The task leaves the queue, its block goes to the transport (which releases it) and the size
// is reported; an empty task queue sends nothing.
TEST(Messages, SendTaskHandsOverTheOldestTask) {
    testing::internal::CaptureStderr();
    SendTask(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    Var("a.v", 1);
    int32_t before[4], after[4];
    GetMallocStatistics(before);
    PushTask();
    const int size = GetMsgSize(Engine->TaskQueueHead->Block);
    testing::internal::CaptureStderr();
    SendTask(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Groesse TaskMsg: " + std::to_string(size) + "\n");
    EXPECT_EQ(Engine->CurrentLoad, 0);
    EXPECT_EQ(size, 16 + 26 + 6 + 112 + 24);  // states 26, padded to 48; variables; queue
    GetMallocStatistics(after);
    EXPECT_EQ(after[0], before[0]);  // node and block both released
}

TEST(Transport, DoesNothing) {
    EXPECT_EQ(IsMasterProcess, 0);
    EXPECT_EQ(MsgSend(0, 24, buf), 0);
    unsigned char* received = buf;
    EXPECT_EQ(MsgReceive(0, MSG_BUFFER_SIZE, &received), 0);
    EXPECT_EQ(received, nullptr);
}

// The largest variable count that fits: 32 * 32765 + 80 = 1048560; one more is 1048592.
TEST(SnapshotCapacity, VariablesFitUpToTheLimit) {
    char name[32];
    for (int i = 0; i < 32765; ++i) {
        std::snprintf(name, sizeof name, "v%d.x", i);
        VarName2Variable(name);
    }
    EXPECT_EQ(CreateMsgVariables(buf), 1048560);
    EXPECT_EQ(GetMsgSize(buf), 1048560);
    VarName2Variable("one.more");
    EXPECT_EXIT(CreateMsgVariables(buf), testing::ExitedWithCode(1),
                "^FATAL\\(CreateMsgVariables\\): BlockSize ist zu gross: 1048592\n$");
}

// Formula states and queues cannot outgrow a whole buffer with 16-bit formula numbers, but a
// part packed behind others in a task block can outgrow the room that is left.
TEST(SnapshotCapacity, PartsThatDoNotFitTheirRoomEndTheProgram) {
    Formula* f = Eq("a.v");
    Push(f, REASON_ALL);
    EXPECT_EQ(CreateMsgFormulaStates(buf, 33), 32);
    EXPECT_EXIT(CreateMsgFormulaStates(buf, 32), testing::ExitedWithCode(1),
                "^FATAL\\(CreateMsgFormulaStates\\): BlockSize ist zu gross: 32\n$");
    EXPECT_EQ(CreateMsgQueues(buf, 29), 28);
    EXPECT_EXIT(CreateMsgQueues(buf, 28), testing::ExitedWithCode(1),
                "^CreateMsgQueues: BlockSize ist zu gross: 28\n$");
    Var("a.v", 0)->NEval = 1;
    EXPECT_EXIT(CreateMsgSolution(buf, 48), testing::ExitedWithCode(1),
                "^FATAL\\(CreateMsgSolution\\): BlockSize ist zu gross: 48\n$");
    EXPECT_EXIT(CreateMsgVariables(buf, 112), testing::ExitedWithCode(1),
                "^FATAL\\(CreateMsgVariables\\): BlockSize ist zu gross: 112\n$");
}
