// A fixture for the tests of the formula kinds: formulas built through the store's own
// functions from terms written as values with bounds. Every case gets its own variable names
// (NextCase), so that cases stay independent when one process runs them all.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/session.h"
#include "base/settings.h"
#include "base/state.h"
#include "store/formula.h"
#include "store/queue.h"
#include "store/session.h"
#include "store/variable.h"

namespace zenkor::test {

constexpr double LO = -INFINITE_BOUND;
constexpr double HI = INFINITE_BOUND;

// A term as written: a variable with value and bounds, or a number (no name).
struct T {
    std::string name;
    double value;
    double lower = LO, upper = HI;
};
inline T Num(double v) { return {"", v}; }
inline T Free(const std::string& name, double v) { return {name, v}; }
inline T Bounded(const std::string& name, double v, double lower, double upper) {
    return {name, v, lower, upper};
}
inline T Fixed(const std::string& name, double v) { return {name, v, v, v}; }

class KindTest : public ::testing::Test {
protected:
    void SetUp() override {
        Base->Zenkor = Settings{};
        Base->State = STATE_NORMAL;
        NextCase();
    }

    // A fresh name space, an empty queue, clean time marks and a cleared error flag.
    void NextCase() {
        prefix_ = "c" + std::to_string(case_no_++) + ".";
        ClearQueue();
        ResetTimeStamps();
        Store->ErrorFlagged = 0;
    }

    Variable* V(const std::string& name) { return VarName2Variable((prefix_ + name).c_str()); }

    // The formula with these terms: variables get their bounds and values first, then every
    // time mark is reset, so that only Age decides who changed last. The formula is not queued.
    Formula* Build(FormulaType type, const std::vector<T>& terms, uint32_t mode_bits = 0) {
        Formula* f = NewFormula(type, 0);
        for (const T& t : terms) {
            if (t.name.empty()) {
                AddConstTerm(f, t.value);
                continue;
            }
            Variable* v = V(t.name);
            EXPECT_EQ(SetVarLowerBound(v, t.lower), 0);
            EXPECT_EQ(SetVarUpperBound(v, t.upper), 0);
            EXPECT_EQ(SetValue(v, t.value), 0);
            AddVarTerm(f, (prefix_ + t.name).c_str());
        }
        f->ModeBits = mode_bits;
        ResetTimeStamps();
        ClearQueue();
        return f;
    }

    // Stamps the variables in this order: the first is the oldest, the last the youngest.
    void Age(const std::vector<std::string>& order) {
        for (const std::string& name : order) EXPECT_EQ(IncVarTimeMark(V(name)), 0);
    }

    std::string prefix_;
    static inline int case_no_ = 0;
};

inline void ExpectBounds(const Variable* v, double lower, double upper) {
    EXPECT_NEAR(v->LowerBound, lower, 1e-9) << v->Name;
    EXPECT_NEAR(v->UpperBound, upper, 1e-9) << v->Name;
}

}  // namespace zenkor::test
