// Formula deletion: the store state that no transcript can see — the lists and chains, the
// Dependents of the variables, the variables deleted or kept, the queue, the index and the
// count of formulas.
#include "base/session.h"
#include "shell/delete.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "base/mallocwatch.h"
#include "base/settings.h"
#include "formula_builder.h"
#include "store/formula.h"
#include "store/queue.h"
#include "store/session.h"
#include "store/variable.h"

namespace zenkor {
namespace {

using test::Add;
using test::AddTerms;
using test::T;

Formula* AddOr(Formula* previous, FormulaType type, std::initializer_list<T> terms) {
    Formula* f = NewOrFormula(previous, type, 1);
    AddTerms(f, terms);
    return f;
}

// The numbers of the top-level formulas in Constraints order; the backward links from
// LastConstraint must give the same list.
std::vector<int> TopNumbers() {
    std::vector<int> numbers, backwards;
    for (Formula* f = Store->Constraints; f != nullptr; f = f->Next) numbers.push_back(f->Number);
    for (Formula* f = Store->LastConstraint; f != nullptr; f = f->Prev)
        backwards.insert(backwards.begin(), f->Number);
    EXPECT_EQ(numbers, backwards);
    return numbers;
}

// The numbers of a chain from its root.
std::vector<int> ChainNumbers(Formula* root) {
    std::vector<int> numbers;
    for (Formula* f = root; f != nullptr; f = f->OrNext) numbers.push_back(f->Number);
    return numbers;
}

std::vector<int> DependentNumbers(const char* name) {
    Variable* v = VarName2Variable(name);
    std::vector<int> numbers;
    for (uint32_t i = 0; i < v->NDependents; i++) numbers.push_back(v->Dependents[i]->Number);
    return numbers;
}

bool VarExists(const char* name) {
    return hash_get_data_by_string(&Store->VarCache, name) != nullptr;
}

int32_t BytesNow() {
    int32_t statistics[4];
    GetMallocStatistics(statistics);
    return statistics[0];
}

TEST(DeleteFormula, OnlyFormulaLeavesEverythingEmptyAndGivesBackItsMemory) {
    // Builds the name table, the index's first page and the first chunks of the record pools
    // that a formula of this shape takes from.
    Formula* keep = Add(FT_EQ, {1, "k.v", 1, "l.v", 0});
    const int32_t before = BytesNow();
    const int32_t vars_before = Store->NVars;
    Formula* f = Add(FT_EQ, {2, "a.v", 3, "b.v", 10}, 5);
    const int number = f->Number;
    Push(f, REASON_ALL);
    DeleteFormula(f);
    EXPECT_EQ(FormulaNo2Formula(number), nullptr);
    EXPECT_EQ(Store->NVars, vars_before);
    EXPECT_FALSE(VarExists("a.v"));
    EXPECT_FALSE(VarExists("b.v"));
    EXPECT_EQ(BytesNow(), before);
    EXPECT_EQ(Base->Zenkor.NFormulas, 1);

    DeleteFormula(keep);
    EXPECT_EQ(Store->Constraints, nullptr);
    EXPECT_EQ(Store->LastConstraint, nullptr);
    EXPECT_EQ(Base->Zenkor.NFormulas, 0);
    EXPECT_EQ(Store->Variables, nullptr);
    EXPECT_EQ(Store->NVars, 0);
}

// Which top-level formula is deleted decides which unlinking path runs; the order of the rest
// and LastConstraint must come out right in every case.
TEST(DeleteFormula, TopLevelFirstMiddleLast) {
    struct Case {
        int victim;  // index 0..2
        std::vector<int> rest;
        int last;
    };
    const Case cases[] = {{0, {2, 3}, 3}, {1, {1, 3}, 3}, {2, {1, 2}, 2}};
    for (const Case& c : cases) {
        Formula* f[3];
        for (int i = 0; i < 3; i++) f[i] = Add(FT_EQ, {1, "x.v", double(i)});
        const int base = f[0]->Number - 1;
        DeleteFormula(f[c.victim]);
        std::vector<int> expected;
        for (int n : c.rest) expected.push_back(base + n);
        EXPECT_EQ(TopNumbers(), expected) << "victim " << c.victim;
        ASSERT_NE(Store->LastConstraint, nullptr);
        EXPECT_EQ(Store->LastConstraint->Number, base + c.last);
        EXPECT_EQ(Store->LastConstraint->Next, nullptr);
        EXPECT_EQ(Base->Zenkor.NFormulas, 2);
        // x.v is still used by the other two formulas.
        EXPECT_EQ(DependentNumbers("x.v").size(), 2u);
        while (Store->Constraints != nullptr) DeleteFormula(Store->Constraints);
        EXPECT_EQ(Store->LastConstraint, nullptr);
    }
}

// A chain of three alternatives at the front, the middle and the end of Constraints: deleting
// its root makes the second alternative the root, in the root's place, with the third pointing
// to it; both stay OR formulas.
TEST(DeleteFormula, RootOfChainIsReplacedInPlace) {
    for (int position = 0; position < 3; position++) {
        Formula* root = nullptr;
        Formula* second = nullptr;
        Formula* third = nullptr;
        std::vector<int> expected;
        for (int i = 0; i < 3; i++) {
            if (i == position) {
                root = Add(FT_EQ, {1, "r.v", 1}, 4);
                second = AddOr(root, FT_EQ, {1, "r.v", 2});
                third = AddOr(second, FT_GE, {1, "s.v", 3});
                expected.push_back(second->Number);
            } else {
                expected.push_back(Add(FT_EQ, {1, "o.v", double(i)})->Number);
            }
        }
        const int n = Base->Zenkor.NFormulas;
        DeleteFormula(root);
        EXPECT_EQ(TopNumbers(), expected) << "position " << position;
        EXPECT_EQ(second->OrRoot, second);
        EXPECT_EQ(third->OrRoot, second);
        EXPECT_EQ(ChainNumbers(second), (std::vector<int>{second->Number, third->Number}));
        EXPECT_TRUE(IsOrConstraint(second));
        EXPECT_TRUE(IsOrConstraint(third));
        EXPECT_EQ(second->Weight, 1);  // the new root keeps its own weight
        EXPECT_EQ(Store->LastConstraint->Number, expected.back());
        EXPECT_EQ(Base->Zenkor.NFormulas, n - 1);
        EXPECT_EQ(DependentNumbers("r.v"), (std::vector<int>{second->Number}));
        while (Store->Constraints != nullptr) DeleteFormula(Store->Constraints);
        EXPECT_EQ(Store->Constraints, nullptr);
        EXPECT_EQ(Store->LastConstraint, nullptr);
        EXPECT_EQ(Base->Zenkor.NFormulas, 0);
    }
}

// Deleting every member of a chain one after the other, root first, also empties the list.
TEST(DeleteFormula, ChainDeletedRootByRoot) {
    Formula* root = Add(FT_EQ, {1, "a.v", 1});
    AddOr(AddOr(root, FT_EQ, {1, "a.v", 2}), FT_EQ, {1, "a.v", 3});
    for (int left = 3; left > 0; left--) {
        ASSERT_NE(Store->Constraints, nullptr);
        EXPECT_EQ(Store->Constraints, Store->LastConstraint);
        EXPECT_EQ(ChainNumbers(Store->Constraints).size(), size_t(left));
        DeleteFormula(Store->Constraints);
    }
    EXPECT_EQ(Store->Constraints, nullptr);
    EXPECT_EQ(Store->LastConstraint, nullptr);
    EXPECT_FALSE(VarExists("a.v"));
}

TEST(DeleteFormula, LaterAlternatives) {
    // The second of three: the first links to the third.
    Formula* root = Add(FT_EQ, {1, "a.v", 1}, 3);
    Formula* second = AddOr(root, FT_EQ, {1, "a.v", 2});
    Formula* third = AddOr(second, FT_EQ, {1, "a.v", 3});
    Formula* other = Add(FT_EQ, {1, "b.v", 0});
    DeleteFormula(second);
    EXPECT_EQ(ChainNumbers(root), (std::vector<int>{root->Number, third->Number}));
    EXPECT_EQ(third->OrRoot, root);
    EXPECT_EQ(TopNumbers(), (std::vector<int>{root->Number, other->Number}));
    // The last one of the first top-level formula: the root is left alone and plain again.
    DeleteFormula(third);
    EXPECT_EQ(root->OrNext, nullptr);
    EXPECT_FALSE(IsOrConstraint(root));
    EXPECT_EQ(TopNumbers(), (std::vector<int>{root->Number, other->Number}));
    EXPECT_EQ(Store->LastConstraint, other);
    EXPECT_EQ(DependentNumbers("a.v"), (std::vector<int>{root->Number}));
    EXPECT_EQ(Base->Zenkor.NFormulas, 2);
}

TEST(DeleteOrFormula, Results) {
    // Without alternatives: null.
    Formula* single = NewSubFormula(FT_EQ, 0);
    single->OrRoot = single;
    EXPECT_EQ(DeleteOrFormula(single), nullptr);
    // A root: its former OrNext, now the root of the rest.
    Formula* root = NewSubFormula(FT_EQ, 0);
    root->OrRoot = root;
    Formula* b = NewOrFormula(root, FT_EQ, 1);
    Formula* c = NewOrFormula(b, FT_EQ, 1);
    EXPECT_EQ(DeleteOrFormula(root), b);
    EXPECT_EQ(b->OrRoot, b);
    EXPECT_EQ(c->OrRoot, b);
    // A later alternative: the alternative before it.
    EXPECT_EQ(DeleteOrFormula(c), b);
    EXPECT_EQ(b->OrNext, nullptr);
}

// Only the entries of the deleted formula leave Dependents, all of them, in order; the
// variable stays while another formula uses it.
TEST(DeleteFormula, DependentsOfSharedVariables) {
    Formula* f1 = Add(FT_EQ, {1, "a.v", 2, "b.v", 3});
    Formula* p = Add(FT_PRODUCT, {"a.v", "a.v", "b.v"});  // a.v listed twice
    Formula* f3 = Add(FT_GE, {1, "a.v", 0});
    EXPECT_EQ(DependentNumbers("a.v"), (std::vector<int>{f1->Number, p->Number, p->Number, f3->Number}));
    DeleteFormula(p);
    EXPECT_EQ(DependentNumbers("a.v"), (std::vector<int>{f1->Number, f3->Number}));
    EXPECT_EQ(DependentNumbers("b.v"), (std::vector<int>{f1->Number}));
    DeleteFormula(f1);
    EXPECT_FALSE(VarExists("b.v"));
    EXPECT_EQ(DependentNumbers("a.v"), (std::vector<int>{f3->Number}));
}

// One variable in all three terms is deleted exactly once (a second deletion would free the
// record twice, which the sanitizer build and the byte count catch).
TEST(DeleteFormula, VariableInEveryTermDeletedOnce) {
    Add(FT_EQ, {1, "k.v", 0});
    const int32_t before = BytesNow();
    const int32_t vars = Store->NVars;
    Formula* p = Add(FT_PRODUCT, {"x.v", "x.v", "x.v"});
    EXPECT_EQ(Store->NVars, vars + 1);
    DeleteFormula(p);
    EXPECT_EQ(Store->NVars, vars);
    EXPECT_FALSE(VarExists("x.v"));
    EXPECT_EQ(BytesNow(), before);
}

TEST(DeleteFormula, PersistentKeepsUnusedVariablesUntilPurge) {
    Base->Zenkor.Persistent = 1;
    Formula* f = Add(FT_EQ, {2, "a.v", 3, "b.v", 10});
    DeleteFormula(f);
    ASSERT_TRUE(VarExists("a.v"));
    ASSERT_TRUE(VarExists("b.v"));
    EXPECT_EQ(VarName2Variable("a.v")->NDependents, 0u);
    EXPECT_EQ(VarName2Variable("b.v")->Dependents, nullptr);
    EXPECT_EQ(Store->Constraints, nullptr);
    DeleteUnusedVariables();
    EXPECT_EQ(Store->Variables, nullptr);
}

TEST(DeleteFormula, PrivateVariableIsKept) {
    Variable* hidden = VarName2Variable("UnsolveableV.x");
    HideVar(hidden);
    PrivateVar(hidden);
    Formula* f = Add(FT_EQ, {1, "UnsolveableV.x", 1, "a.v", 0});
    DeleteFormula(f);
    EXPECT_TRUE(VarExists("UnsolveableV.x"));
    EXPECT_FALSE(VarExists("a.v"));
    EXPECT_EQ(Store->Variables, hidden);
    EXPECT_EQ(hidden->NDependents, 0u);
}

// A queued formula leaves the queue; the formula queued behind it stays.
TEST(DeleteFormula, LeavesTheQueue) {
    Formula* a = Add(FT_EQ, {1, "a.v", 0}, 2);
    Formula* b = Add(FT_EQ, {1, "b.v", 0}, 2);
    Push(a, REASON_ALL);
    Push(b, REASON_ALL);
    DeleteFormula(a);
    EXPECT_EQ(Store->QueueElems, 1);
    EXPECT_EQ(Pop(), b);
    EXPECT_EQ(Pop(), nullptr);
}

}  // namespace
}  // namespace zenkor
