// The printers: the solution output with its rounding and its choice of variables, the value
// listing, the formula listing in input syntax for every formula type, the trace form and the
// constraint-set dump. Expected texts are written out from the formats the printers promise.
#include "base/session.h"
#include "shell/printformula.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <stdio_ext.h>
#include <string>
#include <vector>

#include "base/settings.h"
#include "formula_builder.h"
#include "shell/reader.h"
#include "store/formula.h"
#include "shell/session.h"
#include "store/session.h"
#include "store/variable.h"

namespace zenkor {
namespace {

using test::Add;
using test::AddTerms;
using test::T;

template <class F>
std::string Capture(F print) {
    fflush(stdout);
    testing::internal::CaptureStdout();
    print();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

Variable* Var(const char* name, double value, int32_t start, int32_t neval) {
    Variable* v = VarName2Variable(name);
    v->Value = value;
    v->StartValue = start;
    v->NEval = neval;
    return v;
}

TEST(RoundValue, HalvesAwayFromZero) {
    const struct {
        double x;
        int r;
    } cases[] = {{0, 0},     {0.49, 0},   {0.5, 1},        {2.4, 2},        {2.5, 3},
                 {2.6, 3},   {-0.49, 0},  {-0.5, -1},      {-2.5, -3},      {-2.6, -3},
                 {1e12, INT_MAX}, {-1e12, INT_MIN}, {NAN, 0}};
    for (const auto& c : cases) EXPECT_EQ(RoundValue(c.x), c.r) << c.x;
}

// Which variables the solution names: a change measured in whole units, or a value given by
// "val"; hidden ones only with showhidden or trace; with trace the others in the bracket form.
TEST(PrintValues, ChosenVariablesAndTheirRounding) {
    Var("a.v", 2.4, 2, 1);   // moved from 2 to 2.4: same rounded value
    Var("b.v", 2.6, 2, 1);   // to 2.6: reported as 3
    Var("c.v", -2.5, 0, 1);  // -2.5 gives -3
    Var("d.v", 2.5, 0, 1);   // 2.5 gives 3
    Var("e.v", 7, 7, 0)->IsNewVal = 1;  // given by "val", unchanged
    Var("f.v", 9, 0, 0);     // no effective change counted
    Var("h.v", 5, 0, 1)->Hidden = 1;

    EXPECT_EQ(Capture(PrintValues), "~b.v 3\n~c.v -3\n~d.v 3\n~e.v 7\nend\n");
    Base->Zenkor.ShowHidden = 1;
    EXPECT_EQ(Capture(PrintValues), "~b.v 3\n~c.v -3\n~d.v 3\n~e.v 7\n~h.v 5\nend\n");
    Base->Zenkor.ShowHidden = 0;
    Base->Zenkor.Verbose = 1;
    EXPECT_EQ(Capture(PrintValues),
              " a.v [2] (1)\n~b.v 3\n~c.v -3\n~d.v 3\n~e.v 7\n f.v [9] (0)\n~h.v 5\nend\n");
}

// At the end of a search whose solution is the values at hand, one walk over the log puts each
// variable back and makes its line: the lines show the values written back (rounded, the count
// kept) and, for the rest, the values the search started from; the log and the changed list
// are done with afterwards.
TEST(PrintValues, PuttingBackShowsTheValuesWrittenBack) {
    struct Case {
        const char* what;
        int verbose, showhidden;
        bool typed;
        const char* text;
    } cases[] = {
        {"plain", 0, 0, false, "~b.v 3\n~c.v -3\n~e.v 7\nend\n"},
        {"showhidden", 0, 1, false, "~b.v 3\n~c.v -3\n~e.v 7\n~h.v 5\nend\n"},
        {"trace", 1, 0, false,
         " a.v [2] (1)\n~b.v 3\n~c.v -3\n~e.v 7\n f.v [1] (0)\n~h.v 5\nend\n"},
        {"typed", 0, 0, true, ""},
    };
    for (const Case& c : cases) {
        struct Start {
            const char* name;
            double start, end;
            int neval;
            bool listed;
        } starts[] = {{"a.v", 2, 2.4, 1, true},  {"b.v", 2, 2.6, 1, true},
                      {"c.v", 0, -2.5, 2, true}, {"e.v", 7, 7, 0, true},
                      {"f.v", 1, 9, 0, false},   {"h.v", 0, 5, 1, true}};
        for (const Start& st : starts) {
            Variable* var = VarName2Variable(st.name);
            var->Value = st.start;
            var->IsNewVal = st.name[0] == 'e';
            var->Hidden = st.name[0] == 'h';
        }
        TouchAllVariables();
        OpenChangedList();
        OpenVariableLog([](Variable* var) {
            var->NEval = 0;
            var->StartValue = RoundValue(var->Value);
        });
        for (const Start& st : starts) {
            Variable* var = VarName2Variable(st.name);
            var->Value = st.end;
            var->NEval = st.neval;
            if (st.listed) ListChangedVariable(var);
        }
        Base->Zenkor.Verbose = c.verbose;
        Base->Zenkor.ShowHidden = c.showhidden;
        ASSERT_TRUE(VariableLogInListOrder()) << c.what;
        std::vector<ValueChange> changes;
        if (c.typed) Shell->Changes = &changes;
        EXPECT_EQ(Capture(PrintValuesPuttingBack), c.text) << c.what;
        Shell->Changes = nullptr;
        if (c.typed) {
            ASSERT_EQ(changes.size(), 3u);
            EXPECT_EQ(changes[0].Value, 3.0);
            EXPECT_EQ(changes[1].Value, -3.0);
            EXPECT_EQ(changes[2].Value, 7.0);
        }
        EXPECT_EQ(VarName2Variable("c.v")->NEval, 2) << c.what;
        EXPECT_EQ(VarName2Variable("f.v")->Value, 1.0) << c.what;
        EXPECT_EQ(VarName2Variable("b.v")->Changed, 0) << c.what;
        EXPECT_FALSE(Store->VariableLogOpen) << c.what;
        EXPECT_TRUE(ChangedVariables().empty()) << c.what;
        CloseChangedList();
    }
    Base->Zenkor.Verbose = 0;
    Base->Zenkor.ShowHidden = 0;
}

// The lines are formatted by hand into a block of 64 KiB that goes out when full: every line
// must come out whole and in order wherever the block fills up, for names of any length (one
// longer than the block too) and for every kind of number.
TEST(PrintValues, LinesAcrossManyBlocksAreWhole) {
    const int values[] = {0, 7, -7, 10, 99, 100, -100, 12345, -99999, INT_MAX, INT_MIN, 1000000};
    std::string expected;
    char line[64];
    for (int i = 0; i < 9000; i++) {
        std::string name = "v" + std::to_string(i) + std::string(static_cast<size_t>(i % 19), 'x');
        if (i == 4321) name = std::string(70000, 'L');
        const int value = values[i % 12];
        Var(name.c_str(), value, 1, 1);  // none starts at its value: a line for each
        std::snprintf(line, sizeof line, " %d\n", value);
        expected += "~" + name + line;
    }
    EXPECT_EQ(Capture(PrintValues), expected + "end\n");
}

TEST(PrintValues, EndAlsoWithoutVariables) {
    EXPECT_EQ(Capture(PrintValues), "end\n");
    Var("a.v", 1, 1, 3);
    EXPECT_EQ(Capture(PrintValues), "end\n");
}

// A program reading the solution or the value listing through a pipe must get it at once: both
// printers leave nothing in the stdout buffer. Under ctest stdout is a pipe, so fully buffered,
// and a missing flush shows as pending bytes.
TEST(PrintValues, SolutionAndValueListingAreFlushed) {
    Var("a.v", 3, 0, 1);
    fflush(stdout);
    testing::internal::CaptureStdout();
    PrintValues();
    const size_t after_solution = __fpending(stdout);
    ListValues();
    const size_t after_listing = __fpending(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "~a.v 3\nend\na.v 3[-oo|+oo]\n");
    EXPECT_EQ(after_solution, 0u);
    EXPECT_EQ(after_listing, 0u);
}

TEST(ListValues, ShownVariablesWithBounds) {
    Variable* a = VarName2Variable("a.v");
    SetVarLowerBound(a, 0);
    SetVarUpperBound(a, 10);
    SetValue(a, 2.5);
    SaveConst(VarName2Variable("b.v"), 3);
    HideVar(VarName2Variable("h.v"));
    VarName2Variable("n.v");
    EXPECT_EQ(Capture(ListValues), "a.v 2.5[0|10]\nb.v [3]\nn.v 0[-oo|+oo]\n");
    Base->Zenkor.ShowHidden = 1;
    EXPECT_EQ(Capture(ListValues), "a.v 2.5[0|10]\nb.v [3]\nh.v 0[-oo|+oo]\nn.v 0[-oo|+oo]\n");
}

// Every formula type in input syntax; constants as two decimals at most; hidden variables
// first; circles after their rmode line with the blanks of the empty words kept.
TEST(ListAllFormulas, EveryTypeInInputSyntax) {
    HideVar(VarName2Variable("h.v"));
    Add(FT_EQ, {2, "a.v", 3, "b.v", 10}, 5);
    Add(FT_GE, {-1.5, "a.v", -3});
    Formula* root = Add(FT_LE, {1, "a.v", 3.14159}, 2);
    Formula* alt = AddTerms(NewOrFormula(root, FT_L_EQ, 1), {1, "h.v", 2});
    AddTerms(NewOrFormula(alt, FT_R_EQ, 1), {"P.x", "P.y", 1, "Q.x", "Q.y"})->ModeBits = RMODE_ALL;
    Add(FT_R_EQ, {"P.x", "P.y", "r.v", "Q.x", "Q.y"})->ModeBits = RMODE_RADIUS;
    Add(FT_R_EQ, {"P.x", "P.y", 5, 3, 4})->ModeBits = RMODE_POINTS | RMODE_WOBBEL;
    Add(FT_R_EQ, {"P.x", "P.y", 5, "Q.x", 4})->ModeBits = RMODE_POINTS;  // mixed centre
    Add(FT_P_EQ, {"P.x", "P.y", "Q.x", "Q.y"});
    Add(FT_P_EQ, {"P.x", "P.y", 3, 4.25});
    Add(FT_PRODUCT, {"a.v", "b.v", "c.v"})->ModeBits = 1u << 31;
    Add(FT_PRODUCT, {"a.v", "b.v", 2.5});  // read with "=:": listed with "="
    Add(FT_MAX, {"m.v", "a.v", "b.v"}, 10);
    Add(FT_FIX, {"a.v"});
    Add(FT_FIX, {3});
    Add(FT_UNSPECIFIED, {1, "a.v"});

    EXPECT_EQ(Capture(ListAllFormulas),
              "hide h.v\n"
              "add5 2 a.v 3 b.v = 10\n"
              "add0 -1.5 a.v >= -3\n"
              "add2 1 a.v <= 3.14\n"
              "add| 1 h.v L= 2\n"
              "rmode points radius wobbel\n"
              "add| P.x P.y R= 1 Q.x Q.y\n"
              "rmode  radius \n"
              "add0 P.x P.y R= r.v Q.x Q.y\n"
              "rmode points  wobbel\n"
              "add0 P.x P.y R= 5 3 4\n"
              "rmode points  \n"
              "add0 P.x P.y R= 5 Q.x 4\n"
              "add0 P.x P.y P= Q.x Q.y\n"
              "add0 P.x P.y P= 3 4.25\n"
              "add0 a.v b.v = c.v\n"
              "add0 a.v b.v = 2.5\n"
              "add10 m.v =Max a.v b.v\n"
              "add0 Fix: a.v(0[-oo|+oo])\n"
              "add0 Fix: 3\n"
              "add0 ... falscher Formeltyp: 10\n\n");
}

// A root made by deleting the old one lists with "add%d " and its own weight.
TEST(ListFormula, OneChain) {
    Formula* root = Add(FT_EQ, {1, "a.v", 1}, 7);
    AddTerms(NewOrFormula(root, FT_EQ, 1), {2, "a.v", 2});
    Add(FT_EQ, {1, "b.v", 1});
    EXPECT_EQ(Capture([&] { ListFormula(root); }), "add7 1 a.v = 1\nadd| 2 a.v = 2\n");
}

TEST(PrintFormula, TraceFormOfEveryType) {
    SaveConst(VarName2Variable("a.v"), 1);
    SaveConst(VarName2Variable("b.v"), 2);
    SaveConst(VarName2Variable("P.x"), 3);
    SaveConst(VarName2Variable("P.y"), 4);
    const struct {
        Formula* formula;
        const char* text;
    } cases[] = {
        {Add(FT_EQ, {2, "a.v", -3.5, "b.v", 10}, 5),
         "-   1 ^5: 2*a.v([1]) -3.5*b.v([2]) = 10 NEval: 0\n"},
        {Add(FT_R_EQ, {"P.x", "P.y", 5, "a.v", "b.v"}),
         "-   2 ^0: P.x([3])|P.y([4]) R= 5.00 a.v([1])|b.v([2]) NEval: 0\n"},
        {Add(FT_R_EQ, {"P.x", "P.y", "a.v", 0.5, 1}),
         "-   3 ^0: P.x([3])|P.y([4]) R= a.v([1]) 0.5|1 NEval: 0\n"},
        {Add(FT_P_EQ, {"P.x", "P.y", "a.v", "b.v"}),
         "-   4 ^0: P.x([3])|P.y([4]) P= a.v([1])|b.v([2]) NEval: 0\n"},
        {Add(FT_P_EQ, {"P.x", "P.y", 7, 8.126}),
         "-   5 ^0: P.x([3])|P.y([4]) P= 7|8.13 NEval: 0\n"},
        {Add(FT_PRODUCT, {"a.v", "b.v", "P.x"}),
         "-   6 ^0: a.v([1]) * b.v([2]) = P.x([3]) NEval: 0\n"},
        {Add(FT_PRODUCT, {"a.v", "b.v", 2}), "-   7 ^0: a.v([1]) * b.v([2]) = 2 NEval: 0\n"},
        {Add(FT_MAX, {"P.x", "a.v", "b.v"}),
         "-   8 ^0: P.x([3]) =Max a.v([1]) b.v([2]) NEval: 0\n"},
        {Add(FT_FIX, {"a.v"}), "-   9 ^0: Fix: a.v([1]) NEval: 0\n"},
        {Add(FT_FIX, {-4.5}), "-  10 ^0: Fix: -4.5 NEval: 0\n"},
        {Add(FT_UNSPECIFIED, {}), "-  11 ^0: ... falscher Formeltyp: 10\n NEval: 0\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Capture([&] { PrintFormula(c.formula); }), c.text);
    }
}

// The OR marks, the true marks and the alternatives' lines without number and weight.
TEST(PrintFormula, MarksAndAlternatives) {
    Formula* root = Add(FT_EQ, {1, "a.v", 1}, 3);
    Formula* second = AddTerms(NewOrFormula(root, FT_EQ, 1), {1, "a.v", 2});
    Formula* third = AddTerms(NewOrFormula(second, FT_EQ, 1), {1, "a.v", 3});
    root->Attachment = 2;
    root->IsTrue = 1;
    root->NEval = 4;
    second->Attachment = 1;
    third->IsTrue = 1;
    third->NEval = 2;
    EXPECT_EQ(Capture([&] { PrintFormula(root); }),
              "*[  1]^3: 1*a.v(0[-oo|+oo]) = 1 NEval: 4\n"
              "? -or-  : 1*a.v(0[-oo|+oo]) = 2 NEval: 0\n"
              "-[-or]  : 1*a.v(0[-oo|+oo]) = 3 NEval: 2\n");
    // Printing an alternative prints it with its number, then the ones after it.
    EXPECT_EQ(Capture([&] { PrintFormula(second); }),
              "?   2 ^1: 1*a.v(0[-oo|+oo]) = 2 NEval: 0\n"
              "-[-or]  : 1*a.v(0[-oo|+oo]) = 3 NEval: 2\n");
}

// The dump: every formula with its alternatives, the NEval total over all of them, and the
// variable table with hidden and new-value marks and one entry per occurrence.
TEST(PrintConstraintSet, FormulasTotalAndVariableTable) {
    Formula* p = Add(FT_PRODUCT, {"a.v", "a.v", "c.v"});
    Formula* alt = AddTerms(NewOrFormula(p, FT_EQ, 1), {1, "c.v", 2});
    Formula* lin = Add(FT_GE, {1, "c.v", 0}, 10);
    p->NEval = 3;
    alt->NEval = 2;
    lin->NEval = 1;
    Variable* a = VarName2Variable("a.v");
    a->Hidden = 1;
    a->TimeMark = 12345;
    a->NEval = 7;
    VarName2Variable("c.v")->IsNewVal = 1;
    VarName2Variable("u.v");
    EXPECT_EQ(Capture(PrintConstraintSet),
              "-   1 ^0: a.v(0[-oo|+oo]) * a.v(0[-oo|+oo]) = c.v(0[-oo|+oo]) NEval: 3\n"
              "- -or-  : 1*c.v(0[-oo|+oo]) = 2 NEval: 2\n"
              "-   3 ^10: 1*c.v(0[-oo|+oo]) >= 0 NEval: 1\n"
              "SumNEval: 6\n"
              "Time NEval HN Name\t--> Implications (H:Hidden, N:NewVal)\n"
              "12345     7 H. a.v\t--> 1 1 \n"
              "   0     0 .N c.v\t--> 1 2 3 \n"
              "   0     0 .. u.v\t--> \n");
}

}  // namespace
}  // namespace zenkor
