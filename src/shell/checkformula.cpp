// Formula checking and the in-place reduction of linear formulas. A formula is checked once,
// at the line end that completes it, while it is the newest formula with terms: every entry it
// has in a variable's Dependents lies in the run at the end of that list. The Dependents edits
// here therefore search from the back, so that a check costs time in proportion to the
// formula's own terms, however many formulas share its variables.
#include "shell/checkformula.h"

#include <cstdint>
#include <cstring>

#include "base/diagnostics.h"
#include "base/mallocwatch.h"
#include "base/session.h"
#include "shell/delete.h"
#include "shell/hash.h"
#include "store/formula.h"
#include "store/term.h"
#include "store/variable.h"

namespace zenkor {

namespace {

bool IsLinearType(int type) {
    return type == FT_EQ || type == FT_GE || type == FT_LE || type == FT_L_EQ;
}

bool IsVarTerm(const Formula* formula, int i) {
    return formula->Terms[i]->Type == TERM_VAR;
}

// Position of the latest entry of the formula in Dependents at or before `from`, or -1.
int64_t FindEntryBackwards(const Variable* var, const Formula* formula, int64_t from) {
    for (int64_t i = from; i >= 0; i--)
        if (var->Dependents[i] == formula) return i;
    return -1;
}

void RemoveDependentEntry(Variable* var, int64_t at) {
    memmove(&var->Dependents[at], &var->Dependents[at + 1],
            sizeof(Formula*) * (var->NDependents - at - 1));
    var->NDependents -= 1;
    if (var->NDependents == 0) FreeDependents(var);
}

}  // namespace

void ReduceVariable(Variable* var, Formula* formula) {
    const int64_t last = FindEntryBackwards(var, formula, int64_t(var->NDependents) - 1);
    if (last <= 0) return;
    if (FindEntryBackwards(var, formula, last - 1) < 0) return;  // listed once: keep it
    RemoveDependentEntry(var, last);
}

void DeleteVarFormPtr(Variable* var, Formula* formula) {
    const int64_t last = FindEntryBackwards(var, formula, int64_t(var->NDependents) - 1);
    if (last >= 0) RemoveDependentEntry(var, last);
}

void DeleteTerme(Formula* formula, int a) { DeleteTermPair(formula, a); }

int Correct(const Formula* formula) {
    const int n = formula->NTerms;
    if (n == 0 || formula->Terms == nullptr) return 2;
    switch (formula->Type) {
        case FT_EQ:
        case FT_GE:
        case FT_LE:
        case FT_L_EQ:
            if (n % 2 == 0) return 2;
            for (int i = 0; i < n; i++)
                if (IsVarTerm(formula, i) != (i % 2 == 1)) return 2;
            return 0;
        case FT_P_EQ:
            if (n != 4 || !IsVarTerm(formula, 0) || !IsVarTerm(formula, 1)) return 2;
            return IsVarTerm(formula, 2) == IsVarTerm(formula, 3) ? 0 : 2;
        case FT_R_EQ:
            return n == 5 && IsVarTerm(formula, 0) && IsVarTerm(formula, 1) ? 0 : 2;
        case FT_PRODUCT:
            return n == 3 && IsVarTerm(formula, 0) && IsVarTerm(formula, 1) ? 0 : 2;
        case FT_MAX:
            for (int i = 0; i < n; i++)
                if (!IsVarTerm(formula, i)) return 2;
            return 0;
        case FT_FIX:
            return n == 1 ? 0 : 2;
        default:
            return 0;
    }
}

int ReduceFormula(Formula* formula) {
    // Merge repeated variables into their first occurrence.
    HashEntry* index = nullptr;
    for (int i = 1; i < formula->NTerms;) {
        Variable* var = formula->Terms[i]->VarRef;
        const int h = hash(&index, VAR_INDEX_BUCKETS, reinterpret_cast<uintptr_t>(var), i);
        if (h == 0) {
            i += 2;
            continue;
        }
        ReduceVariable(var, formula);
        formula->Terms[h - 1]->ConstValue += formula->Terms[i - 1]->ConstValue;
        DeleteTerme(formula, i - 1);  // position i now holds the next pair's variable
    }
    FreeHashfield(index, VAR_INDEX_BUCKETS);

    // Remove zero coefficients; the right-hand side, the last term, is never looked at.
    for (int j = 0; j < formula->NTerms - 1;) {
        const Term* term = formula->Terms[j];
        if (term->Type == TERM_CONST && term->ConstValue == 0.0) {
            Variable* var = formula->Terms[j + 1]->VarRef;
            DeleteTerme(formula, j);
            DeleteVarFormPtr(var, formula);
        } else {
            j++;
        }
    }

    if (formula->NTerms == 1) {
        const bool zero = formula->Terms[0]->ConstValue == 0.0;
        DeleteFormula(formula);
        return zero ? CHECK_REDUNDANT : CHECK_REJECTED;
    }
    return CHECK_ACCEPTED;
}

int ReducePointEqual(Formula* formula) {
    const Term* t0 = formula->Terms[0];
    const Term* t2 = formula->Terms[2];
    if (t2->Type != TERM_VAR || t2->VarRef != t0->VarRef) return 0;
    dbprintf(Base->Err, " Formel %d ueberfluessiges P= , Formel wird geloescht\n", formula->Number);
    DeleteFormula(formula);
    return 1;
}

int CheckFormula(Formula* formula) {
    // The store refused a term (too many terms) and has said so: the formula is incomplete.
    if (FormulaTermsRefused(formula)) {
        DeleteFormula(formula);
        return CHECK_REJECTED;
    }
    if (formula->Type == FT_UNSPECIFIED) {
        dbprintf(Base->Err, "Formel %d hat unspezifizierten Typ, sie wird entfernt\n",
                 formula->Number);
        DeleteFormula(formula);
        return CHECK_REJECTED;
    }
    if (Correct(formula) == 2) {
        dbprintf(Base->Err, "Formel %d ist nicht korrekt aufgebaut, sie wird entfernt\n",
                 formula->Number);
        DeleteFormula(formula);
        return CHECK_REJECTED;
    }
    if (IsLinearType(formula->Type)) {
        const int reduced = ReduceFormula(formula);
        return reduced == 1 || reduced == 2 ? reduced : CHECK_ACCEPTED;
    }
    if (formula->Type == FT_P_EQ)
        return ReducePointEqual(formula) == 1 ? CHECK_REDUNDANT : CHECK_ACCEPTED;
    return CHECK_ACCEPTED;
}

}  // namespace zenkor
