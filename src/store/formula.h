// Formulas: creation, numbering and the list `Constraints` of top-level formulas in creation
// order; OR alternatives are reached through OrNext only. Every formula is in the number index
// `FormulaIndex` under its Number. Formula numbers run from 1 to MAX_FORMULA_NUMBER; they are
// handed out in sequence, and only once the sequence has reached the limit are the numbers of
// deleted formulas handed out again. Snapshots carry a number in a 16-bit field and its high
// byte in the record's padding, so numbers take 24 bits; a number whose low 16 bits read 65000
// is never handed out, since that is the end mark of the formula states in the 16-bit field.
#pragma once

#include <cstdint>

#include "store/formula_record.h"
#include "store/numberindex.h"
#include "store/session.h"

namespace zenkor {

constexpr int32_t FORMULA_NUMBER_MARK = 65000;    // low 16 bits no formula number has
constexpr bool IsFormulaNumber(int32_t n) {
    return n >= 1 && n <= MAX_FORMULA_NUMBER && (n & 0xFFFF) != FORMULA_NUMBER_MARK;
}
constexpr int MAX_TERMS = 255;                 // terms a formula can hold


// Frees every formula with its terms and alternatives and the number index; numbering starts
// at 1 again. The variables are left to ResetVariables (their dependent lists still name the
// freed formulas until then).
void ResetFormulas();

// A formula in no list, numbered and entered in the index; Zenkor.NFormulas += 1. Returns
// null, writing a message to standard error, when the numbers are exhausted.
Formula* NewSubFormula(FormulaType type, int weight);

// NewSubFormula with OrRoot = itself, appended to Constraints. Null when refused.
Formula* NewFormula(FormulaType type, int weight);

// A further alternative behind `previous` (same OrRoot); not put into Constraints. Null when
// refused.
Formula* NewOrFormula(Formula* previous, FormulaType type, int weight);

// True for every member of a chain of two or more alternatives.
inline bool IsOrConstraint(const Formula* formula) {
    return formula->OrNext != nullptr || formula->OrRoot != formula;
}

// Term appends: 0 appended, 1 refused because the formula already holds MAX_TERMS terms; a
// refusal writes one message to standard error and sets the formula's TermsRefused, after
// which the formula must be rejected (see FormulaTermsRefused).
int AddVarTerm(Formula* formula, const char* name);     // the variable is created if needed
int AddVarQuarkTerm(Formula* formula, int32_t quark);   // 1 also for an unknown quark
int AddVarTermOf(Formula* formula, Variable* var);
int AddConstTerm(Formula* formula, double value);

// True when a term append to the formula was refused; the reader rejects such a formula.
bool FormulaTermsRefused(const Formula* formula);

// The formula with that number, or null.
Formula* FormulaNo2Formula(int32_t number);

// Moves the formula's index entry to the new number. 0 done; 1 the number is out of range
// (nothing changes); 2 the number is taken (the formula is left out of the index).
int RenumberFormula(Formula* formula, int32_t number);

int32_t GetFormulaNEval(const Formula* formula);

// The state log of a search. A search must leave every formula's state (Attachment, IsTrue,
// Variant) as it found it. Instead of copying the states of all formulas at its start and
// writing them all back at its end, the search opens the log, every change of a state during
// the search first calls NoteFormulaState, which keeps the state the formula had when the log
// was opened (once per formula), and at the end UndoFormulaStates writes back just those. So
// the cost follows the formulas the search touched, and the states come out the same.
void OpenFormulaStateLog();
inline void KeepFormulaState(Formula* formula) {
    formula->StateLogged = 1;
    Store->FormulaStateLog.push_back(
        {formula, formula->Attachment, formula->IsTrue, formula->Variant});
}
// Before any change of the formula's Attachment, IsTrue or Variant.
inline void NoteFormulaState(Formula* formula) {
    if (Store->FormulaStateLogOpen && !formula->StateLogged) KeepFormulaState(formula);
}
// Writes back every kept state, newest first, and closes the log.
void UndoFormulaStates();

// The formulas whose count (NEval) or dispatch mark (Attachment) may be nonzero while no search
// runs, noted by number when either becomes nonzero (a formula deleted since is passed over).
// A search starts with both 0 for every formula; only the noted ones need the reset.
void ListCountedFormula(const Formula* formula);
inline void NoteCountedFormula(const Formula* formula) {
    Store->NCountedFormulas++;
    if (!Store->AllFormulasCounted) ListCountedFormula(formula);
}
// NEval = 0 and Attachment = 0 for every noted formula, or for every formula when most are
// noted; the notes are cleared. When most were noted, the next notes go straight to the walk
// over all: a drag that moves the whole model is followed by more of them.
void ResetFormulaCounts();

// Every top-level formula and each of its alternatives: Push with REASON_ALL, then IsTrue = 0.
void ResetIsTrueFlagAndPush();

// Primitives for formula deletion.
// Takes the top-level formula out of Constraints in constant time (LastConstraint kept right,
// Next = Prev = null); nothing for a formula that is not in the list.
void UnlinkConstraint(Formula* formula);
// `replacement` (not in the list) takes the place of the top-level `formula` in Constraints.
void ReplaceConstraint(Formula* formula, Formula* replacement);
// Removes the formula's entry from FormulaIndex if the entry is this formula; 1 removed, 0 not.
int RemoveFormulaFromIndex(Formula* formula);
// Releases every term and the Terms array; NTerms = 0, Terms = null. Dependents untouched.
void FreeTerms(Formula* formula);
// Takes out the pair of terms at `first` and `first` + 1; later terms move up by two.
void DeleteTermPair(Formula* formula, int first);

// Gives one term back (a term taken out of a formula's array); a null term is ignored.
void FreeTerm(Term* term);
// Releases the record itself (after the steps above).
void FreeFormula(Formula* formula);

}  // namespace zenkor
