// Formula deletion: takes a formula out of every structure that refers to it, in an order that
// never leaves a pointer to a released record behind — the queue, the number index, the
// Dependents of its variables (deleting the variables nothing uses any more), its terms, and
// last its place in Constraints or in its OR chain. A deleted root hands its place in
// Constraints to its next alternative, which becomes the root of the rest of the chain.
#include "shell/delete.h"

#include "base/session.h"
#include "base/settings.h"
#include "shell/reader.h"
#include "store/formula.h"
#include "store/queue.h"
#include "store/term.h"
#include "store/variable.h"

namespace zenkor {

namespace {

// True when a term before position `index` refers to the same variable: each variable of a
// formula is handled once, and never touched again after it may have been deleted.
bool SeenBefore(const Formula* formula, int index, const Variable* var) {
    for (int j = 0; j < index; j++) {
        const Term* term = formula->Terms[j];
        if (IsVarType(term) && term->VarRef == var) return true;
    }
    return false;
}

// Number of terms from position `index` on that refer to the variable: the variable lists the
// formula once per such occurrence.
uint32_t OccurrencesFrom(const Formula* formula, int index, const Variable* var) {
    uint32_t count = 0;
    for (int j = index; j < formula->NTerms; j++) {
        const Term* term = formula->Terms[j];
        if (IsVarType(term) && term->VarRef == var) count++;
    }
    return count;
}

// Drops the formula from the Dependents of each of its variables, and deletes the variables
// that no formula uses any more (unless Persistent; private variables always stay).
void DetachVariables(Formula* formula) {
    for (int i = 0; i < formula->NTerms; i++) {
        const Term* term = formula->Terms[i];
        if (!IsVarType(term)) continue;
        Variable* var = term->VarRef;
        if (SeenBefore(formula, i, var)) continue;
        RemoveLastDependentEntries(var, formula, OccurrencesFrom(formula, i, var));
        if (Base->Zenkor.Persistent || var->NDependents != 0 || var->Private) continue;
        ForgetVariable(var);
        DeleteVariable(var);
    }
}

}  // namespace

Formula* DeleteFormula(Formula* formula) {
    if (formula == nullptr) return nullptr;
    Extract(formula);
    RemoveFormulaFromIndex(formula);
    DetachVariables(formula);
    FreeTerms(formula);

    if (formula->OrRoot == formula) {
        // A top-level formula: its next alternative, if any, takes its place in Constraints;
        // UnlinkConstraint and ReplaceConstraint keep LastConstraint right, and do nothing
        // for a root that is not in the list.
        if (formula->OrNext != nullptr) {
            ReplaceConstraint(formula, formula->OrNext);
        } else {
            UnlinkConstraint(formula);
        }
    }
    DeleteOrFormula(formula);
    Base->Zenkor.NFormulas -= 1;
    return formula;
}

Formula* DeleteOrFormula(Formula* formula) {
    if (formula == nullptr) return nullptr;
    Formula* const root = formula->OrRoot;
    ForgetFormula(formula);

    if (root == formula || root == nullptr) {
        // A root (or a formula outside any chain): the next alternative becomes the root of
        // the rest, keeping its own number and weight.
        Formula* const next = formula->OrNext;
        FreeFormula(formula);
        for (Formula* alternative = next; alternative != nullptr; alternative = alternative->OrNext)
            alternative->OrRoot = next;
        return next;
    }

    Formula* before = root;
    while (before != nullptr && before->OrNext != formula) before = before->OrNext;
    if (before != nullptr) before->OrNext = formula->OrNext;
    FreeFormula(formula);
    return before;
}

}  // namespace zenkor
