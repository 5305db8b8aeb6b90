// The solve driver on generated models.
//
// Chain: N equations x_i - x_(i+1) = 1 (N + 1 variables), laid out by one pre-solve; each
// iteration then gives x_0 a new value (as "new x0.v" / "val" do) and solves, which moves every
// other variable by one unit: about 2N pops. Snapshots, resets, the write-back and the solution
// output are all part of the time, so a step that is not linear in the model shows up as a
// growing time per pop between N = 1,000 and N = 30,000.
//
// Alternatives: k independent OR formulas of two alternatives each on a model of 1,000
// variables (the rest is a satisfied chain); each iteration sets every OR variable to 0 and
// solves, which runs 2^k branches. Every branch restores a task snapshot of the whole model, so
// the time per branch should stay flat as k grows.
//
// The solution lines go to /dev/null; the report goes to the original standard output.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/settings.h"
#include "engine/session.h"
#include "engine/solve.h"
#include "engine/taskqueue.h"
#include "shell/delete.h"
#include "shell/reader.h"
#include "shell/session.h"
#include "store/formula.h"
#include "store/queue.h"
#include "store/session.h"
#include "store/variable.h"

using namespace zenkor;

namespace {

// c1 x1 c2 x2 = d as the reader builds it: a new top-level formula (or an alternative behind
// `previous`), queued as a whole.
Formula* AddLinear(const std::vector<std::pair<double, std::string>>& pairs, double d,
                   Formula* previous = nullptr) {
    Formula* f = previous ? NewOrFormula(previous, FT_EQ, 1) : NewFormula(FT_EQ, 0);
    for (const auto& [c, name] : pairs) {
        AddConstTerm(f, c);
        AddVarTerm(f, name.c_str());
    }
    AddConstTerm(f, d);
    Push(f, REASON_ALL);
    return f;
}

std::string ChainName(int i) { return "x" + std::to_string(i) + ".v"; }

// x_i - x_(i+1) = 1 for i = 0 .. n-1. Entered from the far end, so that the first pre-solve
// is one sweep from x_(n-1) back to x_0 instead of n sweeps.
void BuildChain(int n) {
    for (int i = n - 1; i >= 0; i--) AddLinear({{1, ChainName(i)}, {-1, ChainName(i + 1)}}, 1);
}

// Deletes every formula, and with them every variable (none is persistent or private here).
// The store is then as at program start, so numbering starts again at 1: formula numbers are
// never reused otherwise, and the repetitions would run out of them.
void ClearModel() {
    while (Store->Constraints != nullptr) DeleteFormula(Store->Constraints);
    DeleteUnusedVariables();
    Store->FormulaNo = 1;
}

// The "val" action: the value, the new-value mark, then the solve.
int GiveValues(const std::vector<Variable*>& vars, double value) {
    for (Variable* var : vars) {
        SetValue(var, value);
        SetVarIsNewVal(var, 1);
    }
    return Solve();
}

void BM_ChainSolve(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BuildChain(n);
    PreSolve();
    Variable* x0 = VarName2Variable(ChainName(0).c_str());
    const double start = x0->Value;
    int64_t pops = 0;
    int64_t solves = 0;
    bool ok = true;
    for (auto _ : state) {
        // Up by one, down by one: every solve moves the whole chain by one unit.
        ok &= GiveValues({x0}, start + static_cast<double>((solves + 1) % 2)) != 0;
        pops += GetQueueStatistics().PopNo;
        solves++;
    }
    if (!ok) state.SkipWithError("a solve failed");
    state.counters["pops"] = static_cast<double>(pops) / static_cast<double>(solves);
    state.counters["time/pop"] = benchmark::Counter(static_cast<double>(pops),
                                                    benchmark::Counter::kIsRate |
                                                        benchmark::Counter::kInvert);
    ClearModel();
}

void BM_AlternativesSolve(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    const int model_variables = 1000;
    BuildChain(model_variables - k - 1);
    std::vector<Variable*> choices;
    for (int j = 0; j < k; j++) {
        const std::string name = "o" + std::to_string(j) + ".v";
        AddLinear({{1, name}}, 2, AddLinear({{1, name}}, 1));
        choices.push_back(VarName2Variable(name.c_str()));
    }
    PreSolve();
    int64_t branches = 0;
    bool ok = true;
    for (auto _ : state) {
        const int32_t before = Engine->PopNo;  // tasks resumed so far
        ok &= GiveValues(choices, 0) != 0;
        branches += Engine->PopNo - before + 1;
    }
    if (!ok) state.SkipWithError("a solve failed");
    state.counters["branches"] =
        static_cast<double>(branches) / static_cast<double>(state.iterations());
    state.counters["time/branch"] = benchmark::Counter(static_cast<double>(branches),
                                                       benchmark::Counter::kIsRate |
                                                           benchmark::Counter::kInvert);
    ClearModel();
}

// Each run builds its model once and solves a fixed number of times (about 0.2 s each); the
// median of five runs is reported, since a shared machine makes single runs noisy.
#define SOLVE_BENCH(function, arg, iterations)                                         \
    BENCHMARK(function)                                                                \
        ->Arg(arg)                                                                     \
        ->Iterations(iterations)                                                       \
        ->Repetitions(5)                                                               \
        ->ComputeStatistics("min", [](const std::vector<double>& v) {                  \
            return *std::min_element(v.begin(), v.end());                              \
        })                                                                             \
        ->ReportAggregatesOnly(true)                                                   \
        ->Unit(benchmark::kMillisecond)
SOLVE_BENCH(BM_ChainSolve, 1000, 600);
SOLVE_BENCH(BM_ChainSolve, 10000, 60);
SOLVE_BENCH(BM_ChainSolve, 30000, 20);
SOLVE_BENCH(BM_AlternativesSolve, 6, 64);
SOLVE_BENCH(BM_AlternativesSolve, 8, 16);
SOLVE_BENCH(BM_AlternativesSolve, 10, 4);

}  // namespace

int main(int argc, char** argv) {
    // The solver writes its solution lines to standard output: send them to /dev/null and
    // write the report to a copy of the original standard output.
    fflush(stdout);
    const int report_fd = dup(STDOUT_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (report_fd < 0 || null_fd < 0 || dup2(null_fd, STDOUT_FILENO) < 0) return 1;
    std::ofstream report("/proc/self/fd/" + std::to_string(report_fd));

    Shell->ShowPrompt = 0;
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&report);
    reporter.SetErrorStream(&report);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
