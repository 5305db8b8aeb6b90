// The reset to the start-up state: a session run after a reset answers exactly as the same
// session run first, and the memory in use is back where it started. And what a search must
// give back: the state of every formula as it found it; and what it starts from: every
// variable written since the last search reset, as a reset of all variables would.
#include "engine/reset.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/mallocwatch.h"
#include "engine/solve.h"
#include "session.h"
#include "shell/scanner.h"
#include "store/formula.h"
#include "store/session.h"
#include "store/variable.h"

namespace zenkor {
namespace {

TEST(Reset, SessionAfterResetAnswersAsTheFirst) {
    InstallSolver();
    ResetSolver();
    int32_t before[4];
    GetMallocStatistics(before);
    // Every kind, an OR alternative, a contradiction, a deletion, settings and hidden values.
    const std::string text =
        "set epsilon 0.01\n"
        "add 1 a.v >= 0\nadd 1 b.v -1 a.v = 10\nadd| 1 b.v = 3\n"
        "add p R= 5 q\nadd q P= 0 0\nadd x.v y.v = z.v\nadd m.v =Max a.v b.v\n"
        "hide z.v\nnew a.v\nval 4\nnew p.x p.y\nval 3 9\n"
        "del 2\nadd 1 c.v <= -1\nadd 1 c.v >= 1\nnew a.v\nval 1\n"
        "listvalues\nlist\nstatus\n";
    const std::string first = Session(text);
    EXPECT_NE(first.find("~p.x"), std::string::npos);
    ResetSolver();
    int32_t after[4];
    GetMallocStatistics(after);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(Session(text), first);
}

// The number, the dispatch mark, the "holds for good" mark and the solving variant of every
// formula and alternative, in the order of the formula list.
std::vector<std::tuple<int, int, int, int>> FormulaStates() {
    std::vector<std::tuple<int, int, int, int>> states;
    for (const Formula* top = Store->Constraints; top != nullptr; top = top->Next)
        for (const Formula* f = top; f != nullptr; f = f->OrNext)
            states.emplace_back(f->Number, f->Attachment, f->IsTrue, f->Variant);
    return states;
}

// Searches through OR alternatives, both ways of a circle with a variable radius, a product and
// a maximum leave every formula's state as they found it: between solves no alternative is
// dispatched and no way chosen, and a drag changes no "holds for good" mark.
TEST(Reset, SearchLeavesEveryFormulaStateAsItFoundIt) {
    InstallSolver();
    ResetSolver();
    const char* sessions[] = {
        "add 1 a.v >= 0\nadd 1 b.v -1 a.v = 10\nadd| 1 b.v = 3\nadd p R= r.v q\n"
        "add q P= 0 0\nadd 1 r.v >= 1\nadd x.v y.v = z.v\nadd m.v =Max a.v b.v\n"
        "set p.x 3\nset p.y 4\nset r.v 2\nnew a.v\n",
        "val 4\n", "new p.x p.y\nval 7 1\n", "new r.v\nval 9\n", "new z.v\nval 12\n",
        "new m.v\nval 40\n"};
    std::vector<std::tuple<int, int, int, int>> before;
    for (const char* session : sessions) {
        Session(session);
        const auto after = FormulaStates();
        for (const auto& [number, attachment, is_true, variant] : after) {
            EXPECT_EQ(attachment, 0) << "formula " << number << " after " << session;
            EXPECT_EQ(variant, 0) << "formula " << number << " after " << session;
        }
        if (!before.empty()) {
            EXPECT_EQ(after, before) << session;
        }
        before = after;
    }
}

// Everything a variable holds between solves.
using VariableState = std::tuple<std::string, double, double, double, int, int, uint32_t, int>;
std::vector<VariableState> VariableStates() {
    std::vector<VariableState> states;
    for (const Variable* v = Store->Variables; v != nullptr; v = v->Next)
        states.emplace_back(v->Name, v->Value, v->LowerBound, v->UpperBound, v->StartValue,
                            v->NEval, v->TimeMark, v->IsNewVal);
    return states;
}

// A search resets only the variables written since the last one and the formulas the last
// ones counted. Every writer must be heard: a session of every kind of line, one line at a
// time, prints and leaves the same as the same lines with every variable reset before each.
// The trace shows the counts and start values, the solution lines which values changed; a
// refused value and a bound that single precision cannot hold show the marks and the rounding.
TEST(Reset, SearchResetsWhatWasWrittenAsAResetOfAllWould) {
    const char* lines[] = {
        "set trace 1-\n", "add 1 a.v >= 0\n", "add 1 b.v -1 a.v = 10\n", "add| 1 b.v = 3\n",
        "add p R= r.v q\n", "add q P= 0 0\n", "add 1 r.v >= 1\n", "add x.v y.v = z.v\n",
        "add m.v =Max a.v b.v\n", "set p.x 3\n", "new a.v\n", "val 4\n", "val 5.5\n",
        "new p.x p.y\n", "val 7 1\n", "new r.v\n", "val 9\n", "new a.v\n", "val 4\n",
        "new r.v\n", "val -5\n", "set x.v 2\n", "new z.v\n",
        "val 12\n", "add 1 s.v -1 a.v = 2\n", "add 1 t.v = 4\n", "new s.v\n", "val 3\n",
        "del 10\n", "purge\n", "new a.v\n", "val 6\n", "why\n", "new m.v\n", "val 40\n",
        "val 41\n", "new u.v\n", "val 5\n", "new a.v\n", "val 4\n", "add 1 u.v >= 0.1\n",
        "new a.v\n", "val 3\n", "list values\n"};
    std::vector<std::string> outputs[2];
    std::vector<std::vector<VariableState>> states[2];
    for (int all : {0, 1}) {
        InstallSolver();
        ResetSolver();
        for (const char* line : lines) {
            if (all) TouchAllVariables();
            outputs[all].push_back(Session(line));
            states[all].push_back(VariableStates());
        }
    }
    ResetSolver();
    for (size_t i = 0; i < std::size(lines); i++) {
        EXPECT_EQ(outputs[0][i], outputs[1][i]) << lines[i];
        EXPECT_EQ(states[0][i], states[1][i]) << lines[i];
    }
}

// After a drag of one pair among many, only that pair is left for the next search to reset,
// also when the search before it (the pre-solve's) moved everything.
TEST(Reset, DragOfOnePairLeavesOnlyItsVariablesToReset) {
    InstallSolver();
    ResetSolver();
    std::string model;
    for (int k = 0; k < 1000; k++)
        model += "add 1 a" + std::to_string(k) + ".v -1 b" + std::to_string(k) + ".v = 1\n";
    Session(model + "new a0.v\nval 1\n");
    const std::pair<const char*, const char*> drags[] = {
        {"val 2\n", "~a0.v 2\n~b0.v 1\nend\n$ 0\n"}, {"val 3\n", "~a0.v 3\n~b0.v 2\nend\n$ 0\n"}};
    for (const auto& [drag, solution] : drags) {
        EXPECT_EQ(Session(drag), std::string(solution) + "End Of File\nEND\nEnd Of File\nEND\n");
        EXPECT_FALSE(Store->AllTouched) << drag;
        EXPECT_LE(Store->TouchedList.size(), 2u) << drag;
    }
    ResetSolver();
}

}  // namespace
}  // namespace zenkor
