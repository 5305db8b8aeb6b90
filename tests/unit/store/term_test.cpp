// Term operations: ages, the side choice, the age list, the term setters with their refusals
// and trace lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/session.h"
#include "base/settings.h"
#include "engine/solve.h"
#include "store/formula.h"
#include "store/term.h"
#include "store/variable.h"

using namespace zenkor;

namespace {

// A formula whose terms are variables with the given time marks; a mark of -1 makes a constant.
Formula* WithAges(const std::vector<int>& marks) {
    Formula* f = NewFormula(FT_EQ, 0);
    for (size_t i = 0; i < marks.size(); i++) {
        if (marks[i] < 0) {
            AddConstTerm(f, 1.0);
            continue;
        }
        AddVarTerm(f, ("t" + std::to_string(f->Number) + "_" + std::to_string(i)).c_str());
        f->Terms[i]->VarRef->TimeMark = static_cast<uint32_t>(marks[i]);
    }
    return f;
}

std::vector<int> Entries(const AgeList& list) {
    std::vector<int> out;
    for (int i = 0; i < AGE_LIST_SIZE && list[i] != -1; i++) out.push_back(list[i]);
    return out;
}

}  // namespace

TEST(Term, AgesOfConstantsFixedAndNewValues) {
    Formula* f = WithAges({-1, 40, 50, 60});
    Variable* fixed = f->Terms[1]->VarRef;
    fixed->LowerBound = fixed->UpperBound = 2.0;
    Variable* fresh = f->Terms[2]->VarRef;
    fresh->IsNewVal = 1;
    EXPECT_EQ(GetTermTimeMark(f->Terms[0]), FIXED_TIME_MARK);
    EXPECT_EQ(GetTermTimeMark(f->Terms[1]), FIXED_TIME_MARK);
    EXPECT_EQ(GetTermTimeMark(f->Terms[2]), FIXED_TIME_MARK);
    EXPECT_EQ(GetTermTimeMark(f->Terms[3]), 60u);
    EXPECT_EQ(GetTermIsNewVal(f->Terms[2]), 1);
    Base->State = 1;  // relaxed: the new value ages like any other
    EXPECT_EQ(GetTermTimeMark(f->Terms[2]), 50u);
    EXPECT_EQ(GetTermTimeMark(f->Terms[1]), FIXED_TIME_MARK);
}

TEST(Term, SearchOlderSide) {
    struct Case {
        std::vector<int> marks;  // a b c d; -1 constant, -2 fixed variable
        bool first_older;
    } cases[] = {
        {{5, 5, 5, 5}, true},       // equal ages: the first side
        {{3, 9, 4, 4}, false},      // a side is as young as its youngest variable
        {{-1, -1, 7, 7}, false},    // a side of constants is never chosen
        {{7, 7, -1, -1}, true},
        {{-1, -1, -2, -1}, true},   // both wholly fixed: the first side
        {{-2, 12, 13, 1}, true},    // fixed + 12 has age 12
        {{-2, 14, 13, 1}, false},
    };
    for (const Case& c : cases) {
        std::vector<int> marks = c.marks;
        for (int& m : marks)
            if (m == -2) m = 0;
        Formula* f = WithAges(marks);
        for (int i = 0; i < 4; i++)
            if (c.marks[i] == -2) f->Terms[i]->VarRef->LowerBound = f->Terms[i]->VarRef->UpperBound = 1;
        EXPECT_EQ(SearchOlderSide(f->Terms[0], f->Terms[1], f->Terms[2], f->Terms[3]), c.first_older)
            << c.marks[0] << " " << c.marks[1] << " " << c.marks[2] << " " << c.marks[3];
    }
    // A protected new value (age 60000) stays; the other side moves while younger than that.
    Formula* f = WithAges({100, 100, 59999, 59999});
    f->Terms[0]->VarRef->IsNewVal = 1;
    f->Terms[1]->VarRef->IsNewVal = 1;
    EXPECT_FALSE(SearchOlderSide(f->Terms[0], f->Terms[1], f->Terms[2], f->Terms[3]));
}

TEST(Term, AgeListOrdersOldestFirstTiesInOfferingOrder) {
    Formula* f = WithAges({7, 3, 7, 0});
    AgeList list;
    InitAgeList(list);
    for (int i = 0; i < 4; i++) AddTermToAgeList(f->Terms, list, i);
    EXPECT_EQ(Entries(list), (std::vector<int>{3, 1, 0, 2}));  // ages 0, 3, 7, 7
    EXPECT_EQ(list[4], -1);
}

// More changeable terms than the list holds: it stays terminated inside its slots.
TEST(Term, FullAgeListDropsTheYoungest) {
    std::vector<int> marks;
    for (int i = 0; i < 12; i++) marks.push_back(100 - i);  // each offered term is older
    Formula* f = WithAges(marks);
    AgeList list;
    InitAgeList(list);
    for (int i = 0; i < 12; i++) AddTermToAgeList(f->Terms, list, i);
    EXPECT_EQ(Entries(list), (std::vector<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    EXPECT_EQ(list[AGE_LIST_ENTRIES], -1);

    // Not older than any of ten entries: dropped, list unchanged.
    std::vector<int> young(11, 5);
    young.push_back(6);
    Formula* g = WithAges(young);
    InitAgeList(list);
    for (int i = 0; i < 12; i++) AddTermToAgeList(g->Terms, list, i);
    EXPECT_EQ(Entries(list), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(list[AGE_LIST_ENTRIES], -1);
}

TEST(Term, ConstantTermValidityAndSetters) {
    Formula* f = WithAges({-1});
    Term* c = f->Terms[0];
    double out = 0;
    EXPECT_TRUE(IsValidTermValue(c, 1.0 + 0.5e-6, &out));
    EXPECT_EQ(out, 1.0);
    EXPECT_FALSE(IsValidTermValue(c, 1.1, &out));
    EXPECT_EQ(SetTermValue(c, 1.0), 0);
    EXPECT_EQ(SetTermValue(c, 2.0), 1);
    EXPECT_EQ(c->ConstValue, 1.0);
}

TEST(Term, BoundSettersRefuseCrossingTheOppositeBound) {
    Formula* f = WithAges({0});
    Term* t = f->Terms[0];
    Variable* v = t->VarRef;
    v->LowerBound = 0;
    v->UpperBound = 10;
    EXPECT_EQ(SetLowerBound(t, 10 + 0.5e-6), 0);  // within the slack
    EXPECT_EQ(v->LowerBound, 10 + 0.5e-6);
    v->LowerBound = 0;
    EXPECT_EQ(SetLowerBound(t, 10 + 2e-6), 1);
    EXPECT_STREQ(GetFlaggedErrorMessage(), "SetLowerBound: Overriding Lower Bound!");
    EXPECT_EQ(v->LowerBound, 0);
    EXPECT_EQ(SetUpperBound(t, -2e-6), 1);
    EXPECT_STREQ(GetFlaggedErrorMessage(), "SetUpperBound: Overriding Upper Bound!");
    EXPECT_EQ(v->UpperBound, 10);
    EXPECT_EQ(SetUpperBound(t, 4), 0);
    EXPECT_EQ(v->UpperBound, 4);
    EXPECT_EQ(SetTermConst(t, 3), 0);
    EXPECT_TRUE(IsFixedVar(v));
    EXPECT_EQ(SetTermNearestValue(t, 9), 0);
    EXPECT_EQ(v->Value, 3);
    EXPECT_TRUE(IsValidLowerBound(t, 3));
    EXPECT_FALSE(IsValidUpperBound(t, 2));
}

TEST(Term, SettersPrintTraceOnlyWhenVerbose) {
    Formula* f = WithAges({0});
    Term* t = f->Terms[0];
    Variable* v = t->VarRef;
    testing::internal::CaptureStdout();
    SetTermValue(t, 1);
    SetLowerBound(t, -5);
    SetUpperBound(t, 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    Base->Zenkor.Verbose = 1;
    testing::internal::CaptureStdout();
    SetTermValue(t, 2.5);     // printed before the change: NEval 1, old value 1
    SetTermValue(t, 2.501);   // within epsilon: no line
    SetLowerBound(t, -1);
    SetUpperBound(t, 4);
    SetUpperBound(t, -9);     // refused, but printed
    const std::string name = v->Name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  " + name + " := 2.500000 #1 (Old value: 1.000000)\n" +
              "  " + name + " :< -1.000000 #2 (Old value: 2.501000)\n" +
              "  " + name + " :> 4.000000 #2 (Old value: 2.501000)\n" +
              "  " + name + " :> -9.000000 #2 (Old value: 2.501000)\n");
}

TEST(Term, IncTimeMarkAndPushTerm) {
    Formula* f = WithAges({0, -1});
    ResetTimeStamps();
    EXPECT_EQ(IncTimeMark(f->Terms[0]), 0);
    EXPECT_EQ(f->Terms[0]->VarRef->TimeMark, 2u);
    EXPECT_EQ(f->Terms[0]->VarRef->Value, 0.0);
    PushTerm(f->Terms[0], REASON_VALUE);
    EXPECT_EQ(f->QueueReason, REASON_VALUE);
    PushTerm(f->Terms[1], REASON_BOUND);  // a constant has no dependents
    EXPECT_EQ(f->QueueReason, REASON_VALUE);
}
