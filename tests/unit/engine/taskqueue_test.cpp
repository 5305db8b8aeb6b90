// The task queue: FIFO order and counters, the task block layout, PopTask restoring the whole
// solving state and re-queueing, a queue record that names no formula, and a model whose
// snapshot parts outgrow the 16-bit BlockSize.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/mallocwatch.h"
#include "base/session.h"
#include "base/settings.h"
#include "engine/session.h"
#include "engine/taskqueue.h"
#include "messages/fork.h"
#include "store/formula.h"
#include "store/queue.h"
#include "store/variable.h"

using namespace zenkor;

namespace {

template <class T>
T At(const unsigned char* b, int offset) {
    T v;
    std::memcpy(&v, b + offset, sizeof v);
    return v;
}

unsigned char* Block(int tag) {
    auto* b = static_cast<unsigned char*>(WatchMalloc(16));
    b[0] = static_cast<unsigned char>(tag);
    return b;
}

Formula* Eq(const char* name, int weight = 0, FormulaType type = FT_EQ) {
    Formula* f = NewFormula(type, weight);
    AddConstTerm(f, 1);
    AddVarTerm(f, name);
    AddConstTerm(f, 0);
    return f;
}

Formula* Alt(Formula* previous, const char* name) {
    Formula* f = NewOrFormula(previous, FT_EQ, 1);
    AddConstTerm(f, 1);
    AddVarTerm(f, name);
    AddConstTerm(f, 0);
    return f;
}

std::vector<Formula*> Drain() {
    std::vector<Formula*> order;
    while (Formula* f = Pop()) order.push_back(f);
    return order;
}

}  // namespace

TEST(TaskQueue, PointersComeBackFirstInFirstOutWithCounters) {
    InitTaskQueue();
    unsigned char* out = nullptr;
    EXPECT_EQ(PopTaskPointer(&out), 0);
    EXPECT_EQ(Engine->PopNo, 0);

    PushTaskPointer(Block(1));
    PushTaskPointer(Block(2));
    ASSERT_EQ(PopTaskPointer(&out), 1);
    EXPECT_EQ(out[0], 1);
    WatchFree(out);
    PushTaskPointer(Block(3));
    PushTaskPointer(Block(4));
    EXPECT_EQ(Engine->CurrentLoad, 3);
    EXPECT_EQ(Engine->MaxElems, 3);
    for (int tag : {2, 3, 4}) {
        ASSERT_EQ(PopTaskPointer(&out), 1);
        EXPECT_EQ(out[0], tag);
        WatchFree(out);
    }
    EXPECT_EQ(PopTaskPointer(&out), 0);
    EXPECT_EQ(Engine->TaskQueueHead, nullptr);
    EXPECT_EQ(Engine->TaskQueueTail, nullptr);
    EXPECT_EQ(Engine->CurrentLoad, 0);
    EXPECT_EQ(Engine->MaxElems, 3);
    EXPECT_EQ(Engine->PushNo, 4);
    EXPECT_EQ(Engine->PopNo, 4);

    PushTaskPointer(Block(5));  // the queue works again after running empty
    ASSERT_EQ(PopTaskPointer(&out), 1);
    EXPECT_EQ(out[0], 5);
    WatchFree(out);
}

TEST(TaskQueue, PopTaskOnAnEmptyQueueChangesNothing) {
    Variable* a = VarName2Variable("a.v");
    a->Value = 3;
    SetCurrentTimeMark(17);
    EXPECT_EQ(PopTask(), 0);
    EXPECT_EQ(a->Value, 3);
    EXPECT_EQ(GetCurrentTimeMark(), 17u);
    EXPECT_TRUE(QueueIsEmpty());
    EXPECT_EQ(Engine->PopNo, 0);
}

// Header type 13, the time mark at 12, the states at 16, the variables at the next multiple
// of 8, the queue right behind; the whole size in the header; the block shrunk to it.
TEST(TaskQueue, BlockLayout) {
    Formula* f = Eq("a.v", 2);
    Eq("b.v");
    Push(f, REASON_VALUE);
    SetCurrentTimeMark(4242);
    int32_t before[4], after[4];
    GetMallocStatistics(before);
    PushTask(f);
    GetMallocStatistics(after);

    ASSERT_EQ(Engine->CurrentLoad, 1);
    const unsigned char* b = Engine->TaskQueueHead->Block;
    // states 6 * 3 + 20 = 38 at 16 -> 54, aligned 56; variables 2 * 32 + 80 = 144 -> 200;
    // queue 4 + 24 = 28 -> 228
    EXPECT_EQ(b[10], MT_SEND_TASK);
    EXPECT_EQ(At<uint16_t>(b, 4), 228);
    EXPECT_EQ(At<int32_t>(b, 12), 4242);
    EXPECT_EQ(b[16 + 10], MT_FORMULASTATES);
    EXPECT_EQ(At<uint16_t>(b, 16 + 4), 38);
    EXPECT_EQ(b[56 + 10], MT_VARIABLES);
    EXPECT_EQ(At<uint16_t>(b, 56 + 4), 144);
    EXPECT_EQ(b[200 + 10], MT_QUEUES);
    EXPECT_EQ(At<uint16_t>(b, 200 + 4), 28);
    EXPECT_EQ(At<uint16_t>(b, 212), f->Number);
    EXPECT_EQ(TaskVariablesOffset(b), 56);
    EXPECT_EQ(TaskQueuesOffset(b), 200);
    // node + block, gross sizes of the memory watch
    EXPECT_EQ(after[0] - before[0],
              static_cast<int32_t>(228 + sizeof(TaskNode) + 2 * WATCH_HEADER_SIZE));
}

// A branch's changes to values, bounds, marks, formula states and the queue are undone by the
// task; the formula that was current is queued first; a variable made later keeps its state.
TEST(TaskQueue, PopTaskRestoresStateAndRequeues) {
    Variable* a = VarName2Variable("a.v");
    Variable* b = VarName2Variable("b.v");
    a->Value = 1.5;
    a->LowerBound = 0.1;
    a->UpperBound = 8;
    a->TimeMark = 5;
    a->NEval = 2;
    a->StartValue = 2;
    a->IsNewVal = 1;
    b->Value = -4;
    Formula* p = Eq("a.v", 1);
    Formula* q = Eq("b.v", 1);
    Formula* r = Eq("b.v", 0);
    Formula* root = Eq("a.v", 0);
    Formula* alt = Alt(root, "b.v");
    root->Attachment = 1;
    alt->Attachment = 2;
    Push(p, REASON_VALUE);
    Push(q, REASON_VALUE);
    Push(alt, REASON_VALUE);  // chosen alternative: queued itself, on its own weight 1
    ASSERT_EQ(Pop(), p);      // p is the current formula
    SetCurrentTimeMark(9);
    PushTask();

    // the running branch moves on
    ClearQueue();
    a->Value = 7;
    a->LowerBound = -1;
    a->UpperBound = 1;
    a->TimeMark = 30;
    a->NEval = 8;
    a->StartValue = 0;
    a->IsNewVal = 0;
    b->Value = 0;
    root->Attachment = 2;
    alt->Attachment = 1;
    r->IsTrue = 1;
    SetCurrentTimeMark(31);
    Variable* later = VarName2Variable("later.v");
    later->Value = 11;

    Base->Zenkor.Verbose = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(PopTask(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n================= New Thread ==================\n");
    Base->Zenkor.Verbose = 0;

    EXPECT_EQ(GetCurrentTimeMark(), 9u);
    EXPECT_EQ(a->Value, 1.5);
    EXPECT_EQ(a->LowerBound, static_cast<double>(0.1f));
    EXPECT_EQ(a->UpperBound, 8);
    EXPECT_EQ(a->TimeMark, 5u);
    EXPECT_EQ(a->NEval, 2);
    EXPECT_EQ(a->StartValue, 2);
    EXPECT_EQ(a->IsNewVal, 1);
    EXPECT_EQ(b->Value, -4);
    EXPECT_EQ(later->Value, 11);
    EXPECT_EQ(root->Attachment, 1);
    EXPECT_EQ(alt->Attachment, 2);
    EXPECT_EQ(r->IsTrue, 0);
    EXPECT_EQ(Engine->CurrentLoad, 0);
    EXPECT_EQ(Engine->PopNo, 1);
    // p (current) first, then q and alt in their saved order, all with REASON_ALL
    EXPECT_EQ(p->QueueReason, REASON_ALL);
    EXPECT_EQ(Drain(), (std::vector<Formula*>{p, q, alt}));
}

// A queue record naming a formula that has gone is reported and skipped; the rest is queued.
TEST(TaskQueue, RecordNamingNoFormulaIsReportedAndSkipped) {
    Formula* f = Eq("a.v");
    Formula* gone = Eq("b.v");
    Formula* g = Eq("c.v");
    Push(f, REASON_VALUE);
    Push(gone, REASON_VALUE);
    Push(g, REASON_VALUE);
    PushTask();
    ClearQueue();
    // the formula leaves the store (Constraints and the index); its state record is reported
    // too
    UnlinkConstraint(gone);
    ASSERT_EQ(RemoveFormulaFromIndex(gone), 1);
    testing::internal::CaptureStderr();
    ASSERT_EQ(PopTask(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "#0: ReceiveFormulaStates(1): Formula == NULL\nSource: 0  Type: 6\n"
              "#0: PopTask: Formula == NULL\n    Source: 0  Type: 13\n");
    EXPECT_EQ(Drain(), (std::vector<Formula*>{f, g}));
}

// 3000 variables make a variables part of 96080 bytes and 11000 formulas a states part of
// 66026 bytes, both past the 16-bit BlockSize: every value, bound and state must come back and
// the queue part must be found behind them.
TEST(TaskQueue, LargeModelRestoresEveryVariable) {
    constexpr int nvars = 3000;
    constexpr int nformulas = 11000;
    char name[32];
    std::vector<Variable*> vars;
    for (int i = 0; i < nvars; ++i) {
        std::snprintf(name, sizeof name, "v%d.x", i);
        Variable* v = VarName2Variable(name);
        v->Value = i * 0.25 - 100;
        v->LowerBound = -i - 0.5;
        v->UpperBound = i + 0.75;
        v->TimeMark = static_cast<uint32_t>(i + 1);
        v->NEval = i % 7;
        v->StartValue = -i;
        v->IsNewVal = i % 3 == 0;
        vars.push_back(v);
    }
    std::vector<Formula*> formulas;
    for (int i = 0; i < nformulas - 2; ++i) {
        std::snprintf(name, sizeof name, "v%d.x", i % nvars);
        formulas.push_back(Eq(name, i % 11));
        formulas.back()->Variant = static_cast<uint8_t>(i % 3);
    }
    Formula* root = Eq("v1.x", 0);
    Formula* alt = Alt(root, "v2.x");
    root->Attachment = 1;
    alt->Attachment = 2;
    Push(alt, REASON_VALUE);
    Push(formulas[5], REASON_VALUE);   // weight 5
    Push(formulas[11], REASON_VALUE);  // weight 0
    SetCurrentTimeMark(nvars + 1);
    PushTask(root);

    const unsigned char* b = Engine->TaskQueueHead->Block;
    const int states = 6 * (nformulas + 1) + 20;
    const int vars_at = (16 + states + 7) / 8 * 8;
    ASSERT_EQ(GetMsgSize(b + 16), states);
    ASSERT_GT(states, 0xFFFF);
    ASSERT_EQ(TaskVariablesOffset(b), vars_at);
    ASSERT_EQ(GetMsgSize(b + vars_at), 32 * nvars + 80);
    ASSERT_EQ(TaskQueuesOffset(b), vars_at + 32 * nvars + 80);
    ASSERT_EQ(GetMsgSize(b), vars_at + 32 * nvars + 80 + 4 * 3 + 24);

    ClearQueue();
    for (Variable* v : vars) {
        v->Value = 1e6;
        v->LowerBound = v->UpperBound = 0;
        v->TimeMark = 0;
        v->NEval = 99;
        v->StartValue = 99;
        v->IsNewVal = 1;
    }
    for (Formula* f : formulas) f->Variant = 9;
    root->Attachment = alt->Attachment = 0;
    SetCurrentTimeMark(1);

    ASSERT_EQ(PopTask(), 1);
    EXPECT_EQ(GetCurrentTimeMark(), static_cast<uint32_t>(nvars + 1));
    int wrong = 0;
    for (int i = 0; i < nvars; ++i) {
        const Variable* v = vars[i];
        wrong += v->Value != i * 0.25 - 100;
        wrong += v->LowerBound != static_cast<double>(static_cast<float>(-i - 0.5));
        wrong += v->UpperBound != static_cast<double>(static_cast<float>(i + 0.75));
        wrong += v->TimeMark != static_cast<uint32_t>(i + 1);
        wrong += v->NEval != i % 7;
        wrong += v->StartValue != -i;
        wrong += v->IsNewVal != (i % 3 == 0);
    }
    EXPECT_EQ(wrong, 0);
    int wrong_states = 0;
    for (int i = 0; i < nformulas - 2; ++i) wrong_states += formulas[i]->Variant != i % 3;
    EXPECT_EQ(wrong_states, 0);
    EXPECT_EQ(root->Attachment, 1);
    EXPECT_EQ(alt->Attachment, 2);
    EXPECT_EQ(Drain(), (std::vector<Formula*>{formulas[11], alt, formulas[5]}));
}
