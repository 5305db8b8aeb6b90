// The constraint store's hot paths: name lookup (the raw name table and VarName2Variable) at
// 1e4, 1e5 and 1e6 distinct names, in input order and in random order, and SetValue with the
// propagation to its dependent formulas (including draining the queue they enter).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "store/formula.h"
#include "store/queue.h"
#include "store/string.hash.h"
#include "store/variable.h"

using namespace zenkor;

namespace {

// Point-style names as the reader sees them: "p123.x".
const std::vector<std::string>& Names(size_t n) {
    static std::vector<std::string> names;
    while (names.size() < n) names.push_back("p" + std::to_string(names.size()) + ".x");
    return names;
}

std::vector<uint32_t> Order(size_t n, bool random) {
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; i++) order[i] = static_cast<uint32_t>(i);
    if (random) std::shuffle(order.begin(), order.end(), std::mt19937(12345));
    return order;
}

void BM_HashSearch(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const bool random = state.range(1) != 0;
    const auto& names = Names(n);
    string_hash table = hash_new(0);
    for (size_t i = 0; i < n; i++) hash_add(&table, names[i].c_str(), (void*)&names[i]);
    const auto order = Order(n, random);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hash_get_data_by_string(&table, names[order[i]].c_str()));
        if (++i == n) i = 0;
    }
    state.SetLabel(random ? "random order" : "input order");
    hash_free(&table);
}

// Variables are process-global: the sets of the larger sizes include those of the smaller.
void BM_VarName2Variable(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const bool random = state.range(1) != 0;
    const auto& names = Names(n);
    for (size_t i = 0; i < n; i++) VarName2Variable(names[i].c_str());
    const auto order = Order(n, random);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VarName2Variable(names[order[i]].c_str()));
        if (++i == n) i = 0;
    }
    state.SetLabel(random ? "random order" : "input order");
}

// One SetValue that changes the value by more than epsilon, so that it counts, stamps and
// queues every dependent formula; the queue is drained as the solver would.
void BM_SetValuePropagation(benchmark::State& state) {
    const int dependents = static_cast<int>(state.range(0));
    Variable* var = VarName2Variable(("setvalue" + std::to_string(dependents)).c_str());
    std::vector<Formula*> formulas;
    for (int i = 0; i < dependents; i++) {
        Formula* f = NewFormula(FT_EQ, i % 11);
        AddVarTermOf(f, var);
        formulas.push_back(f);
    }
    double value = 0;
    for (auto _ : state) {
        value = value == 0 ? 1 : 0;
        if (GetCurrentTimeMark() > MAX_TIME_MARK - 10) SetCurrentTimeMark(1);
        benchmark::DoNotOptimize(SetValue(var, value));
        while (Pop() != nullptr) {
        }
    }
    state.SetItemsProcessed(state.iterations() * dependents);
}

}  // namespace

BENCHMARK(BM_HashSearch)->ArgsProduct({{10000, 100000, 1000000}, {0, 1}});
BENCHMARK(BM_VarName2Variable)->ArgsProduct({{10000, 100000, 1000000}, {0, 1}});
BENCHMARK(BM_SetValuePropagation)->Arg(1)->Arg(4)->Arg(16)->Arg(64);

BENCHMARK_MAIN();
