// Formulas. Invariants: `Constraints` .. LastConstraint chains the top-level formulas through
// Next (and back through Prev) in creation order, so a formula leaves the list in constant
// time — a formula rejected right after it was read is the list's tail; every member of an OR chain has OrRoot = the top-level formula;
// Terms holds NTerms terms followed by a null; a variable term's formula is listed in the
// variable's Dependents once per occurrence; FormulaIndex maps each Number to its formula.
#include "store/formula.h"

#include <cstdio>
#include <cstring>

#include "base/mallocwatch.h"
#include "base/session.h"
#include "base/settings.h"
#include "store/queue.h"
#include "store/session.h"
#include "store/variable.h"

namespace zenkor {


namespace {


// Terms and formula records come from pools: a model of a million formulas holds several
// million terms, and a heap block each would cost twice their size.

Term* NewTerm() { return static_cast<Term*>(PoolTake(Store->TermPool)); }

// The Terms arrays of short formulas (up to 5 terms and the null) come from pools of 4 and 6
// slots, next to each other in the order the formulas were read; longer ones are heap blocks.

WatchPool& TermArrayPool(int slots) {
    return slots == 4 ? Store->TermArrayPool4 : Store->TermArrayPool6;
}

// Whether the terms are c x c y d (see TwoVariableForm).
bool HasTwoVariableForm(const Formula* formula) {
    Term* const* terms = formula->Terms;
    return formula->NTerms == 5 && terms[0]->Type == TERM_CONST && terms[1]->Type == TERM_VAR &&
           terms[2]->Type == TERM_CONST && terms[3]->Type == TERM_VAR &&
           terms[4]->Type == TERM_CONST && terms[0]->ConstValue != 0.0 &&
           terms[2]->ConstValue != 0.0;
}

void FreeTermArray(Formula* formula) {
    if (formula->TermsPooled != 0)
        PoolGive(TermArrayPool(formula->TermsPooled), formula->Terms);
    else
        WatchFree(formula->Terms);
    formula->Terms = nullptr;
    formula->TermsPooled = 0;
    formula->TwoVariableForm = 0;
}

// Refuses the append when the formula is full; the message is written once per formula.
bool RefuseTerm(Formula* formula) {
    if (formula->NTerms < MAX_TERMS) return false;
    if (!formula->TermsRefused)
        fprintf(Base->Err, "Formula %d has more than %d terms, it is rejected\n", formula->Number,
                MAX_TERMS);
    formula->TermsRefused = 1;
    return true;
}

// Slots of a Terms array for n terms and the null: 4 and 6 for the short formulas that most
// models consist of (a linear formula over two variables has five terms), then multiples of 8.
// A pooled array has exactly TermsPooled slots, a heap array at least TermSlots(NTerms).
std::size_t TermSlots(int n) {
    const int needed = n + 1;
    return needed <= 4 ? 4 : needed <= 6 ? 6 : static_cast<std::size_t>((needed + 7) / 8 * 8);
}

// Appends a term; the array grows so that the new term and the null always fit.
void AppendTerm(Formula* formula, Term* term) {
    const std::size_t needed = TermSlots(formula->NTerms + 1);
    if (formula->Terms == nullptr) {
        formula->Terms = static_cast<Term**>(PoolTake(Store->TermArrayPool4));
        formula->TermsPooled = 4;
    } else if (formula->TermsPooled != 0 && needed > formula->TermsPooled) {
        // Out of its pool block: into the next pool, or onto the heap.
        Term** grown = needed <= 6 ? static_cast<Term**>(PoolTake(Store->TermArrayPool6))
                                   : static_cast<Term**>(WatchMalloc(sizeof(Term*) * needed));
        memcpy(grown, formula->Terms, sizeof(Term*) * (formula->NTerms + 1));
        FreeTermArray(formula);
        formula->Terms = grown;
        formula->TermsPooled = needed <= 6 ? 6 : 0;
    } else if (formula->TermsPooled == 0 && needed > TermSlots(formula->NTerms)) {
        formula->Terms = static_cast<Term**>(WatchRealloc(formula->Terms, sizeof(Term*) * needed));
    }
    formula->Terms[formula->NTerms] = term;
    formula->NTerms += 1;
    formula->Terms[formula->NTerms] = nullptr;
    formula->TwoVariableForm = HasTwoVariableForm(formula);
}

// Below the limit numbers are handed out in sequence and never twice, so a solver's formula
// numbers mean the same for the whole of a session that stays below it. At the limit, the
// numbers of deleted formulas are handed out again, searched from where the last search
// stopped. 0 when every number is taken.
int32_t NextFormulaNumber() {
    if ((Store->FormulaNo & 0xFFFF) == FORMULA_NUMBER_MARK) Store->FormulaNo++;
    if (Store->FormulaNo <= Store->FormulaNumberLimit) return Store->FormulaNo++;
    // Every formula in existence holds a number: with as many formulas as numbers, none is free,
    // and the search would only walk the whole index for each refused formula.
    if (Base->Zenkor.NFormulas >= Store->FormulaNumberLimit) return 0;
    for (int32_t tried = 0; tried < Store->FormulaNumberLimit; tried++) {
        if (Store->ReuseCursor < 1 || Store->ReuseCursor > Store->FormulaNumberLimit)
            Store->ReuseCursor = 1;
        const int32_t number = Store->ReuseCursor++;
        if (!IsFormulaNumber(number)) continue;
        if (IndexedFormula(Store->FormulaIndex, number) == nullptr) return number;
    }
    return 0;
}

}  // namespace

Formula* NewSubFormula(FormulaType type, int weight) {
    const int32_t number = NextFormulaNumber();
    if (number == 0) {
        fflush(Base->Out);
        fprintf(Base->Err, "Too many formulas: no formula number left (at most %d)\n",
                Store->FormulaNumberLimit);
        return nullptr;
    }
    Formula* formula = static_cast<Formula*>(PoolTake(Store->FormulaPool));
    memset(static_cast<void*>(formula), 0, sizeof(Formula));
    formula->Terms = nullptr;
    formula->Next = formula->Prev = formula->QueueNext = formula->OrNext = formula->OrRoot = nullptr;
    formula->Type = type;
    formula->Weight = static_cast<uint8_t>(weight);
    formula->Number = number;
    Base->Zenkor.NFormulas += 1;
    IndexFormula(Store->FormulaIndex, formula->Number, formula);
    return formula;
}

Formula* NewFormula(FormulaType type, int weight) {
    Formula* formula = NewSubFormula(type, weight);
    if (formula == nullptr) return nullptr;
    formula->OrRoot = formula;
    formula->Prev = Store->LastConstraint;
    if (Store->LastConstraint == nullptr)
        Store->Constraints = formula;
    else
        Store->LastConstraint->Next = formula;
    Store->LastConstraint = formula;
    return formula;
}

Formula* NewOrFormula(Formula* previous, FormulaType type, int weight) {
    Formula* formula = NewSubFormula(type, weight);
    if (formula == nullptr) return nullptr;
    formula->OrRoot = previous->OrRoot;
    formula->OrNext = previous->OrNext;  // null when `previous` is the last alternative
    previous->OrNext = formula;
    return formula;
}

int AddVarTerm(Formula* formula, const char* name) {
    if (RefuseTerm(formula)) return 1;  // before the lookup: a refused term creates no variable
    return AddVarTermOf(formula, VarName2Variable(name));
}

int AddVarQuarkTerm(Formula* formula, int32_t quark) {
    if (RefuseTerm(formula)) return 1;
    Variable* var = VarQuark2Variable(quark);
    if (var == nullptr) {
        fprintf(Base->Err, "Formula %d refers to the unknown variable %d, it is rejected\n",
                formula->Number, quark);
        formula->TermsRefused = 1;
        return 1;
    }
    return AddVarTermOf(formula, var);
}

int AddVarTermOf(Formula* formula, Variable* var) {
    if (RefuseTerm(formula)) return 1;
    Term* term = NewTerm();
    term->Type = TERM_VAR;
    term->VarRef = var;
    AppendTerm(formula, term);
    AddDependentFormulaToVar(var, formula);
    return 0;
}

int AddConstTerm(Formula* formula, double value) {
    if (RefuseTerm(formula)) return 1;
    Term* term = NewTerm();
    term->Type = TERM_CONST;
    term->ConstValue = value;
    AppendTerm(formula, term);
    return 0;
}

bool FormulaTermsRefused(const Formula* formula) { return formula->TermsRefused != 0; }

Formula* FormulaNo2Formula(int32_t number) { return IndexedFormula(Store->FormulaIndex, number); }

int RenumberFormula(Formula* formula, int32_t number) {
    if (number < 0 || number > MAX_FORMULA_NUMBER) return 1;
    RemoveFormulaFromIndex(formula);
    formula->Number = number;
    // Keep numbers unique: a fresh formula must not be handed the number just taken.
    if (number >= Store->FormulaNo) Store->FormulaNo = number + 1;
    return IndexFormula(Store->FormulaIndex, number, formula) == 1 ? 0 : 2;
}

int32_t GetFormulaNEval(const Formula* formula) { return formula->NEval; }


void OpenFormulaStateLog() {
    Store->FormulaStateLog.clear();
    Store->FormulaStateLogOpen = true;
}

void UndoFormulaStates() {
    for (auto record = Store->FormulaStateLog.rbegin(); record != Store->FormulaStateLog.rend();
         ++record) {
        Formula* formula = record->formula;
        formula->Attachment = record->Attachment;
        formula->IsTrue = record->IsTrue;
        formula->Variant = record->Variant;
        formula->StateLogged = 0;
    }
    Store->FormulaStateLog.clear();
    Store->FormulaStateLogOpen = false;
}


void ListCountedFormula(const Formula* formula) {
    if (Store->CountedFormulas.size() >= static_cast<size_t>(Base->Zenkor.NFormulas) / 2 + 16) {
        Store->AllFormulasCounted =
            true;  // looking most of them up costs more than the walk over all
        WatchVector<int32_t>().swap(Store->CountedFormulas);
        return;
    }
    Store->CountedFormulas.push_back(formula->Number);
}

void ResetFormulaCounts() {
    auto reset = [](Formula* formula) {
        formula->NEval = 0;
        formula->Attachment = 0;
    };
    if (Store->AllFormulasCounted) {
        for (Formula* top = Store->Constraints; top != nullptr; top = top->Next) {
            reset(top);
            for (Formula* f = top->OrNext; f != nullptr; f = f->OrNext) reset(f);
        }
    } else {
        // A number handed out again since belongs to a formula that is reset needlessly, not
        // wrongly: every formula is reset at this point.
        for (int32_t number : Store->CountedFormulas)
            if (Formula* formula = FormulaNo2Formula(number)) reset(formula);
    }
    Store->CountedFormulas.clear();
    Store->AllFormulasCounted = Store->NCountedFormulas > Base->Zenkor.NFormulas / 2;
    Store->NCountedFormulas = 0;
}

void ResetIsTrueFlagAndPush() {
    for (Formula* top = Store->Constraints; top != nullptr; top = top->Next) {
        for (Formula* alternative = top; alternative != nullptr; alternative = alternative->OrNext) {
            Push(alternative, REASON_ALL);
            NoteFormulaState(alternative);
            alternative->IsTrue = 0;
        }
    }
}

namespace {

// A formula is in Constraints when it is the head or has a predecessor there.
bool InConstraints(const Formula* formula) {
    return formula == Store->Constraints || formula->Prev != nullptr;
}

}  // namespace

void UnlinkConstraint(Formula* formula) {
    if (!InConstraints(formula)) return;
    if (formula->Prev != nullptr) formula->Prev->Next = formula->Next;
    else
        Store->Constraints = formula->Next;
    if (formula->Next != nullptr) formula->Next->Prev = formula->Prev;
    else
        Store->LastConstraint = formula->Prev;
    formula->Next = formula->Prev = nullptr;
}

void ReplaceConstraint(Formula* formula, Formula* replacement) {
    if (!InConstraints(formula)) return;
    replacement->Prev = formula->Prev;
    replacement->Next = formula->Next;
    if (formula->Prev != nullptr) formula->Prev->Next = replacement;
    else
        Store->Constraints = replacement;
    if (formula->Next != nullptr) formula->Next->Prev = replacement;
    else
        Store->LastConstraint = replacement;
    formula->Next = formula->Prev = nullptr;
}

int RemoveFormulaFromIndex(Formula* formula) {
    if (IndexedFormula(Store->FormulaIndex, formula->Number) != formula) return 0;
    return UnindexFormula(Store->FormulaIndex, formula->Number);
}

void FreeTerms(Formula* formula) {
    for (int i = 0; i < formula->NTerms; i++) FreeTerm(formula->Terms[i]);
    FreeTermArray(formula);
    formula->NTerms = 0;
}

void DeleteTermPair(Formula* formula, int first) {
    FreeTerm(formula->Terms[first]);
    FreeTerm(formula->Terms[first + 1]);
    memmove(&formula->Terms[first], &formula->Terms[first + 2],
            sizeof(Term*) * (formula->NTerms - first - 2 + 1));
    formula->NTerms -= 2;
    formula->TwoVariableForm = HasTwoVariableForm(formula);
}

void FreeTerm(Term* term) { PoolGive(Store->TermPool, term); }

void FreeFormula(Formula* formula) { PoolGive(Store->FormulaPool, formula); }

void ResetFormulas() {
    for (Formula* top = Store->Constraints; top != nullptr;) {
        Formula* next = top->Next;
        for (Formula* alternative = top; alternative != nullptr;) {
            Formula* following = alternative->OrNext;
            FreeTerms(alternative);
            FreeFormula(alternative);
            alternative = following;
        }
        top = next;
    }
    Store->Constraints = Store->LastConstraint = nullptr;
    FreeNumberIndex(Store->FormulaIndex);
    WatchVector<FormulaStateRecord>().swap(Store->FormulaStateLog);
    Store->FormulaStateLogOpen = false;
    WatchVector<int32_t>().swap(Store->CountedFormulas);
    Store->AllFormulasCounted = false;
    Store->NCountedFormulas = 0;
    PoolRelease(Store->TermPool);
    PoolRelease(Store->TermArrayPool4);
    PoolRelease(Store->TermArrayPool6);
    PoolRelease(Store->FormulaPool);
    Store->FormulaNo = 1;
    Store->ReuseCursor = 1;
    Store->FormulaNumberLimit = MAX_FORMULA_NUMBER;
    Base->Zenkor.NFormulas = 0;
}

}  // namespace zenkor
