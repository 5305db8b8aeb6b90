// The search behind "why": the sets it names for models of every kind, the exact state it
// leaves behind (more exact than the snapshots, which carry bounds as floats), and, on random
// models, that every set it names contradicts alone and loses its contradiction without any
// one of its formulas, checked by pre-solving the set rebuilt from scratch.
#include "base/session.h"
#include "engine/why.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "base/settings.h"
#include "engine/solve.h"
#include "shell/delete.h"
#include "shell/reader.h"
#include "shell/session.h"
#include "store/formula.h"
#include "store/queue.h"
#include "store/session.h"
#include "store/variable.h"

namespace zenkor {
namespace {

// A formula as the reader builds it: terms in input order (a number or a variable name).
struct Shape {
    FormulaType Type;
    std::vector<std::string> Terms;  // a variable's name (it begins with a letter) or a number
    int Weight = 0;
    bool Alternative = false;  // an alternative of the formula before it
};

Formula* Build(const Shape& shape, Formula* previous) {
    Formula* f = shape.Alternative ? NewOrFormula(previous, shape.Type, 1)
                                   : NewFormula(shape.Type, shape.Weight);
    for (const std::string& term : shape.Terms) {
        if (std::isalpha(static_cast<unsigned char>(term[0])))
            AddVarTerm(f, term.c_str());
        else
            AddConstTerm(f, std::stod(term));
    }
    if (!shape.Alternative) Push(f, REASON_ALL);
    return f;
}

std::vector<Formula*> BuildAll(const std::vector<Shape>& shapes) {
    std::vector<Formula*> built;
    for (const Shape& shape : shapes)
        built.push_back(Build(shape, built.empty() ? nullptr : built.back()));
    return built;
}

void DeleteAll() {
    ClearQueue();
    while (Store->Constraints != nullptr) DeleteFormula(Store->Constraints);
}

int Quiet(int (*step)()) {
    testing::internal::CaptureStdout();
    const int result = step();
    testing::internal::GetCapturedStdout();
    return result;
}

// Everything "why" must leave as it was.
struct Snapshot {
    std::vector<std::tuple<std::string, double, double, double, uint32_t, int32_t, int32_t, int>>
        Vars;
    std::vector<std::tuple<int, int, int, int, int32_t, int>> Formulas;
    std::vector<std::vector<int>> Levels;
    const Formula* Current;
    int CurrentReason;
    uint32_t TimeMark;
    int Flagged;
    const char* Message;
    bool Inconsistent;

    bool operator==(const Snapshot&) const = default;
};

Snapshot Take() {
    Snapshot s;
    for (const Variable* v = Store->Variables; v != nullptr; v = v->Next)
        s.Vars.emplace_back(v->Name, v->Value, v->LowerBound, v->UpperBound, v->TimeMark, v->NEval,
                            v->StartValue, v->IsNewVal);
    for (const Formula* top = Store->Constraints; top != nullptr; top = top->Next)
        for (const Formula* f = top; f != nullptr; f = f->OrNext)
            s.Formulas.emplace_back(f->Number, f->IsTrue, f->Attachment, f->Variant, f->NEval,
                                    f->QueueReason);
    for (int level = 0; level < QUEUE_LEVELS; level++) {
        s.Levels.emplace_back();
        for (const Formula* f = Store->QueueHead[level]; f != nullptr; f = f->QueueNext)
            s.Levels.back().push_back(f->Number);
    }
    s.Current = GetCurrentFormula();
    s.CurrentReason = GetCurrentReason();
    s.TimeMark = GetCurrentTimeMark();
    s.Flagged = Store->ErrorFlagged;
    s.Message = GetFlaggedErrorMessage();
    s.Inconsistent = IsInconsistent();
    return s;
}

std::vector<int> Named() {
    WatchVector<Formula*> formulas;
    EXPECT_EQ(FindContradiction(formulas), 1);
    std::vector<int> numbers;
    for (const Formula* f : formulas) numbers.push_back(f->Number);
    return numbers;
}

class WhyTest : public ::testing::Test {
protected:
    void SetUp() override {
        Base->Zenkor = Settings{};
        Base->State = STATE_NORMAL;
        Shell->ShowPrompt = 0;
    }
    void TearDown() override { DeleteAll(); }
};

Shape Lin(FormulaType type, std::vector<std::string> terms, int weight = 0) {
    return {type, std::move(terms), weight};
}
Shape Alt(FormulaType type, std::vector<std::string> terms) {
    return {type, std::move(terms), 1, true};
}

// Each model contradicts in Phase I; the numbers are the formulas (1-based, alternatives
// counted) that must be named, and no others.
TEST_F(WhyTest, NamesExactlyTheFormulasNeeded) {
    struct Case {
        const char* What;
        std::vector<Shape> Model;
        std::vector<int> Expected;
    } cases[] = {
        {"three among bystanders, one of them of weight 3",
         {Lin(FT_GE, {"1", "x.v", "0"}), Lin(FT_EQ, {"1", "x.v", "-1", "y.v", "10"}),
          Lin(FT_LE, {"1", "z.v", "5"}), Lin(FT_GE, {"1", "y.v", "1", "z.v", "20"}, 3),
          Lin(FT_LE, {"1", "y.v", "4"}), Lin(FT_GE, {"1", "w.v", "-1", "z.v", "0"})},
         {3, 4, 5}},
        {"one formula alone (a bound beyond infinity)", {Lin(FT_GE, {"1", "a.v", "0"}),
                                                        Lin(FT_EQ, {"1", "b.v", "20000000"})},
         {2}},
        {"a maximum above its cap",
         {Lin(FT_MAX, {"m.v", "a.v", "b.v"}), Lin(FT_LE, {"1", "m.v", "3"}),
          Lin(FT_GE, {"1", "b.v", "1"}), Lin(FT_GE, {"1", "a.v", "5"})},
         {1, 2, 4}},
        {"a product through a fixed factor",
         {Lin(FT_EQ, {"1", "w.v", "4"}), Lin(FT_PRODUCT, {"w.v", "h.v", "s.v"}),
          Lin(FT_GE, {"1", "h.v", "3"}), Lin(FT_LE, {"1", "s.v", "10"})},
         {1, 2, 3, 4}},
        {"a point held by numbers", {Lin(FT_P_EQ, {"A.x", "A.y", "3", "4"}),
                                     Lin(FT_LE, {"1", "A.x", "1", "A.y", "5"})},
         {1, 2}},
        // The OR formula would contradict with 2 and 4 if it took part in the first phase.
        {"an OR formula is never a candidate",
         {Lin(FT_GE, {"1", "p.v", "8"}), Lin(FT_LE, {"1", "p.v", "1"}),
          Alt(FT_LE, {"1", "p.v", "2"}), Lin(FT_LE, {"1", "q.v", "0"}),
          Lin(FT_EQ, {"1", "p.v", "-1", "q.v", "0"})},
         {1, 4, 5}},
        // Two contradictions: the search names one of them, whole (the halving finds the one
        // that ends first in the list).
        {"of two conflicts, one", {Lin(FT_GE, {"1", "a.v", "5"}), Lin(FT_GE, {"1", "b.v", "5"}),
                                   Lin(FT_LE, {"1", "a.v", "1"}), Lin(FT_LE, {"1", "b.v", "1"})},
         {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        BuildAll(c.Model);
        const int32_t first = Store->Constraints->Number;
        ASSERT_EQ(Quiet(PreSolve), 0);
        ASSERT_TRUE(IsInconsistent());
        std::vector<int> numbers = Named();
        for (int& n : numbers) n -= first - 1;
        EXPECT_EQ(numbers, c.Expected);
        DeleteAll();
    }
}

TEST_F(WhyTest, ConsistentFormulasNameNothing) {
    BuildAll({Lin(FT_GE, {"1", "a.v", "1"}), Lin(FT_LE, {"1", "a.v", "1", "b.v", "3"})});
    WatchVector<Formula*> formulas;
    EXPECT_EQ(FindContradiction(formulas), 0);
    EXPECT_TRUE(formulas.empty());
    EXPECT_EQ(Why(), 0);
}

// The state after a solve and a failed pre-solve, with details no snapshot keeps (a bound that
// is no float, a count above 16 bits, a formula held for good, queue reasons, the current
// formula, the error flag), comes back exactly; so does the verbose setting.
TEST_F(WhyTest, LeavesEveryPartOfTheStateAsItWas) {
    std::vector<Formula*> f =
        BuildAll({Lin(FT_EQ, {"1", "a.v", "1", "b.v", "10"}), Lin(FT_GE, {"1", "a.v", "1"}),
                  Lin(FT_LE, {"1", "c.v", "7"}, 4)});
    ASSERT_EQ(Quiet(PreSolve), 1);
    BuildAll({Lin(FT_GE, {"1", "b.v", "8"}), Lin(FT_GE, {"1", "a.v", "3"}, 2),
              Lin(FT_GE, {"1", "c.v", "-1", "b.v", "-5"})});
    ASSERT_EQ(Quiet(PreSolve), 0);
    Variable* a = VarName2Variable("a.v");
    a->UpperBound = 0.1 + 1e7 / 3;
    a->NEval = 70000;
    f[2]->IsTrue = 1;
    Push(f[0], REASON_VALUE);
    Flag("a message");
    Base->Zenkor.Verbose = 1;
    ASSERT_NE(GetCurrentFormula(), nullptr);
    ASSERT_FALSE(QueueIsEmpty());

    const Snapshot before = Take();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Why(), 3);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Take(), before);
    EXPECT_EQ(Base->Zenkor.Verbose, 1);
    const int n = f[0]->Number;
    EXPECT_EQ(out, std::to_string(n) + " add0 1 a.v 1 b.v = 10\n" + std::to_string(n + 3) +
                       " add0 1 b.v >= 8\n" + std::to_string(n + 4) + " add2 1 a.v >= 3\n");
}

// A pre-solve that ran out of time is not explained, and nothing is searched.
TEST_F(WhyTest, TimeoutIsReportedNotExplained) {
    Base->Zenkor.Timeout = 1;
    for (const char* name : {"a.v", "b.v", "c.v"}) VarName2Variable(name)->Value = 9e6;
    // The lower bounds climb around the cycle by 0.06 a round and never reach the values.
    BuildAll({Lin(FT_GE, {"1", "a.v", "-1", "b.v", "0.02"}),
              Lin(FT_GE, {"1", "b.v", "-1", "c.v", "0.02"}),
              Lin(FT_GE, {"1", "c.v", "-1", "a.v", "0.02"}), Lin(FT_GE, {"1", "a.v", "0"})});
    ASSERT_EQ(Quiet(PreSolve), 0);
    ASSERT_TRUE(IsInconsistentByTimeout());
    testing::internal::CaptureStdout();
    EXPECT_EQ(Why(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "The last pre-solve ran out of time: there is no contradiction to explain.\n");
}

// The first phase of a pre-solve of the formulas rebuilt from scratch (fresh variables, nothing
// else in the store): true when they contradict. The cycle limit counts `formulas`, as in the
// model the subset was taken from.
bool ContradictsAlone(const std::vector<Shape>& shapes, int32_t formulas) {
    BuildAll(shapes);
    Base->Zenkor.NFormulas = formulas;
    const bool contradicts = Refine() == 0;
    DeleteAll();
    return contradicts;
}

// Random linear models over four variables, each held in -20..20 by formulas of its own: every
// named set is checked by the first phase on the set rebuilt from scratch, and the state around
// the search must not move. Without cycles allowed, a subset whose cycle of inequalities creeps
// towards the infinite bounds is cut short after a few rounds instead of millions; the limit
// counts the formulas of the whole model, in the search as in the check.
TEST_F(WhyTest, RandomModelsNameIrreducibleSetsAndChangeNothing) {
    Base->Zenkor.AllowCycles = 0;
    const char* const names[] = {"a.v", "b.v", "c.v", "d.v"};
    const FormulaType types[] = {FT_GE, FT_LE, FT_EQ, FT_GE, FT_LE};
    int explained = 0;
    for (unsigned seed = 1; seed <= 400; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        std::vector<Shape> model;
        for (const char* name : names) {
            model.push_back(Lin(FT_GE, {"1", name, "-20"}));
            model.push_back(Lin(FT_LE, {"1", name, "20"}));
        }
        for (int i = 0, n = 4 + pick(7); i < n; i++) {
            Shape shape{types[pick(5)], {}, pick(3)};
            const int first = pick(4), pairs = 1 + pick(2);
            for (int k = 0; k < pairs; k++) {
                const int coefficient = pick(5) - 2;
                shape.Terms.push_back(std::to_string(coefficient == 0 ? 1 : coefficient));
                shape.Terms.push_back(names[(first + k) % 4]);
            }
            shape.Terms.push_back(std::to_string(pick(21) - 10));
            model.push_back(shape);
        }
        const int32_t count = static_cast<int32_t>(model.size());
        if (!ContradictsAlone(model, count)) continue;
        BuildAll(model);
        const int32_t first = Store->Constraints->Number;
        ASSERT_EQ(Quiet(PreSolve), 0);
        const Snapshot before = Take();
        WatchVector<Formula*> formulas;
        ASSERT_EQ(FindContradiction(formulas), 1);
        ASSERT_EQ(Take(), before);
        std::vector<int> set;
        for (const Formula* f : formulas) set.push_back(f->Number - first);
        DeleteAll();
        explained++;

        // The set alone contradicts; without any one of its formulas it does not.
        for (size_t left_out = 0; left_out <= set.size(); left_out++) {
            std::vector<Shape> part;
            for (size_t i = 0; i < set.size(); i++)
                if (i != left_out) part.push_back(model[static_cast<size_t>(set[i])]);
            EXPECT_EQ(ContradictsAlone(part, count), left_out == set.size())
                << "left out " << left_out << " of " << set.size();
        }
    }
    EXPECT_GT(explained, 200);  // the models must hold enough contradictions to test
}

}  // namespace
}  // namespace zenkor
