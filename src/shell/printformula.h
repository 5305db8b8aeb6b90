// The text output of the solver's state on standard output: the solution after a solve, the
// value listing, the formula listing in input syntax (reading it back rebuilds the formulas),
// the trace form of a formula and the dump of the whole constraint set. The printers only read
// the store; every text of ValueString / VarValueString is printed before the next is made.
#pragma once

#include "store/formula_record.h"
#include "store/variable_record.h"

namespace zenkor {

// Operator texts by formula type code: 0 none, 1 "=", 2 ">=", 3 "<=", 4 "L=", 5 "P=", 6 "R=".
constexpr int NFORMULA_NAMES = 7;
extern const char* const FormulaNames[NFORMULA_NAMES];

// A value rounded to an integer, halves away from zero (-2.5 gives -3); NaN gives 0 and values
// beyond the int range saturate. The solution output and the solve start use the same rounding.
int RoundValue(double x);

// Writes the decimal digits of value, a minus sign first when it is negative, into the bytes
// before end (at most INT_DIGITS of them) and returns where they begin.
constexpr int INT_DIGITS = 11;  // "-2147483648"
char* PutDigitsBefore(int value, char* end);

// A variable is shown in value listings when it is not hidden, or trace or showhidden is on.
bool IsShownVar(const Variable* var);

// The solution: "~name value" for every shown variable that the solve changed by at least half
// a unit, or that "val" gave a value; with trace on, " name [value] (NEval)" for the others;
// then "end". Values are rounded half away from zero. Flushes standard output.
void PrintValues();

// PrintValues at the end of a search whose stored solution is the values at hand and whose log
// holds every variable in list order (VariableLogInListOrder): one walk over the log puts each
// variable back (PutBackKeepingCounted, with BeginPuttingBack and EndVariableLog around it)
// and makes its line, and the changed list is left empty (DropClearedChangedList).
void PrintValuesPuttingBack();

// "name value[bounds]" for every shown variable. Flushes standard output.
void ListValues();

// "hide name" for every hidden variable, then every top-level formula in input syntax.
void ListAllFormulas();

// One top-level formula and its alternatives in input syntax, one line each ("add%d " for the
// root, "add| " for the alternatives; a circle formula is preceded by its "rmode" line).
void ListFormula(const Formula* formula);

// The trace form of a formula (OR mark, number, weight, body with values, NEval) and of the
// alternatives after it in its chain.
void PrintFormula(const Formula* formula);

// Every formula in trace form, the evaluation total and the variable table with dependencies.
void PrintConstraintSet();

}  // namespace zenkor
