// Formulas for tests, built through the store's own functions from a list of terms written as
// the input would: {2, "a.v", 3, "b.v", 10} is a variable term per name and a constant per number.
#pragma once

#include <initializer_list>
#include <vector>

#include "store/formula.h"

namespace zenkor::test {

struct T {
    const char* name;  // null for a constant
    double value;
    T(const char* n) : name(n), value(0) {}
    T(double v) : name(nullptr), value(v) {}
    T(int v) : name(nullptr), value(v) {}
};

inline Formula* AddTerms(Formula* f, const std::vector<T>& terms) {
    for (const T& t : terms) {
        if (t.name != nullptr) {
            AddVarTerm(f, t.name);
        } else {
            AddConstTerm(f, t.value);
        }
    }
    return f;
}

inline Formula* AddTerms(Formula* f, std::initializer_list<T> terms) {
    return AddTerms(f, std::vector<T>(terms));
}

// A top-level formula with the terms.
inline Formula* Add(FormulaType type, std::initializer_list<T> terms, int weight = 0) {
    return AddTerms(NewFormula(type, weight), terms);
}

}  // namespace zenkor::test
