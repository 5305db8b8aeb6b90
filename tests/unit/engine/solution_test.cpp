// The best-solution store: the rating of the current values, the choice between branches by
// (NVQuality, Quality) with the first of equals kept, and the integer write-back.
#include "base/session.h"
#include "engine/solution.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "engine/solve.h"
#include "messages/fork.h"
#include "store/session.h"
#include "store/session.h"
#include "store/variable.h"

namespace zenkor {
namespace {

class SolutionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Base->Zenkor = Settings{};
        Base->State = STATE_NORMAL;
        ResetSolution();
        // Variables of earlier tests in the same process count as unchanged.
        for (Variable* var = Store->Variables; var != nullptr; var = var->Next) var->NEval = 0;
    }

    // A variable that started the solve at `start` and now reads `value` after `neval` changes.
    Variable* Moved(const char* name, int start, double value, int neval = 1, int isnew = 0) {
        Variable* var = VarName2Variable(name);
        var->StartValue = start;
        var->Value = value;
        var->NEval = neval;
        var->IsNewVal = static_cast<uint8_t>(isnew);
        return var;
    }

    static std::pair<int64_t, int64_t> Rate() {
        int64_t quality = -7;
        int64_t nvquality = -7;
        CalculateQuality(&quality, &nvquality);
        return {quality, nvquality};
    }
};

// Deviations are whole units: the final value is rounded half away from zero first.
TEST_F(SolutionTest, DeviationIsMeasuredInRoundedUnits) {
    struct Case {
        int start;
        double value;
        int expected;
    };
    const Case cases[] = {{10, 10.4, 0}, {10, 10.5, 1}, {0, -0.5, 1}, {0, -0.49, 0},
                          {3, -2.5, 6},  {-4, 3.7, 8}};
    int no = 0;
    for (const Case& c : cases) {
        // One variable at a time: the earlier ones are marked unchanged again.
        for (Variable* var = Store->Variables; var != nullptr; var = var->Next) var->NEval = 0;
        Moved(("d" + std::to_string(no++)).c_str(), c.start, c.value);
        EXPECT_EQ(Rate(), std::make_pair(int64_t{c.expected}, int64_t{0})) << c.start << " -> " << c.value;
    }
}

// Only changed variables count; new values go to NVQuality, the others to Quality.
TEST_F(SolutionTest, NewValuesAndOthersAreSummedApart) {
    Moved("a.v", 0, 5);
    Moved("b.v", 2, -1);
    Moved("n.v", 4, 1, 1, 1);
    Moved("m.v", 0, 9, 0, 1);  // a new value the solve did not move (NEval 0) counts nothing
    Moved("u.v", 0, 100, 0);   // not changed in this solve
    int64_t quality = 0;
    int64_t nvquality = 0;
    EXPECT_EQ(CalculateQuality(&quality, &nvquality), 4);  // three counted, plus one
    EXPECT_EQ(quality, 8);
    EXPECT_EQ(nvquality, 3);
}

// Many variables moved far sum past the int range, and the sum is kept whole.
TEST_F(SolutionTest, SumsBeyondTheIntRangeAreKept) {
    Moved("a.v", 0, 2000000000.0);
    Moved("b.v", 0, -2000000000.0);
    EXPECT_EQ(Rate().first, 4000000000);
}

TEST_F(SolutionTest, GivenUpBranchRatesMinusOneAndIsNeverStored) {
    Moved("a.v", 0, 5);
    Base->State = STATE_GIVEN_UP;
    int64_t quality = 0;
    int64_t nvquality = 0;
    EXPECT_EQ(CalculateQuality(&quality, &nvquality), 0);
    EXPECT_EQ(quality, -1);
    EXPECT_EQ(nvquality, -1);
    Base->State = STATE_NORMAL;
    EXPECT_EQ(StoreSolution(-1, -1), -1);
    EXPECT_EQ(RestoreSolution(), 0);
    EXPECT_EQ(GetStoredCount(), 1);  // the offer is counted all the same
}

// Offers in order, each with the value the variable has when it is offered, and the value that
// the store finally writes back.
TEST_F(SolutionTest, BestPairWinsAndTheFirstOfEqualsStays) {
    struct Offer {
        double value;
        int64_t quality;
        int64_t nvquality;
    };
    struct Case {
        const char* what;
        std::vector<Offer> offers;
        double expected;
    };
    const Case cases[] = {
        {"equal pairs keep the first", {{1, 0, 0}, {2, 0, 0}}, 1},
        {"NVQuality decides before Quality", {{1, 5, 0}, {2, 1, 2}}, 1},
        {"smaller Quality replaces", {{1, 5, 0}, {2, 3, 0}}, 2},
        {"smaller NVQuality replaces", {{1, 0, 4}, {2, 99, 3}}, 2},
        {"the initial rating is never beaten by itself", {{1, NO_QUALITY, NO_QUALITY}}, 0},
        {"a huge Quality still beats the empty store", {{1, NO_QUALITY + 5, NO_QUALITY - 1}}, 1},
        {"ratings beyond the int range still order", {{1, 3000000000, 0}, {2, 2500000000, 0}}, 2},
    };
    Variable* var = Moved("x.v", 0, 0);
    for (const Case& c : cases) {
        ResetSolution();
        for (const Offer& offer : c.offers) {
            var->Value = offer.value;
            EXPECT_EQ(StoreSolution(offer.quality, offer.nvquality), offer.quality) << c.what;
        }
        var->Value = 0;
        Base->State = STATE_WRITE_BACK;
        int restored = RestoreSolution();
        Base->State = STATE_NORMAL;
        EXPECT_EQ(restored, c.expected != 0 ? 1 : 0) << c.what;
        EXPECT_EQ(var->Value, c.expected) << c.what;
    }
}

// The write-back gives integers and the NEval of the stored branch; a variable unchanged in
// that branch is not in the message and keeps its value.
TEST_F(SolutionTest, WriteBackIsRoundedAndLeavesUnchangedVariables) {
    Variable* moved = Moved("a.v", 0, 3.7, 4);
    Variable* negative = Moved("b.v", 0, -2.5, 1);
    Variable* still = Moved("c.v", 0, 1.25, 0);
    StoreSolution(0, 0);
    moved->Value = 0;
    moved->NEval = 0;
    negative->Value = 0;
    still->Value = 0.75;
    Base->State = STATE_WRITE_BACK;
    EXPECT_EQ(RestoreSolution(), 1);
    Base->State = STATE_NORMAL;
    EXPECT_EQ(moved->Value, 4.0);
    EXPECT_EQ(moved->NEval, 4);
    EXPECT_EQ(negative->Value, -3.0);
    EXPECT_EQ(still->Value, 0.75);
}

TEST_F(SolutionTest, EveryTenthOfferIsCounted) {
    testing::internal::CaptureStdout();
    for (int i = 0; i < 25; i++) StoreSolution(i, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "0: 10 solutions.\n0: 20 solutions.\n");
    ResetSolution();
    EXPECT_EQ(GetStoredCount(), 0);
}

TEST_F(SolutionTest, UpdateStoredQualityRecordsOnlyImprovements) {
    int process = -1;
    int64_t quality = -1;
    int64_t nvquality = -1;
    UpdateStoredQuality(3, 7, 1);
    UpdateStoredQuality(4, -1, 0);  // ignored
    UpdateStoredQuality(5, 8, 1);   // worse
    RequestStoredQuality(&process, &quality, &nvquality);
    EXPECT_EQ(process, 3);
    EXPECT_EQ(quality, 7);
    EXPECT_EQ(nvquality, 1);
    EXPECT_EQ(RestoreSolution(), 0);  // no message was stored
}

// The end of a search whose stored solution is the values at hand writes it back in the undo's
// walk (UndoVariableStatesKeepingCounted). Every variable must come out byte for byte as the
// undo followed by the message's write-back leaves it: values rounded to single precision with
// the sign of a zero (-0.3 gives -0), beyond 2^31 and 2^52, counts only for listed variables
// with a count, bounds back in single precision, marks cleared (the changed list's too).
TEST_F(SolutionTest, WriteBackAtHandLeavesWhatTheMessageLeaves) {
    struct Case {
        const char* name;
        double value;   // at the end of the search
        int neval;
        bool listed;    // in the changed list
        int isnew;
    };
    const Case cases[] = {
        {"up.v", 3.7, 2, true, 0},           {"half.v", -2.5, 1, true, 0},
        {"negzero.v", -0.3, 1, true, 0},     {"poszero.v", 0.3, 4, true, 0},
        {"negative.v", -7.49, 1, true, 1},   {"big.v", 3e9 + 77.3, 1, true, 0},
        {"huge.v", -1.5e17 - 3.7, 2, true, 0}, {"given.v", 6.2, 0, true, 1},
        {"idle.v", 8.6, 0, false, 0},
    };
    std::vector<Variable*> vars;
    for (const Case& c : cases) {
        Variable* var = VarName2Variable(c.name);
        var->Value = 1.25;
        var->LowerBound = 0.1;  // not exact in single precision
        var->UpperBound = 1e7;
        var->IsNewVal = static_cast<uint8_t>(c.isnew);
        vars.push_back(var);
    }
    // The start of a search over every variable, then what the search did.
    TouchAllVariables();
    OpenChangedList();
    OpenVariableLog([](Variable* var) {
        var->NEval = 0;
        var->StartValue = 1;
    });
    for (size_t i = 0; i < vars.size(); i++) {
        Variable* var = vars[i];
        var->Value = cases[i].value;
        var->NEval = cases[i].neval;
        var->LowerBound = -3.3;
        var->TimeMark = 17;
        if (cases[i].listed) ListChangedVariable(var);
    }
    std::vector<Variable> saved;
    for (Variable* var : vars) saved.push_back(*var);
    const WatchVector<VariableState> log = Store->VariableLog;

    static unsigned char message[MSG_BUFFER_SIZE];
    CreateMsgSolution(message);
    TouchAllVariables();
    UndoVariableStates();
    Base->State = STATE_WRITE_BACK;
    ReceiveMsgSolution(message);
    Base->State = STATE_NORMAL;
    std::vector<Variable> expected;
    for (Variable* var : vars) expected.push_back(*var);
    for (Variable& var : expected) var.Changed = 0;  // cleared on the way, as CloseChangedList does

    for (size_t i = 0; i < vars.size(); i++) *vars[i] = saved[i];
    Store->VariableLog = log;
    Store->VariableLogOpen = true;
    TouchAllVariables();
    UndoVariableStatesKeepingCounted();
    for (size_t i = 0; i < vars.size(); i++)
        EXPECT_EQ(std::memcmp(vars[i], &expected[i], sizeof(Variable)), 0)
            << cases[i].name << ": " << vars[i]->Value << " (" << vars[i]->NEval << ") against "
            << expected[i].Value << " (" << expected[i].NEval << ")";
    EXPECT_FALSE(Store->VariableLogOpen);
    EXPECT_TRUE(Store->VariableLog.empty());
    CloseChangedList();
}

// The values at hand are the stored solution only while no other branch has run since it was
// stored: a worse offer, or leaving the branch for the next task, ends that.
TEST_F(SolutionTest, TheSolutionIsAtHandOnlyAfterItsOwnBranch) {
    Variable* var = Moved("a.v", 0, 2.6);
    TouchAllVariables();
    OpenChangedList();
    OpenVariableLog([](Variable* v) { v->NEval = 0; });
    var->NEval = 1;
    ListChangedVariable(var);
    EXPECT_FALSE(StoredSolutionAtHand());  // nothing stored yet
    StoreSolution(3, 0);
    EXPECT_TRUE(StoredSolutionAtHand());
    StoreSolution(5, 0);  // worse: the values at hand are not the stored ones
    EXPECT_FALSE(StoredSolutionAtHand());
    StoreSolution(1, 0);
    EXPECT_TRUE(StoredSolutionAtHand());
    LeaveStoredBranch();  // the message is written from the values before they go
    EXPECT_FALSE(StoredSolutionAtHand());
    var->Value = 9;
    UndoVariableStates();
    Base->State = STATE_WRITE_BACK;
    EXPECT_EQ(RestoreSolution(), 1);
    Base->State = STATE_NORMAL;
    EXPECT_EQ(var->Value, 3.0);
    CloseChangedList();
}

}  // namespace
}  // namespace zenkor
