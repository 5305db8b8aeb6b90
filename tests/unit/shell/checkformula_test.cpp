// Formula checking: the shape test, the reduction of linear formulas (with the Dependents
// lists that transcripts cannot see), the point equality of a point with itself, the refusal
// of a formula whose terms the store refused, and the variable index.
#include "base/session.h"
#include "shell/checkformula.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/mallocwatch.h"
#include "base/settings.h"
#include "shell/hash.h"
#include "store/formula.h"
#include "store/session.h"
#include "store/variable.h"

namespace zenkor {
namespace {

// A term written as text: a number is a constant, anything else a variable name.
Formula* Build(FormulaType type, const std::vector<std::string>& terms) {
    Formula* formula = NewFormula(type, 0);
    for (const std::string& t : terms) {
        char* end = nullptr;
        const double value = strtod(t.c_str(), &end);
        if (!t.empty() && *end == '\0')
            AddConstTerm(formula, value);
        else
            AddVarTerm(formula, t.c_str());
    }
    return formula;
}

// The terms of a formula as text, in the same notation.
std::vector<std::string> Terms(const Formula* formula) {
    std::vector<std::string> out;
    for (int i = 0; i < formula->NTerms; i++) {
        const Term* term = formula->Terms[i];
        if (term->Type == TERM_VAR) {
            out.push_back(term->VarRef->Name);
        } else {
            char text[64];
            snprintf(text, sizeof text, "%g", term->ConstValue);
            out.push_back(text);
        }
    }
    return out;
}

std::vector<const Formula*> Dependents(const char* name) {
    const Variable* var = VarName2Variable(name);
    return std::vector<const Formula*>(var->Dependents, var->Dependents + var->NDependents);
}

bool Exists(const Formula* formula, uint16_t number) {
    return FormulaNo2Formula(number) == formula && formula != nullptr;
}

TEST(CheckFormulaTest, LinearReductionTable) {
    struct Case {
        const char* what;
        FormulaType type;
        std::vector<std::string> in;
        int result;
        std::vector<std::string> out;  // terms afterwards, when kept
    };
    const std::vector<Case> cases = {
        {"repeated variable merges into the first", FT_EQ, {"2", "a.v", "3", "a.v", "10"}, 0,
         {"5", "a.v", "10"}},
        {"merged zero coefficient is removed", FT_EQ,
         {"2", "a.v", "-2", "a.v", "1", "b.v", "3"}, 0, {"1", "b.v", "3"}},
        {"three occurrences, another variable between", FT_GE,
         {"1", "a.v", "1", "b.v", "1", "a.v", "1", "a.v", "3"}, 0, {"3", "a.v", "1", "b.v", "3"}},
        {"several repeated variables keep first-occurrence order", FT_LE,
         {"1", "b.v", "2", "a.v", "3", "b.v", "4", "a.v", "5", "c.v", "7"}, 0,
         {"4", "b.v", "6", "a.v", "5", "c.v", "7"}},
        {"zero coefficient removed, the rest kept", FT_GE, {"1", "a.v", "0", "b.v", "4"}, 0,
         {"1", "a.v", "4"}},
        {"leading and consecutive zero coefficients", FT_L_EQ,
         {"0", "a.v", "0", "b.v", "2", "c.v", "0", "d.v", "1"}, 0, {"2", "c.v", "1"}},
        {"a zero right-hand side is never removed", FT_EQ, {"1", "a.v", "0"}, 0,
         {"1", "a.v", "0"}},
        {"a tiny coefficient stays (exact comparison)", FT_EQ, {"1e-12", "a.v", "1"}, 0,
         {"1e-12", "a.v", "1"}},
        {"cancelled to 0 = 0 is redundant", FT_EQ, {"2", "a.v", "-2", "a.v", "0"}, 1, {}},
        {"cancelled to 0 = 5 is rejected", FT_EQ, {"2", "a.v", "-2", "a.v", "5"}, 2, {}},
        {"0 a.v >= -5 is rejected whatever the operator", FT_GE, {"0", "a.v", "-5"}, 2, {}},
        {"no variable, = 0 is redundant", FT_EQ, {"0"}, 1, {}},
        {"no variable, = 5 is rejected", FT_EQ, {"5"}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Formula* formula = Build(c.type, c.in);
        const uint16_t number = formula->Number;
        testing::internal::CaptureStderr();
        const int result = CheckFormula(formula);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // reductions are silent
        ASSERT_EQ(result, c.result);
        if (result == 0) {
            EXPECT_EQ(Terms(formula), c.out);
            EXPECT_EQ(formula->Terms[formula->NTerms], nullptr);  // still null-terminated
        } else {
            EXPECT_EQ(FormulaNo2Formula(number), nullptr);  // deleted
        }
    }
}

// After merging, the formula is listed once per remaining occurrence; a pair removed for its
// zero coefficient takes the formula off that variable's list, but the variable stays.
TEST(CheckFormulaTest, DependentsAfterReduction) {
    Formula* f = Build(FT_EQ, {"2", "a.v", "3", "a.v", "1", "a.v", "0", "b.v", "4"});
    ASSERT_EQ(CheckFormula(f), 0);
    EXPECT_EQ(Dependents("a.v"), std::vector<const Formula*>{f});
    EXPECT_TRUE(Dependents("b.v").empty());
    EXPECT_EQ(VarName2Variable("b.v")->Dependents, nullptr);
    EXPECT_EQ(Store->NVars, 2);

    Formula* g = Build(FT_EQ, {"2", "a.v", "-2", "a.v", "1", "c.v", "3"});
    ASSERT_EQ(CheckFormula(g), 0);
    EXPECT_EQ(Dependents("a.v"), std::vector<const Formula*>{f});  // g's entries both gone
    EXPECT_EQ(Dependents("c.v"), std::vector<const Formula*>{g});
}

// Merging in a new formula edits only its own entries: older formulas that share the variable
// keep their places and their repeated entries (a product x x = c lists x twice, one entry per
// occurrence), so the push order of the variable is unchanged.
TEST(CheckFormulaTest, ReductionLeavesOtherFormulasEntries) {
    Formula* product = Build(FT_PRODUCT, {"x.v", "x.v", "c.v"});
    ASSERT_EQ(CheckFormula(product), 0);
    Formula* other = Build(FT_EQ, {"1", "x.v", "2"});
    ASSERT_EQ(CheckFormula(other), 0);
    Formula* f = Build(FT_EQ, {"1", "x.v", "1", "x.v", "1", "x.v", "2"});
    ASSERT_EQ(CheckFormula(f), 0);
    EXPECT_EQ(Dependents("x.v"), (std::vector<const Formula*>{product, product, other, f}));
}

TEST(CheckFormulaTest, ShapeTable) {
    struct Case {
        FormulaType type;
        std::vector<std::string> terms;
        int correct;
    };
    const std::vector<Case> cases = {
        {FT_EQ, {"2", "a.v", "3", "b.v", "10"}, 0},
        {FT_EQ, {"2", "a.v", "3", "5"}, 2},          // even count
        {FT_GE, {"a.v", "2", "5"}, 2},               // variable at an even position
        {FT_LE, {"2", "3", "5"}, 2},                 // constant at an odd position
        {FT_L_EQ, {"4"}, 0},                         // right-hand side only: shape is fine
        {FT_P_EQ, {"A.x", "A.y", "B.x", "B.y"}, 0},
        {FT_P_EQ, {"A.x", "A.y", "3", "4"}, 0},
        {FT_P_EQ, {"A.x", "A.y", "b.v", "4"}, 2},    // positions 2 and 3 of different kinds
        {FT_P_EQ, {"A.x", "A.y", "B.x", "B.y", "4"}, 2},
        {FT_P_EQ, {"3", "A.y", "B.x", "B.y"}, 2},
        {FT_R_EQ, {"P.x", "P.y", "5", "Q.x", "Q.y"}, 0},
        {FT_R_EQ, {"P.x", "P.y", "r.v", "1", "2"}, 0},
        {FT_R_EQ, {"P.x", "5", "r.v", "1", "2"}, 2},
        {FT_R_EQ, {"P.x", "P.y", "5", "Q.x"}, 2},
        {FT_PRODUCT, {"a.v", "b.v", "c.v"}, 0},
        {FT_PRODUCT, {"a.v", "b.v", "6"}, 0},
        {FT_PRODUCT, {"a.v", "b.v", "c.v", "d.v"}, 2},
        {FT_MAX, {"m.v", "a.v", "b.v"}, 0},
        {FT_MAX, {"m.v"}, 0},
        {FT_MAX, {"m.v", "a.v", "3"}, 2},
        {FT_FIX, {"a.v"}, 0},
        {FT_FIX, {"3"}, 0},
        {FT_FIX, {"a.v", "b.v"}, 2},
        {FT_EQ, {}, 2},                              // no term: malformed whatever the type
        {FT_MAX, {}, 2},
        {FT_FIX, {}, 2},
    };
    for (const Case& c : cases) {
        Formula* formula = Build(c.type, c.terms);
        EXPECT_EQ(Correct(formula), c.correct)
            << "type " << int(c.type) << ", " << c.terms.size() << " terms";
    }
}

TEST(CheckFormulaTest, MessagesAndResults) {
    struct Case {
        FormulaType type;
        std::vector<std::string> terms;
        int result;
        const char* message;  // %d is the formula's number
    };
    const std::vector<Case> cases = {
        {FT_UNSPECIFIED, {"1", "a.v", "2"}, 2,
         "Formel %d hat unspezifizierten Typ, sie wird entfernt\n"},
        {FT_EQ, {"2", "a.v", "3", "5"}, 2,
         "Formel %d ist nicht korrekt aufgebaut, sie wird entfernt\n"},
        {FT_MAX, {"m.v", "a.v", "3"}, 2,
         "Formel %d ist nicht korrekt aufgebaut, sie wird entfernt\n"},
        {FT_P_EQ, {"A.x", "A.y", "A.x", "A.y"}, 1,
         " Formel %d ueberfluessiges P= , Formel wird geloescht\n"},
        // Only positions 0 and 2 are compared.
        {FT_P_EQ, {"A.x", "A.y", "A.x", "b.v"}, 1,
         " Formel %d ueberfluessiges P= , Formel wird geloescht\n"},
        {FT_P_EQ, {"A.x", "A.y", "B.x", "B.y"}, 0, ""},
        {FT_P_EQ, {"A.x", "A.y", "3", "4"}, 0, ""},
        {FT_R_EQ, {"P.x", "P.y", "5", "Q.x", "Q.y"}, 0, ""},
        {FT_PRODUCT, {"x.v", "x.v", "4"}, 0, ""},
        {FT_FIX, {"x.v"}, 0, ""},
    };
    for (const Case& c : cases) {
        Formula* formula = Build(c.type, c.terms);
        const uint16_t number = formula->Number;
        char expected[128];
        snprintf(expected, sizeof expected, c.message, number);
        testing::internal::CaptureStderr();
        const int result = CheckFormula(formula);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
        EXPECT_EQ(result, c.result) << expected;
        if (result == 0)
            EXPECT_TRUE(Exists(formula, number));
        else
            EXPECT_EQ(FormulaNo2Formula(number), nullptr);
    }
}

// A formula whose 256th term the store refused is rejected as a whole, without a second
// message, and leaves nothing behind.
TEST(CheckFormulaTest, RefusedTermRejectsFormula) {
    const int before = Base->Zenkor.NFormulas;
    Formula* formula = NewFormula(FT_EQ, 0);
    const uint16_t number = formula->Number;
    for (int i = 0; i < MAX_TERMS; i++) ASSERT_EQ(AddConstTerm(formula, 1), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(AddVarTerm(formula, "x.v"), 1);
    const std::string refusal = testing::internal::GetCapturedStderr();
    EXPECT_NE(refusal, "");
    formula->Type = FT_EQ;
    testing::internal::CaptureStderr();
    EXPECT_EQ(CheckFormula(formula), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(FormulaNo2Formula(number), nullptr);
    EXPECT_EQ(Base->Zenkor.NFormulas, before);
}

TEST(CheckFormulaTest, DeleteTermeMovesTheTail) {
    Formula* f = Build(FT_EQ, {"1", "a.v", "2", "b.v", "3", "c.v", "9"});
    DeleteTerme(f, 2);
    EXPECT_EQ(Terms(f), (std::vector<std::string>{"1", "a.v", "3", "c.v", "9"}));
    EXPECT_EQ(f->Terms[5], nullptr);
    DeleteTerme(f, 3);  // the last pair before the terminator
    EXPECT_EQ(Terms(f), (std::vector<std::string>{"1", "a.v", "3"}));
    EXPECT_EQ(f->Terms[3], nullptr);
}

TEST(CheckFormulaTest, DeleteVarFormPtrAndReduceVariable) {
    Formula* g = NewFormula(FT_EQ, 0);
    Formula* f = NewFormula(FT_EQ, 0);
    Variable* x = VarName2Variable("x.v");
    AddDependentFormulaToVar(x, g);
    AddDependentFormulaToVar(x, f);
    AddDependentFormulaToVar(x, f);
    ReduceVariable(x, f);
    EXPECT_EQ(Dependents("x.v"), (std::vector<const Formula*>{g, f}));
    ReduceVariable(x, f);  // listed once: stays
    EXPECT_EQ(Dependents("x.v"), (std::vector<const Formula*>{g, f}));
    DeleteVarFormPtr(x, f);
    EXPECT_EQ(Dependents("x.v"), (std::vector<const Formula*>{g}));
    DeleteVarFormPtr(x, f);  // not listed: nothing happens
    EXPECT_EQ(x->NDependents, 1u);
    DeleteVarFormPtr(x, g);
    EXPECT_EQ(x->NDependents, 0u);
    EXPECT_EQ(x->Dependents, nullptr);
    AddDependentFormulaToVar(x, f);  // the list can grow again
    EXPECT_EQ(Dependents("x.v"), (std::vector<const Formula*>{f}));
}

TEST(VarIndexTest, InsertOrFind) {
    int32_t before[4];
    GetMallocStatistics(before);
    HashEntry* table = nullptr;
    // 1, 6, 11 share bucket 1: the second and third go to overflow entries.
    EXPECT_EQ(hash(&table, VAR_INDEX_BUCKETS, 1, 3), 0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(hash(&table, VAR_INDEX_BUCKETS, 6, 5), 0);
    EXPECT_EQ(hash(&table, VAR_INDEX_BUCKETS, 11, 7), 0);
    EXPECT_EQ(hash(&table, VAR_INDEX_BUCKETS, 4, 9), 0);
    EXPECT_EQ(hash(&table, VAR_INDEX_BUCKETS, 1, 99), 3);  // found: stored value, nothing stored
    EXPECT_EQ(hash(&table, VAR_INDEX_BUCKETS, 6, 99), 5);
    EXPECT_EQ(hash(&table, VAR_INDEX_BUCKETS, 11, 99), 7);
    EXPECT_EQ(hash(&table, VAR_INDEX_BUCKETS, 4, 99), 9);
    EXPECT_EQ(table[1].Key, 1u);
    ASSERT_NE(table[1].Next, nullptr);
    EXPECT_EQ(table[1].Next->Key, 6u);
    EXPECT_EQ(table[1].Next->Next->Key, 11u);
    EXPECT_EQ(table[0].Key, 0u);  // empty bucket
    FreeHashfield(table, VAR_INDEX_BUCKETS);
    FreeHashfield(nullptr, VAR_INDEX_BUCKETS);  // no table: nothing to do
    int32_t after[4];
    GetMallocStatistics(after);
    EXPECT_EQ(after[0], before[0]);  // overflow entries and buckets all released
}

}  // namespace
}  // namespace zenkor
