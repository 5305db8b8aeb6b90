// The reader's state that transcripts cannot see: the product operator bit, the queueing of an
// accepted formula, the solve flags of "new", a formula line whose formula the store refused,
// the deletion hooks, and the value of a number token.
#include "base/session.h"
#include "shell/reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "base/settings.h"
#include "engine/solve.h"
#include "shell/session.h"
#include "store/formula.h"
#include "store/queue.h"
#include "store/session.h"
#include "store/variable.h"

namespace zenkor {
namespace {

// Reads one formula line the way the scanner delivers it; returns the formula (null when it
// was not accepted) and the reply written to standard output.
struct Line {
    Formula* formula;
    std::string reply;
};

Line ReadFormulaLine(const std::vector<std::string>& tokens, uint32_t mode_bits = 0) {
    CommandAdd(0, 0);
    Formula* formula = Shell->Formula;
    if (formula != nullptr) formula->ModeBits = mode_bits;
    for (const std::string& t : tokens) {
        if (t == "=" || t == "=:" || t == ">=" || t == "<=")
            EXPECT_EQ(ReadOperator(t.c_str()), 0);
        else if (t.find_first_not_of("0123456789.") == std::string::npos)
            EXPECT_EQ(ReadNumber(t.c_str()), 0);
        else
            EXPECT_EQ(ReadName(t.c_str()), 0);
    }
    testing::internal::CaptureStdout();
    CompleteFormula();
    const std::string reply = testing::internal::GetCapturedStdout();
    return {Shell->LastFormula == formula ? formula : nullptr, reply};
}

TEST(ReaderTest, ProductOperatorBit) {
    const uint32_t other = 0x5;  // bits other than 31 stay as they are
    Line plain = ReadFormulaLine({"a.v", "b.v", "=", "c.v"}, other);
    ASSERT_NE(plain.formula, nullptr);
    EXPECT_EQ(plain.formula->Type, FT_PRODUCT);
    EXPECT_EQ(plain.formula->ModeBits, other | (1u << 31));
    Line colon = ReadFormulaLine({"a.v", "b.v", "=:", "c.v"}, other | (1u << 31));
    ASSERT_NE(colon.formula, nullptr);
    EXPECT_EQ(colon.formula->Type, FT_PRODUCT);
    EXPECT_EQ(colon.formula->ModeBits, other);
    // "=:" after a coefficient is a linear equation; the bit is not touched.
    Line linear = ReadFormulaLine({"2", "a.v", "=:", "4"}, other);
    ASSERT_NE(linear.formula, nullptr);
    EXPECT_EQ(linear.formula->Type, FT_EQ);
    EXPECT_EQ(linear.formula->ModeBits, other);
}

TEST(ReaderTest, AcceptedFormulaIsQueuedAsAWhole) {
    Line line = ReadFormulaLine({"1", "a.v", "=", "2"});
    ASSERT_NE(line.formula, nullptr);
    EXPECT_EQ(line.reply, "$ 1\n");
    EXPECT_EQ(line.formula->QueueReason, REASON_ALL);
    EXPECT_EQ(Store->QueueElems, 1);
    EXPECT_EQ(Shell->Formula, nullptr);
    EXPECT_EQ(Shell->Mode, ARG_NONE);
}

// When the store has no formula number left, the line's tokens are taken without effect and
// the line end replies -1: no formula, no variable, no count changes.
TEST(ReaderTest, RefusedFormulaNumberRejectsTheLine) {
    Line first = ReadFormulaLine({"1", "a.v", "=", "2"});
    ASSERT_NE(first.formula, nullptr);
    const int32_t vars = Store->NVars;
    const int32_t formulas = Base->Zenkor.NFormulas;
    Store->FormulaNo = MAX_FORMULA_NUMBER + 1;
    testing::internal::CaptureStderr();
    Line refused = ReadFormulaLine({"1", "b.v", "P", "=", "2"});
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");  // the store's message
    EXPECT_EQ(refused.reply, "$ -1\n");
    EXPECT_EQ(Store->NVars, vars);
    EXPECT_EQ(Base->Zenkor.NFormulas, formulas);
    EXPECT_EQ(Shell->LastFormula, first.formula);  // "add|" still extends the last accepted one
    EXPECT_FALSE(FormulaLinePending());
    // An operator outside a formula line is still a syntax error.
    Shell->Mode = ARG_SET;
    EXPECT_EQ(ReadOperator("="), 1);
}

TEST(ReaderTest, NewRunsResetAndPresolveOnlyWhenAsked) {
    InstallSolver();
    ReadFormulaLine({"1", "a.v", ">=", "5"});
    Shell->DoResetBounds = 1;
    Variable* a = VarName2Variable("a.v");
    a->LowerBound = a->Value = 7;  // tighter than the formula says: only the reset opens it
    testing::internal::CaptureStdout();
    CommandNew();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(a->LowerBound, 5);  // opened, then derived again by the pre-solve
    EXPECT_EQ(Shell->DoResetBounds, 0);
    EXPECT_EQ(Shell->DoPresolve, 0);
    EXPECT_EQ(Shell->Result, 0);
    EXPECT_EQ(Shell->Mode, ARG_NEW);
    EXPECT_EQ(Shell->NewVarsNo, 0);
    ReadName("b.v");
    EXPECT_EQ(Shell->NewVarsNo, 1);
    Shell->Result = -1;
    CommandNew();  // nothing changed since: no pre-solve, result 0, the list starts afresh
    EXPECT_EQ(Shell->Result, 0);
    EXPECT_EQ(Shell->NewVarsNo, 0);
    EXPECT_EQ(ReadNumber("1"), 1);  // a number after "new" does not fit
}

TEST(ReaderTest, DeletionHooksDropHeldPointers) {
    Line line = ReadFormulaLine({"1", "a.v", "=", "2"});
    ASSERT_EQ(Shell->LastFormula, line.formula);
    Shell->Mode = ARG_SET;
    ReadName("s.v");
    Variable* s = Shell->Var;
    CommandNew();
    ReadName("n.v");
    ReadName("s.v");
    ReadName("n.v");
    ASSERT_EQ(Shell->NewVarsNo, 3);
    ForgetVariable(s);
    EXPECT_EQ(Shell->Var, nullptr);
    EXPECT_EQ(Shell->NewVars[1], nullptr);
    EXPECT_NE(Shell->NewVars[0], nullptr);
    ForgetFormula(line.formula);
    EXPECT_EQ(Shell->LastFormula, nullptr);
    // A value for the forgotten entry is refused; the entry before it still takes one.
    Shell->Mode = ARG_VAL;
    Shell->ForVarNo = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadNumber("7"), 0);
    EXPECT_EQ(ReadNumber("8"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: No variable to receive the value 8.\n");
    EXPECT_EQ(VarName2Variable("n.v")->Value, 7);
}

// Short tokens are read without strtod; their values must be strtod's to the last bit, also
// for decimals that no double holds exactly and for every token strtod reads only in part.
TEST(ReaderTest, NumberTokensReadAsStrtodReadsThem) {
    auto strtod_value = [](const char* text) {
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        return end == text ? 0.0 : value;
    };
    const char* tokens[] = {"0", "7", "0.1", "0.3", ".5", "5.", ".", "..", "1.2.3", "007",
                            "123456789012345", "1234567890123456", "9007199254740993",
                            "0.000000000000001", "0.0000000000000001", "99999999999999.9",
                            "3.14159265358979", "1e5", "00000000000000000001"};
    for (const char* token : tokens) {
        const double want = strtod_value(token);
        const double got = NumberValue(token);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << token;
    }
    std::mt19937 random(4711);
    for (int i = 0; i < 200000; i++) {
        const int digits = 1 + static_cast<int>(random() % 15);
        const int dot = static_cast<int>(random() % (digits + 2)) - 1;  // -1: no dot
        std::string token;
        for (int k = 0; k < digits; k++) {
            if (k == dot) token += '.';
            token += static_cast<char>('0' + random() % 10);
        }
        if (dot == digits) token += '.';
        const double want = strtod_value(token.c_str());
        const double got = NumberValue(token.c_str());
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << token;
    }
}

}  // namespace
}  // namespace zenkor
