// The drag that meets a cycle: x + y = s and x - y = 2, with s dragged, so that every drag sends
// propagation round the cycle until its convergence test fails and the two are solved at once.
// Reports the time of a whole drag (the search, its solve at once and the solution lines, which
// go to /dev/null) and the pops per drag. Target: under 20 us a drag.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "engine/reset.h"
#include "engine/solve.h"
#include "store/formula.h"
#include "store/queue.h"
#include "store/variable.h"

using namespace zenkor;

namespace {

Formula* Linear(std::initializer_list<std::pair<double, const char*>> pairs, double d) {
    Formula* formula = NewFormula(FT_EQ, 1);
    for (const auto& [c, name] : pairs) {
        AddConstTerm(formula, c);
        AddVarTerm(formula, name);
    }
    AddConstTerm(formula, d);
    Push(formula, REASON_ALL);
    return formula;
}

void BM_TwoByTwoCycleDrag(benchmark::State& state) {
    InstallSolver();
    ResetSolver();
    Linear({{1, "x.v"}, {1, "y.v"}, {-1, "s.v"}}, 0);
    Linear({{1, "x.v"}, {-1, "y.v"}}, 2);
    Variable* s = VarName2Variable("s.v");
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    PreSolve();
    int64_t drags = 0, solved = 0, pops = 0;
    for (auto _ : state) {
        // Every drag moves s by 2, so that x and y move by 1 and the cycle is met each time.
        SetValue(s, 20.0 + 2.0 * static_cast<double>(drags % 50));
        SetVarIsNewVal(s, 1);
        solved += Solve();
        pops += GetQueueStatistics().PopNo;
        drags++;
    }
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(null);
    state.counters["pops/drag"] = static_cast<double>(pops) / static_cast<double>(drags);
    state.counters["solved"] = static_cast<double>(solved) / static_cast<double>(drags);
}
BENCHMARK(BM_TwoByTwoCycleDrag)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
