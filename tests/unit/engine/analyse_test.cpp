// The analysis internals that a transcript cannot see: the neighbour rule per type and the
// growth of the list, the counts of Connectivity, the balancing against a literal re-walk of
// every formula each round, its bound, and the memory an analysis leaves behind.
#include "engine/analyse.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/mallocwatch.h"
#include "../shell/formula_builder.h"
#include "store/formula.h"
#include "store/session.h"

namespace zenkor {
namespace {

using test::T;

Formula* Add(FormulaType type, const std::vector<T>& terms) {
    return test::AddTerms(NewFormula(type, 0), terms);
}

Formula* AddOr(Formula* previous, FormulaType type, const std::vector<T>& terms) {
    return test::AddTerms(NewOrFormula(previous, type, 0), terms);
}

std::vector<int> Numbers(Formula** list) {
    std::vector<int> numbers;
    for (; *list != nullptr; ++list) numbers.push_back((*list)->Number);
    return numbers;
}

// Every formula in walk order: each top-level formula, then its alternatives.
std::vector<Formula*> Walk() {
    std::vector<Formula*> walk;
    for (Formula* f = Store->Constraints; f != nullptr; f = f->Next)
        for (Formula* a = f; a != nullptr; a = a->OrNext) walk.push_back(a);
    return walk;
}

std::vector<int> Marks(const std::vector<Formula*>& formulas) {
    std::vector<int> marks;
    for (const Formula* f : formulas) marks.push_back(f->Cluster);
    return marks;
}

void SetMarks(const std::vector<Formula*>& formulas, const std::vector<int>& marks) {
    for (size_t i = 0; i < formulas.size(); i++) formulas[i]->Cluster = static_cast<uint8_t>(marks[i]);
}

// The balancing as written: every round walks every formula twice with Connectivity and moves
// the last candidate of the larger cluster. -1 when it is still moving after `limit` moves.
int ReferenceBalance(int limit) {
    const std::vector<Formula*> walk = Walk();
    for (int moves = 0;; moves++) {
        int total = 0, size[3] = {0, 0, 0};
        Formula* candidate[3] = {nullptr, nullptr, nullptr};
        for (int own = 1; own <= 2; own++) {
            for (Formula* f : walk) {
                int same, cross;
                Connectivity(f, own, 3 - own, &total, &size[own], &same, &cross);
                if (same < cross) candidate[own] = f;
            }
        }
        if (size[1] > size[2] && candidate[1] != nullptr) {
            candidate[1]->Cluster = 2;
        } else if (size[2] > size[1] && candidate[2] != nullptr) {
            candidate[2]->Cluster = 1;
        } else {
            return moves;
        }
        if (moves == limit) return -1;
    }
}

// The neighbour rule of every type: which terms are looked at, IsTrue formulas left out,
// duplicates and the formula itself kept, and the print of the types without a rule.
TEST(Analyse, NeighbourListPerType) {
    Formula* f1 = Add(FT_EQ, {1.0, "a.v", 2.0, "b.v", 3.0});
    Formula* f2 = Add(FT_P_EQ, {"a.v", "c.v", 4.0, 5.0});
    Formula* f3 = Add(FT_R_EQ, {"c.v", "d.v", "r.v", "a.v", "b.v"});
    Formula* f4 = Add(FT_PRODUCT, {"a.v", "b.v", "c.v"});
    Formula* f5 = Add(FT_MAX, {"d.v", "a.v"});
    Formula* f6 = Add(FT_GE, {1.0, "d.v", 0.0});
    Formula* f7 = Add(FT_FIX, {"e.v"});
    f6->IsTrue = 1;
    // Dependents: a 1 2 3 4 5, b 1 3 4, c 2 3 4, d 3 5 6, r 3, e 7.
    EXPECT_EQ(Numbers(GetFormulas(f1)), (std::vector<int>{1, 2, 3, 4, 5, 1, 3, 4}));
    EXPECT_EQ(Numbers(GetFormulas(f2)), (std::vector<int>{1, 2, 3, 4, 5, 2, 3, 4}));
    EXPECT_EQ(Numbers(GetFormulas(f3)),
              (std::vector<int>{2, 3, 4, 3, 5, 3, 1, 2, 3, 4, 5, 1, 3, 4}));
    EXPECT_EQ(Numbers(GetFormulas(f6)), (std::vector<int>{3, 5}));

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Numbers(GetFormulas(f4)), std::vector<int>{});
    const std::string product_out = testing::internal::GetCapturedStdout();
    const std::string product_err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(product_out + product_err, "");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Numbers(GetFormulas(f5)), std::vector<int>{});
    EXPECT_EQ(Numbers(GetFormulas(f7)), std::vector<int>{});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "-   5 ^0: d.v(0[-oo|+oo]) =Max a.v(0[-oo|+oo]) NEval: 0\n"
              "-   7 ^0: Fix: e.v(0[-oo|+oo]) NEval: 0\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Type: 8\nType: 9\n");
}

// More than 19 entries: the list grows instead of running over, keeps every entry in order,
// and an analysis gives back every block it took.
TEST(Analyse, LongNeighbourListGrowsAndIsGivenBack) {
    std::vector<std::string> names;
    for (int k = 1; k <= 25; k++) names.push_back("l" + std::to_string(k) + ".v");
    for (int k = 1; k <= 25; k++) Add(FT_EQ, {1.0, "h.v", -1.0, names[k - 1].c_str(), 0.0});

    std::vector<int> expected;
    for (int k = 1; k <= 25; k++) expected.push_back(k);
    expected.push_back(7);
    EXPECT_EQ(Numbers(GetFormulas(FormulaNo2Formula(7))), expected);

    int32_t before[4], after[4];
    GetMallocStatistics(before);
    testing::internal::CaptureStdout();
    Analyse(1, 2);
    testing::internal::GetCapturedStdout();
    GetMallocStatistics(after);
    // The list of the GetFormulas above is given back too.
    EXPECT_LT(after[0], before[0]);
    testing::internal::CaptureStdout();
    Analyse(1, 2);
    testing::internal::GetCapturedStdout();
    GetMallocStatistics(before);
    EXPECT_EQ(before[0], after[0]);
}

// Neighbours listed twice (two shared variables) and the formula itself count once and not at
// all; the marks are as before; nothing is counted for a formula outside `own`.
TEST(Analyse, ConnectivityCountsDistinctNeighbours) {
    std::vector<Formula*> f;
    for (const char* leaf : {"l1.v", "l2.v", "l3.v", "l4.v"})
        f.push_back(Add(FT_EQ, {1.0, "h.v", 1.0, "g.v", 1.0, leaf, 0.0}));
    SetMarks(f, {1, 1, 2, 0});

    int total = 5, count = 2, same = -1, cross = -1;
    Connectivity(f[0], 1, 2, &total, &count, &same, &cross);
    EXPECT_EQ(std::vector<int>({same, cross, count, total}), std::vector<int>({1, 1, 3, 6}));
    EXPECT_EQ(Marks(f), (std::vector<int>{1, 1, 2, 0}));

    Connectivity(f[2], 2, 1, &total, &count, &same, &cross);
    EXPECT_EQ(std::vector<int>({same, cross, count, total}), std::vector<int>({0, 2, 4, 8}));

    Connectivity(f[2], 1, 2, &total, &count, &same, &cross);
    EXPECT_EQ(std::vector<int>({same, cross, count, total}), std::vector<int>({0, 0, 4, 8}));
    EXPECT_EQ(Marks(f), (std::vector<int>{1, 1, 2, 0}));
}

// An IsTrue formula is in nobody's list, so growing passes it by; as a seed it joins and its
// own list (which leaves out only IsTrue formulas) carries the growth on.
TEST(Analyse, IsTrueFormulaJoinsOnlyAsSeed) {
    Formula* f1 = Add(FT_EQ, {1.0, "a.v", 1.0, "b.v", 0.0});
    Formula* f2 = Add(FT_EQ, {1.0, "b.v", 1.0, "c.v", 0.0});
    Formula* f3 = Add(FT_EQ, {1.0, "c.v", 1.0, "d.v", 0.0});
    f2->IsTrue = 1;
    struct Case {
        int a, b;
        const char* out;
        std::vector<int> marks;
    };
    const std::vector<Case> cases = {
        {1, 3, "Cluster 1: 1 \nCluster 2: 3 \n", {1, 0, 2}},
        {2, 3, "Cluster 1: 1 2 \nCluster 2: 3 \n", {1, 1, 2}},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        Split(c.a, c.b);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.a << " " << c.b;
        EXPECT_EQ(Marks({f1, f2, f3}), c.marks) << c.a << " " << c.b;
    }
}

// The sweep before the split clears every mark, alternatives too, and asks only the formulas
// whose top-level formula is not IsTrue: the maximum under an IsTrue root does not print.
TEST(Analyse, ImplicationsClearsMarksAndSkipsTrueChains) {
    Formula* root = Add(FT_EQ, {1.0, "a.v", 0.0});
    Formula* hidden = AddOr(root, FT_MAX, {"a.v", "b.v"});
    Formula* shown = Add(FT_MAX, {"c.v", "a.v"});
    Formula* second = AddOr(shown, FT_EQ, {1.0, "c.v", 0.0});
    root->IsTrue = 1;
    const std::vector<Formula*> all = {root, hidden, shown, second};
    SetMarks(all, {1, 2, 1, 2});

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Implications();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Type: 8\n");
    EXPECT_EQ(out.rfind("-   3 ^0: c.v(0[-oo|+oo]) =Max a.v(0[-oo|+oo]) NEval: 0\n", 0), 0u);
    EXPECT_EQ(Marks(all), (std::vector<int>{0, 0, 0, 0}));
}

// The balancing keeps its counts up to date between rounds instead of walking again; on random
// models of every kind (IsTrue formulas, alternatives, one-sided product and maximum
// neighbours) and random starting marks it must end exactly as the literal re-walk does: the
// same marks, the same number of moves and the same prints.
TEST(Analyse, BalancingMatchesFullWalkEachRound) {
    std::mt19937 random(20240611);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int moved_models = 0;
    for (int model = 0; model < 200; model++) {
        const int nvars = 3 + pick(10);
        std::vector<std::string> names;
        for (int v = 0; v < nvars; v++)
            names.push_back("m" + std::to_string(model) + "_" + std::to_string(v) + ".v");
        auto var = [&]() { return T(names[pick(nvars)].c_str()); };
        std::vector<Formula*> formulas;
        const int nformulas = 4 + pick(26);
        for (int i = 0; i < nformulas; i++) {
            Formula* previous = formulas.empty() || pick(5) != 0 ? nullptr : formulas.back();
            const int kind = pick(10);
            FormulaType type;
            std::vector<T> terms;
            if (kind < 5) {
                type = FT_EQ;
                for (int k = 1 + pick(3); k > 0; k--) {
                    terms.push_back(T(1.0));
                    terms.push_back(var());
                }
                terms.push_back(T(0.0));
            } else if (kind == 5) {
                type = FT_P_EQ;
                terms = {var(), var(), var(), T(2.0)};
                if (pick(2) == 0) terms[3] = var();
                if (terms[3].name == nullptr) terms[2] = T(1.0);
            } else if (kind == 6) {
                type = FT_R_EQ;
                terms = {var(), var(), pick(2) ? var() : T(5.0), var(), var()};
            } else if (kind <= 8) {
                type = FT_PRODUCT;
                terms = {var(), var(), var()};
            } else {
                type = FT_MAX;
                terms = {var(), var(), var()};
            }
            formulas.push_back(previous ? AddOr(previous, type, terms) : Add(type, terms));
        }
        std::vector<int> start;
        for (Formula* f : formulas) {
            f->IsTrue = pick(8) == 0;
            start.push_back(pick(5) == 0 ? 0 : 1 + pick(2));
        }
        // Lone formulas on one side make the sizes uneven, so that many moves are due.
        const int lone = model % 3 == 0 ? 0 : pick(16);
        const int side = 1 + pick(2);
        for (int k = 0; k < lone; k++) {
            const std::string name = "m" + std::to_string(model) + "_lone" + std::to_string(k) + ".v";
            formulas.push_back(Add(FT_EQ, {1.0, name.c_str(), 0.0}));
            start.push_back(side);
        }
        SetMarks(formulas, start);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int expected_moves = ReferenceBalance(1000);
        const std::string expected_out = testing::internal::GetCapturedStdout();
        const std::string expected_err = testing::internal::GetCapturedStderr();
        const std::vector<int> expected = Marks(formulas);
        ASSERT_GE(expected_moves, 0) << "model " << model << " swings";

        SetMarks(formulas, start);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int moves = BalanceClusters(INT_MAX);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(moves, expected_moves) << "model " << model;
        EXPECT_EQ(Marks(formulas), expected) << "model " << model;
        EXPECT_EQ(out, expected_out) << "model " << model;
        EXPECT_EQ(err, expected_err) << "model " << model;
        if (moves >= 2) moved_models++;
        SetMarks(formulas, std::vector<int>(formulas.size(), 0));
    }
    EXPECT_GT(moved_models, 50);  // the comparison reached more than the first move
}

// The bound: two moves are due (2, then 1, each has more neighbours across than at home), and
// with a bound of one the second is not made.
TEST(Analyse, BalancingStopsAtItsBound) {
    std::vector<Formula*> f;
    for (const char* leaf : {"a1.v", "a2.v", "b1.v", "b2.v"})
        f.push_back(Add(FT_EQ, {1.0, "u.v", 1.0, leaf, 0.0}));
    for (const char* lone : {"x1.v", "x2.v", "x3.v"}) f.push_back(Add(FT_EQ, {1.0, lone, 0.0}));
    const std::vector<int> start = {1, 1, 2, 2, 1, 1, 1};

    SetMarks(f, start);
    EXPECT_EQ(BalanceClusters(INT_MAX), 2);
    EXPECT_EQ(Marks(f), (std::vector<int>{2, 2, 2, 2, 1, 1, 1}));

    SetMarks(f, start);
    EXPECT_EQ(BalanceClusters(1), 1);
    EXPECT_EQ(Marks(f), (std::vector<int>{1, 2, 2, 2, 1, 1, 1}));
}

// One-sided neighbours: the three linear formulas see each other (through h.v) and three
// products each, the products see nothing. Cluster 1 holds the linear formulas and eleven lone
// ones, cluster 2 the nine products: the linear formulas move across one by one, the last in
// walk order first, the third move tips the sizes the other way, and nothing moves back.
TEST(Analyse, OneSidedProductNeighboursSettle) {
    std::vector<Formula*> f;
    const std::vector<std::string> own = {"a1.v", "a2.v", "a3.v"};
    for (const std::string& a : own) f.push_back(Add(FT_EQ, {1.0, "h.v", 1.0, a.c_str(), 0.0}));
    for (const std::string& a : own)
        for (int k = 0; k < 3; k++) f.push_back(Add(FT_PRODUCT, {a.c_str(), "z.v", "p.v"}));
    std::vector<std::string> lone;
    for (int k = 0; k < 11; k++) lone.push_back("x" + std::to_string(k) + ".v");
    for (const std::string& x : lone) f.push_back(Add(FT_EQ, {1.0, x.c_str(), 0.0}));

    std::vector<int> start(f.size(), 1);
    for (int k = 3; k < 12; k++) start[k] = 2;
    SetMarks(f, start);
    EXPECT_EQ(BalanceClusters(INT_MAX), 3);
    std::vector<int> expected = start;
    expected[0] = expected[1] = expected[2] = 2;
    EXPECT_EQ(Marks(f), expected);
}

}  // namespace
}  // namespace zenkor
