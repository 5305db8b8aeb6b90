// The solve driver's internals that a transcript cannot see: the OR dispatch and its tasks,
// the truth of popped formulas, the relaxation states, the per-solve resets and the state a
// solve leaves behind.
#include "base/session.h"
#include "engine/session.h"
#include "engine/solve.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/settings.h"
#include "engine/taskqueue.h"
#include "shell/reader.h"
#include "shell/session.h"
#include "store/formula.h"
#include "store/queue.h"
#include "store/variable.h"

namespace zenkor {
namespace {

class SolveTest : public ::testing::Test {
protected:
    void SetUp() override {
        Base->Zenkor = Settings{};
        Base->State = STATE_NORMAL;
        Shell->ShowPrompt = 0;
    }

    // c1 x1 ... d, appended as a top-level formula (previous == null) or as an alternative.
    static Formula* Linear(FormulaType type, std::vector<std::pair<double, const char*>> pairs,
                           double d, Formula* previous = nullptr) {
        Formula* f = previous ? NewOrFormula(previous, type, 1) : NewFormula(type, 0);
        for (const auto& [c, name] : pairs) {
            AddConstTerm(f, c);
            AddVarTerm(f, name);
        }
        AddConstTerm(f, d);
        return f;
    }

    // p.v = 1 | p.v = 2 | p.v = 3
    static std::vector<Formula*> ThreeAlternatives() {
        std::vector<Formula*> chain;
        chain.push_back(Linear(FT_EQ, {{1, "p.v"}}, 1));
        chain.push_back(Linear(FT_EQ, {{1, "p.v"}}, 2, chain.back()));
        chain.push_back(Linear(FT_EQ, {{1, "p.v"}}, 3, chain.back()));
        return chain;
    }

    static std::vector<int> Attachments(const std::vector<Formula*>& chain) {
        std::vector<int> result;
        for (const Formula* f : chain) result.push_back(f->Attachment);
        return result;
    }
};

TEST_F(SolveTest, EmptyFormulaSetSolvesAtOnce) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(PreSolve(), 1);
    EXPECT_EQ(Solve(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "end\nend\nend\n");
    EXPECT_FALSE(IsInconsistent());
}

// Met for the first time, the chain saves a task for every alternative but the last, each with
// that alternative chosen and the earlier ones handed over, and goes on with the last.
TEST_F(SolveTest, DispatchSavesATaskPerAlternativeButTheLast) {
    std::vector<Formula*> chain = ThreeAlternatives();
    Push(chain[0], REASON_ALL);
    ASSERT_EQ(Pop(), chain[0]);
    EXPECT_EQ(DispatchOrFormula(chain[0]), chain[2]);
    EXPECT_EQ(Attachments(chain), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(Engine->CurrentLoad, 2);

    // Dispatched again in the same branch, the chain gives the chosen alternative back.
    EXPECT_EQ(DispatchOrFormula(chain[0]), chain[2]);
    EXPECT_EQ(DispatchOrFormula(chain[2]), chain[2]);
    EXPECT_EQ(Engine->CurrentLoad, 2);

    // The tasks come back oldest first, each with its popped formula queued again.
    ASSERT_EQ(PopTask(), 1);
    EXPECT_EQ(Attachments(chain), (std::vector<int>{2, 0, 0}));
    EXPECT_EQ(Pop(), chain[0]);
    EXPECT_EQ(DispatchOrFormula(chain[0]), chain[0]);
    ASSERT_EQ(PopTask(), 1);
    EXPECT_EQ(Attachments(chain), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(Pop(), chain[0]);
    EXPECT_EQ(DispatchOrFormula(chain[0]), chain[1]);
    EXPECT_EQ(PopTask(), 0);
    EXPECT_EQ(Engine->CurrentLoad, 0);
}

TEST_F(SolveTest, PlainFormulaIsChosenWithoutATask) {
    Formula* f = Linear(FT_EQ, {{1, "q.v"}}, 4);
    EXPECT_EQ(DispatchOrFormula(f), f);
    EXPECT_EQ(f->Attachment, 2);
    EXPECT_EQ(Engine->CurrentLoad, 0);
}

TEST_F(SolveTest, TruthOfPoppedFormulas) {
    // A plain formula is true only by its flag, whatever its residual.
    Formula* plain = Linear(FT_EQ, {{1, "t.v"}}, 0);
    EXPECT_FALSE(ConstraintIsTrue(plain));
    plain->IsTrue = 1;
    EXPECT_TRUE(ConstraintIsTrue(plain));

    // An undispatched OR formula holds as soon as any alternative holds.
    std::vector<Formula*> chain = ThreeAlternatives();
    VarName2Variable("p.v")->Value = 0;
    EXPECT_FALSE(ConstraintIsTrue(chain[0]));
    VarName2Variable("p.v")->Value = 2;
    EXPECT_TRUE(ConstraintIsTrue(chain[0]));
    EXPECT_TRUE(ConstraintIsTrue(chain[1]));  // asked through any member

    // The root chosen (a resumed task): still true when another alternative holds.
    chain[0]->Attachment = 2;
    EXPECT_TRUE(ConstraintIsTrue(chain[0]));

    // Another alternative dispatched: false, the chosen one must be solved.
    chain[0]->Attachment = 1;
    chain[2]->Attachment = 2;
    EXPECT_FALSE(ConstraintIsTrue(chain[0]));

    // A flagged alternative makes the chain true without a test.
    chain[0]->Attachment = 0;
    chain[2]->Attachment = 0;
    VarName2Variable("p.v")->Value = 7;
    chain[2]->IsTrue = 1;
    EXPECT_TRUE(ConstraintIsTrue(chain[0]));
}

// A point equality alternative ends the truth test with false, even before one that holds; a
// fix formula (no truth test) lets the test go on.
TEST_F(SolveTest, TruthTestStopsAtPointEqualityAndGoesOnPastFix) {
    Formula* root = NewFormula(FT_P_EQ, 0);
    for (const char* name : {"A.x", "A.y", "B.x", "B.y"}) AddVarTerm(root, name);
    Formula* holds = Linear(FT_EQ, {{1, "r.v"}}, 0, root);
    EXPECT_FALSE(ConstraintIsTrue(root));

    Formula* fix = NewFormula(FT_FIX, 0);
    AddVarTerm(fix, "s.v");
    Linear(FT_EQ, {{1, "s.v"}}, 0, fix);
    EXPECT_TRUE(ConstraintIsTrue(fix));
    EXPECT_TRUE(holds != nullptr);
}

TEST_F(SolveTest, FirstFailureRelaxesAndSecondGivesUp) {
    Formula* f = Linear(FT_EQ, {{1, "u.v"}, {1, "w.v"}}, 3);
    Formula* g = Linear(FT_EQ, {{1, "w.v"}}, 1);
    Push(f, REASON_ALL);
    Push(g, REASON_ALL);
    ASSERT_EQ(Pop(), f);

    EXPECT_EQ(Unsolveable(), 0);
    EXPECT_EQ(Base->State, STATE_RELAXED);
    // The failed formula waits again behind the others.
    EXPECT_EQ(Pop(), g);
    EXPECT_EQ(Pop(), f);

    EXPECT_EQ(Unsolveable(), 1);
    EXPECT_EQ(Base->State, STATE_GIVEN_UP);
    EXPECT_TRUE(QueueIsEmpty());
    EXPECT_EQ(GetCurrentFormula(), nullptr);
}

TEST_F(SolveTest, ResetNEvalRoundsStartValuesHalfAwayFromZero) {
    std::vector<std::pair<double, int>> cases = {{2.5, 3},   {-2.5, -3}, {2.4999, 2},
                                                 {-0.4, 0},  {0.5, 1},   {-7.51, -8}};
    std::vector<Variable*> vars;
    for (size_t i = 0; i < cases.size(); i++) {
        Variable* var = VarName2Variable(("r" + std::to_string(i)).c_str());
        var->Value = cases[i].first;
        var->NEval = 9;
        vars.push_back(var);
    }
    std::vector<Formula*> chain = ThreeAlternatives();
    for (Formula* f : chain) f->NEval = 5;
    ResetNEval();
    for (size_t i = 0; i < cases.size(); i++) {
        EXPECT_EQ(vars[i]->StartValue, cases[i].second) << cases[i].first;
        EXPECT_EQ(vars[i]->NEval, 0);
    }
    for (Formula* f : chain) EXPECT_EQ(f->NEval, 0);
}

// Phase I leaves OR formulas alone: their bounds are derived only when a branch chooses them.
TEST_F(SolveTest, PhaseOneSkipsOrFormulas) {
    std::vector<Formula*> chain = ThreeAlternatives();
    Formula* plain = Linear(FT_EQ, {{2, "k.v"}}, 8);
    Push(chain[0], REASON_ALL);
    Push(plain, REASON_ALL);
    EXPECT_EQ(Refine(), 1);
    Variable* p = VarName2Variable("p.v");
    EXPECT_EQ(p->LowerBound, -INFINITE_BOUND);
    EXPECT_EQ(p->UpperBound, INFINITE_BOUND);
    EXPECT_EQ(VarName2Variable("k.v")->LowerBound, 4);
    EXPECT_EQ(VarName2Variable("k.v")->Value, 4);
}

// Whatever branch wins, a solve ends in State 0 with no new-value mark, the alternatives open
// again, the queue and the task queue empty and the best values written back.
TEST_F(SolveTest, SolveLeavesCleanState) {
    std::vector<Formula*> chain = ThreeAlternatives();
    Variable* p = VarName2Variable("p.v");
    Push(chain[0], REASON_ALL);
    testing::internal::CaptureStdout();
    ASSERT_EQ(PreSolve(), 1);
    SetValue(p, 5);
    p->IsNewVal = 1;
    ASSERT_EQ(Solve(), 1);
    std::string out = testing::internal::GetCapturedStdout();
    // The pre-solve keeps the alternative nearest to 0, the solve the one nearest to 5.
    EXPECT_EQ(out, "end\n~p.v 1\nend\n~p.v 3\nend\n");
    EXPECT_EQ(p->Value, 3);
    EXPECT_EQ(p->IsNewVal, 0);
    EXPECT_EQ(p->LowerBound, -INFINITE_BOUND);  // the chosen branch's bounds are undone
    EXPECT_EQ(Base->State, STATE_NORMAL);
    EXPECT_EQ(Attachments(chain), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(QueueIsEmpty());
    EXPECT_EQ(Engine->CurrentLoad, 0);
}

// More new values than the search notes for clearing: all marks are cleared all the same.
TEST_F(SolveTest, ManyNewValuesAreAllCleared) {
    std::vector<Variable*> vars;
    for (int i = 0; i < NEW_VALUE_VARS + 6; i++) {
        std::string name = "nv" + std::to_string(i) + ".v";
        Push(Linear(FT_EQ, {{1, name.c_str()}, {1, "nvsum.v"}}, i), REASON_ALL);
        vars.push_back(VarName2Variable(name.c_str()));
    }
    testing::internal::CaptureStdout();
    for (size_t count : {size_t{3}, vars.size()}) {
        for (size_t i = 0; i < count; i++) SetVarIsNewVal(vars[i], 1);
        Solve();
        for (Variable* var : vars) EXPECT_EQ(var->IsNewVal, 0) << count;
    }
    testing::internal::GetCapturedStdout();
}

// A contradiction in Phase I restores values and bounds, and the solve that follows refuses.
TEST_F(SolveTest, ContradictionUndoesPhaseOneAndBlocksSolve) {
    Variable* a = VarName2Variable("ca.v");
    Formula* sum = Linear(FT_EQ, {{1, "ca.v"}, {1, "cb.v"}}, 30);
    Formula* cap_a = Linear(FT_LE, {{1, "ca.v"}}, 10);
    Formula* cap_b = Linear(FT_LE, {{1, "cb.v"}}, 10);
    a->Value = 12;
    for (Formula* f : {sum, cap_a, cap_b}) Push(f, REASON_ALL);
    testing::internal::CaptureStdout();
    EXPECT_EQ(PreSolve(), 0);
    EXPECT_TRUE(IsInconsistent());
    EXPECT_EQ(a->Value, 12);
    EXPECT_EQ(a->UpperBound, INFINITE_BOUND);
    a->IsNewVal = 1;
    EXPECT_EQ(Solve(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(a->Value, 12);
    EXPECT_EQ(a->IsNewVal, 0);
}

// The timing lines of "printtimes": times vary, the counts do not. The one branch pops the
// equation twice (solved, then found to hold).
TEST_F(SolveTest, PrintTimesReportsBranchesAndPops) {
    Push(Linear(FT_EQ, {{2, "ta.v"}, {3, "tb.v"}}, 10), REASON_ALL);
    Base->Zenkor.PrintTimes = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(PreSolve(), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(out, std::regex("end\n"
                                                 "Starting: Time: +[0-9]+\n"
                                                 "1 answers\n"
                                                 "Endergebnis: Time: +[0-9]+\n"
                                                 "Number of pops: 2\n"
                                                 "Number of solutions: 1\n"
                                                 "~ta.v 5\nend\n")))
        << out;
}

// With trace on, every hundredth branch is counted on standard error: 2^7 branches, one line.
TEST_F(SolveTest, TraceCountsEveryHundredthBranch) {
    for (int i = 0; i < 7; i++) {
        std::string name = "o" + std::to_string(i) + ".v";
        Formula* root = Linear(FT_EQ, {{1, name.c_str()}}, 1);
        Linear(FT_EQ, {{1, name.c_str()}}, 2, root);
        Push(root, REASON_ALL);
    }
    Base->Zenkor.Verbose = 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_EQ(PreSolve(), 1);
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, "100 answers\n");
    // Every one of the 128 branches offered its values; the first branch needs no new thread.
    EXPECT_NE(out.find("0: 120 solutions.\n"), std::string::npos);
    size_t threads = 0;
    for (size_t at = out.find("New Thread"); at != std::string::npos;
         at = out.find("New Thread", at + 1)) {
        threads++;
    }
    EXPECT_EQ(threads, 127u);
}

}  // namespace
}  // namespace zenkor
