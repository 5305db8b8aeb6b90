// The constraint graph analysis. "Every formula" is the walk: each formula of Constraints in
// order, each followed by its alternatives along OrNext. Only the Cluster and LastCluster marks
// of formulas are written; between two calls of a function here every mark is 0, 1 or 2 (the
// marks 3 and 4 live only inside a count). The neighbour list and the balancing tables are
// given back before Split, Implications and BalanceClusters return, so an analysis leaves the
// memory figures as it found them.
#include "engine/analyse.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <utility>

#include "base/diagnostics.h"
#include "base/mallocwatch.h"
#include "base/session.h"
#include "base/settings.h"
#include "engine/session.h"
#include "messages/genqueue.h"
#include "shell/printformula.h"
#include "store/formula.h"
#include "store/session.h"
#include "store/variable_record.h"

namespace zenkor {

namespace {

constexpr uint32_t NEIGHBOUR_LIST_START = 20;  // 19 neighbours and the terminator; grows


void ReleaseNeighbourList() {
    WatchFree(Engine->Formulas);
    Engine->Formulas = nullptr;
    Engine->FormulasCapacity = 0;
}

void AppendNeighbour(uint32_t& n, Formula* formula) {
    if (n == Engine->FormulasCapacity) {
        Engine->FormulasCapacity =
            Engine->FormulasCapacity == 0 ? NEIGHBOUR_LIST_START : 2 * Engine->FormulasCapacity;
        Engine->Formulas = static_cast<Formula**>(
            WatchRealloc(Engine->Formulas, Engine->FormulasCapacity * sizeof(Formula*)));
    }
    Engine->Formulas[n++] = formula;
}

// Every formula that depends on the term's variable and is not IsTrue, once per occurrence.
void AppendDependents(uint32_t& n, const Term* term) {
    if (term == nullptr || term->Type != TERM_VAR) return;
    const Variable* var = term->VarRef;
    for (uint32_t i = 0; i < var->NDependents; i++)
        if (var->Dependents[i]->IsTrue == 0) AppendNeighbour(n, var->Dependents[i]);
}

// The types whose neighbour list can be non-empty; asking them prints nothing.
bool HasNeighbours(const Formula* formula) {
    return formula->Type >= FT_EQ && formula->Type <= FT_R_EQ;
}

// The types for which GetFormulas prints the formula.
bool PrintsWhenAsked(const Formula* formula) {
    return !HasNeighbours(formula) && formula->Type != FT_PRODUCT;
}

// The formula after f in the walk.
Formula* NextInWalk(const Formula* formula) {
    return formula->OrNext != nullptr ? formula->OrNext : formula->OrRoot->Next;
}

bool IsMember(const Formula* formula) { return formula->Cluster == 1 || formula->Cluster == 2; }

// The walk, taken once per analysis: the later passes run over this array, whose loads do not
// wait for each other as the steps along the lists do.
using Walk = WatchVector<Formula*>;

void TakeWalk(Walk& walk) {
    walk.reserve(static_cast<size_t>(Base->Zenkor.NFormulas > 0 ? Base->Zenkor.NFormulas : 0));
    for (Formula* f = Store->Constraints; f != nullptr; f = NextInWalk(f)) walk.push_back(f);
}

// f joins the cluster; its neighbours that have none are queued behind it.
GenQueue* Join(Formula* formula, uint8_t cluster, GenQueue* queue) {
    formula->Cluster = cluster;
    for (Formula** p = GetFormulas(formula); *p != nullptr; ++p)
        if ((*p)->Cluster == 0) queue = QPush(queue, *p);
    return queue;
}

// The balancing table: the members in walk order. The counts are not taken afresh in every
// round: a move changes only the counts of the moved formula (its same and cross swap) and of
// the members that list it, so those are updated in place, and the candidates of each cluster
// (members with same < cross) are kept ordered by walk position. Only the candidates of the
// larger cluster can move, so a cluster is counted when it is first the larger one, and
// clusters of equal size are not counted at all. The formulas that print when asked never move
// (their list is empty); they are asked again each round, as the two walks of a round would.
struct Member {
    Formula* formula;
    int same;         // distinct neighbours in the member's own cluster
    int cross;        // distinct neighbours in the other cluster
    int number;       // the formula's Number
    uint8_t cluster;  // the formula's Cluster
};

using MemberIndex =
    std::unordered_map<const Formula*, int32_t, std::hash<const Formula*>,
                       std::equal_to<const Formula*>,
                       WatchAllocator<std::pair<const Formula* const, int32_t>>>;

struct Balance {
    WatchVector<Member> members;    // walk order
    WatchVector<int32_t> printers;  // members that print when asked, walk order
    MemberIndex index;              // formula -> position in members; made at the first move
    WatchSet<int32_t> candidates[3];
    int size[3] = {0, 0, 0};
    bool counted[3] = {false, false, false};  // same and cross of the cluster's members are kept
};

// Asks the members that print, those of cluster 1 first, each cluster in walk order: the
// prints of the two walks of a round.
void AskPrinters(const Balance& b) {
    for (int own = 1; own <= 2; own++)
        for (int32_t i : b.printers)
            if (b.members[i].cluster == own) GetFormulas(b.members[i].formula);
}

// Collects the members and makes the prints of the first round. LastCluster is set here and
// kept up by the moves, so that the result is printed from the table without visiting the
// formulas again.
void StartBalance(Balance& b, const Walk& walk) {
    b.members.reserve(walk.size());  // one block: a large model's table is not copied as it grows
    for (Formula* f : walk) {
        if (!IsMember(f)) continue;
        const auto i = static_cast<int32_t>(b.members.size());
        b.members.push_back({f, 0, 0, f->Number, f->Cluster});
        f->LastCluster = f->Cluster;
        b.size[f->Cluster]++;
        if (PrintsWhenAsked(f)) b.printers.push_back(i);
    }
    AskPrinters(b);
}

// The counts of the members of one cluster; they do not depend on the order of counting, and
// the members that print have nothing to count.
void CountCluster(Balance& b, int own) {
    int total = 0, count = 0;
    b.candidates[own].clear();
    for (size_t i = 0; i < b.members.size(); i++) {
        Member& m = b.members[i];
        if (m.cluster != own || PrintsWhenAsked(m.formula)) continue;
        Connectivity(m.formula, own, 3 - own, &total, &count, &m.same, &m.cross);
        if (m.same < m.cross) b.candidates[own].insert(static_cast<int32_t>(i));
    }
    b.counted[own] = true;
}

void Refresh(Balance& b, int32_t i) {
    const Member& m = b.members[i];
    b.candidates[1].erase(i);
    b.candidates[2].erase(i);
    if (m.same < m.cross && b.counted[m.cluster]) b.candidates[m.cluster].insert(i);
}

// Whether the list of `lister` holds `formula`.
bool Lists(Formula* lister, const Formula* formula) {
    for (Formula** p = GetFormulas(lister); *p != nullptr; ++p)
        if (*p == formula) return true;
    return false;
}

// Moves member i to the other cluster and updates the counts it changes.
void Move(Balance& b, int32_t i) {
    Member& m = b.members[i];
    Formula* moved = m.formula;
    const uint8_t from = moved->Cluster, to = 3 - from;

    // The distinct members that list the moved formula; they share one of its variables. They
    // are marked (+2) while collected so that each is taken once.
    WatchVector<Formula*> listers;
    for (int t = 0; t < moved->NTerms; t++) {
        const Term* term = moved->Terms[t];
        if (term->Type != TERM_VAR) continue;
        const Variable* var = term->VarRef;
        for (uint32_t k = 0; k < var->NDependents; k++) {
            Formula* d = var->Dependents[k];
            if (d == moved || !IsMember(d) || !HasNeighbours(d) || !Lists(d, moved)) continue;
            d->Cluster += 2;
            listers.push_back(d);
        }
    }
    for (Formula* d : listers) d->Cluster -= 2;

    if (b.index.empty()) {
        b.index.reserve(b.members.size());
        for (size_t k = 0; k < b.members.size(); k++)
            b.index.emplace(b.members[k].formula, static_cast<int32_t>(k));
    }
    moved->Cluster = to;
    moved->LastCluster = to;
    m.cluster = to;
    std::swap(m.same, m.cross);
    b.size[from]--;
    b.size[to]++;
    Refresh(b, i);
    for (Formula* d : listers) {
        // A formula outside the walk is never counted; its marks alone matter to the others.
        const auto found = b.index.find(d);
        if (found == b.index.end()) continue;
        const int32_t j = found->second;
        Member& n = b.members[j];
        if (!b.counted[n.cluster]) continue;
        if (n.cluster == from) {
            n.same--;
            n.cross++;
        } else {
            n.same++;
            n.cross--;
        }
        Refresh(b, j);
    }
}

// The decisions of the rounds, after StartBalance; returns the number of moves.
int RunBalance(Balance& b, int max_moves) {
    // Without the bound the loop ends as well: only formulas with a neighbour rule have
    // candidates, the relation between two of them is symmetric unless one is IsTrue (which no
    // list holds), so every move of the others lowers the number of neighbour pairs across the
    // cut, and an IsTrue seed moves at most once between two such moves. The bound keeps the
    // loop finite should a formula type ever list its neighbours one-sidedly.
    int moves = 0;
    for (;;) {
        if (moves > 0) AskPrinters(b);
        const int from = b.size[1] > b.size[2] ? 1 : b.size[2] > b.size[1] ? 2 : 0;
        if (from == 0) break;
        if (!b.counted[from]) CountCluster(b, from);
        if (b.candidates[from].empty() || moves >= max_moves) break;
        Move(b, *b.candidates[from].rbegin());
        moves++;
    }
    return moves;
}

// Split on marks that are all 0.
void SplitUnmarked(int a, int b, const Walk& walk) {
    GenQueue* queue1 = QCreate();
    GenQueue* queue2 = QCreate();
    queue1 = QPush(queue1, FormulaNo2Formula(a));
    queue2 = QPush(queue2, FormulaNo2Formula(b));

    // n2 starts one ahead, so that on equal sizes cluster 1 grows first.
    int n1 = 0, n2 = 1;
    bool held = false;  // cluster 1 cannot or may not grow now: cluster 2 goes on
    while (!QEmpty(queue1) || !QEmpty(queue2)) {
        if (held || n1 <= n2) {
            Formula* f = static_cast<Formula*>(QPop(queue1));
            if (f == nullptr) {
                held = true;
            } else {
                held = false;
                if (f->Cluster == 0) {
                    queue1 = Join(f, 1, queue1);
                    n1++;
                }
            }
        } else {
            held = true;
        }
        if (held || n2 <= n1) {
            Formula* f = static_cast<Formula*>(QPop(queue2));
            if (f != nullptr) {
                held = false;
                if (f->Cluster == 0) {
                    queue2 = Join(f, 2, queue2);
                    n2++;
                }
            }
        }
    }
    QFree(queue1);
    QFree(queue2);

    Balance balance;
    StartBalance(balance, walk);
    RunBalance(balance, n1 + n2 - 1);  // at most one move per member

    // The members are all formulas with a mark, in walk order.
    for (int own = 1; own <= 2; own++) {
        fputs(own == 1 ? "Cluster 1: " : "\nCluster 2: ", Base->Out);
        for (const Member& m : balance.members)
            if (m.cluster == own) std::fprintf(Base->Out, "%d ", m.number);
    }
    fputs("\n", Base->Out);
    ReleaseNeighbourList();
}

}  // namespace

Formula** GetFormulas(Formula* formula) {
    uint32_t n = 0;
    const int nterms = formula->Terms != nullptr ? formula->NTerms : 0;
    switch (formula->Type) {
        case FT_EQ:
        case FT_GE:
        case FT_LE:
        case FT_L_EQ:
            for (int i = 1; i < nterms; i += 2) AppendDependents(n, formula->Terms[i]);
            break;
        case FT_P_EQ:
            for (int i = 0; i < nterms; i++) AppendDependents(n, formula->Terms[i]);
            break;
        case FT_R_EQ:
            for (int i = 0; i < nterms && i <= 4; i++) AppendDependents(n, formula->Terms[i]);
            break;
        case FT_PRODUCT:
            break;
        default:
            PrintFormula(formula);
            dbprintf(Base->Err, "Type: %d\n", static_cast<int>(formula->Type));
            break;
    }
    AppendNeighbour(n, nullptr);
    return Engine->Formulas;
}

void Connectivity(Formula* formula, int own, int other, int* total, int* count, int* same,
                  int* cross) {
    *same = 0;
    *cross = 0;
    if (formula->Cluster != own) return;
    ++*count;
    Formula** list = GetFormulas(formula);
    // Marking first counts a neighbour listed twice once.
    for (Formula** p = list; *p != nullptr; ++p) {
        if ((*p)->Cluster == other) {
            (*p)->Cluster = static_cast<uint8_t>(other + 2);
        } else if (*p != formula && (*p)->Cluster == own) {
            (*p)->Cluster = static_cast<uint8_t>(own + 2);
        }
    }
    for (Formula** p = list; *p != nullptr; ++p) {
        if ((*p)->Cluster == own + 2) {
            (*p)->Cluster = static_cast<uint8_t>(own);
            ++*same;
        } else if ((*p)->Cluster == other + 2) {
            (*p)->Cluster = static_cast<uint8_t>(other);
            ++*cross;
            ++*total;
        }
    }
}

void ResetAnalyse() {
    for (Formula* f = Store->Constraints; f != nullptr; f = NextInWalk(f)) f->Cluster = 0;
}

namespace {

// Implications over a walk taken beforehand. A neighbour list is asked here only for what
// asking prints: marking the listed formulas and clearing them again leaves nothing behind, so
// the types that print nothing are not asked at all, and the marks are cleared in the same pass.
void Sweep(const Walk& walk) {
    for (Formula* f : walk) {
        f->Cluster = 0;
        if (PrintsWhenAsked(f) && f->OrRoot->IsTrue == 0) GetFormulas(f);
    }
    ReleaseNeighbourList();
}

}  // namespace

void Implications() {
    Walk walk;
    TakeWalk(walk);
    Sweep(walk);
}

void Apsp() {}

int BalanceClusters(int max_moves) {
    Walk walk;
    TakeWalk(walk);
    Balance b;
    StartBalance(b, walk);
    const int moves = RunBalance(b, max_moves);
    ReleaseNeighbourList();
    return moves;
}

void Split(int a, int b) {
    Walk walk;
    TakeWalk(walk);
    for (Formula* f : walk) f->Cluster = 0;
    SplitUnmarked(a, b, walk);
}

void Analyse(int a, int b) {
    Walk walk;
    TakeWalk(walk);
    Sweep(walk);  // Implications, which clears every mark
    Apsp();
    SplitUnmarked(a, b, walk);
}

}  // namespace zenkor
