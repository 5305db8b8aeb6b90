// The shell's line state and the reader: the meaning of the argument tokens of a command line
// (formula terms and operators, values, settings, variable names, deletions) and the completion
// of a formula at the line end. The scanner recognises the tokens and calls in here; the reader
// never reads input itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/explain.h"
#include "store/formula.h"
#include "store/formula_record.h"
#include "store/variable_record.h"

namespace zenkor {

// What the argument tokens of the current line mean; set by the command keyword.
enum ArgMode : int32_t {
    ARG_NONE = 0,
    ARG_FORMULA = 1,
    ARG_SET = 4,
    ARG_ALLOWCYCLES = 5,
    ARG_TRACE = 6,
    ARG_EPSILON = 7,
    ARG_TIMEOUT = 8,
    ARG_PRINTTIMES = 9,
    ARG_SHOWHIDDEN = 10,
    ARG_VERBOSE = 11,
    ARG_NEW = 12,
    ARG_VAL = 13,
    ARG_HIDE = 14,
    ARG_UNHIDE = 15,
    ARG_WEIGHT = 16,
    ARG_DEL = 17,
    ARG_SIMULTANEOUS = 18,
    ARG_SEARCHTIME = 19,
    ARG_DECIMALS = 20,
};

// The state a command line works on; it lives across lines (see the field comments).
struct ShellState {
    int32_t Mode = ARG_NONE;                 // meaning of the argument tokens of this line
    zenkor::Formula* Formula = nullptr;      // the formula being read on this line
    zenkor::Formula* LastFormula = nullptr;  // the last accepted formula ("add|" extends it)
    uint32_t RMode = 0;                      // rmode bits since the last circle formula
    int32_t Result = 0;                      // result of the last "new", "val" or "del"
    int32_t DoPresolve = 1;                  // the next "new" must pre-solve first
    int32_t DoResetBounds = 0;               // the next "new" must open all bounds first
    Variable** NewVars = nullptr;            // the variables named by the last "new"
    int32_t MaxNewVars = 8;
    int32_t NewVarsNo = 0;
    int32_t ForVarNo = 0;                    // index in NewVars of the next "val" value
    Variable* Var = nullptr;                 // the variable the next "set" value goes to
    Variable* LineVarMark = nullptr;         // the last variable before this formula line began
    int32_t sign = 1;                        // sign of the next number token
    int32_t lineno = 1;                      // line ends seen so far plus 1, over all sources
    // Where things were written on the current line, kept in the interactive dialect only,
    // for the reasons that follow a refused formula or a line in error (shell/explain.h).
    int32_t TokenColumn = 0;                 // column of the argument token being read
    int32_t OperatorColumn = 0;              // column of the formula's last operator
    TermOrigin TermOrigins[MAX_TERMS] = {};  // where each term of Formula was written
    LineReason Error;                        // why the current line is in error
};


// The argument tokens. Each returns 0 when the token was taken, and 1 when it does not fit the
// current mode: the scanner then gives the token back and skips the line as a line in error.
void WriteReply(int code);                   // "$ <code>" and the line end
double NumberValue(const char* text);       // a number token's value, as strtod reads its prefix
int ReadNumber(const char* text);           // a number token (digits and dots)
int ReadName(const char* text);             // a name token
int ReadOperator(const char* text);         // "=", "=:", ">=", ">", "<=", "<", "L=", "P=", "R=", "=Max", "fix:"
void ReadSign(int sign);                    // "+" or "-": the sign of the next number

// Command keywords whose action is the reader's.
void CommandAdd(int weight, int alternative);  // "add", "add<weight>", "add|" (alternative = 1)
void CommandNew();                             // "new": opens bounds and pre-solves if needed
void AnnounceVariable(Variable* var);          // a name of "new": the next "val" value is its
int GiveNewValue(const char* text, double value);  // a value of "val"; 1 refused (line in error)

// Line end with a formula being read: check it, reply or trace it, queue it; Formula = null.
// A formula the checker rejects or drops takes with it only the variables its line created.
// In the interactive dialect a refused formula's message is followed by its reason; `line`
// (the formula's line, `length` bytes; may be null) lets the reason show the line mended.
void CompleteFormula(const char* line = nullptr, std::size_t length = 0);
// A line in error while a formula is being read: the formula is deleted, with only the
// variables its line created; Formula = null.
void AbandonFormula();

// True while the current line is a formula line ("add" keyword read, line end not yet seen),
// also when the store refused to create its formula (numbers exhausted): the line end must
// then call CompleteFormula, which replies -1 for the refused formula.
bool FormulaLinePending();

// The settings keyword whose value the Mode reads ("epsilon" for ARG_EPSILON); null for a
// Mode that is not a setting's.
const char* SettingName(int32_t mode);

// Deletion hooks: the shell holds pointers across lines (the "set" variable, the variables
// announced by "new", the last accepted formula). Whoever releases a variable or a formula
// calls these first, so that the shell never touches a released record.
void ForgetVariable(const Variable* var);
void ForgetFormula(const zenkor::Formula* formula);

}  // namespace zenkor
