// The reader: what the argument tokens of a command line do in the shell's current Mode, and
// the completion of a formula at its line end. A formula is built in place while its line is
// read (terms appended as they come, the operator fixing the type) and is checked, answered
// and queued only at the line end. The shell keeps pointers across lines (the "set" variable,
// the "new" variables, the last accepted formula); the deletion code clears them through
// ForgetVariable / ForgetFormula, so the reader never touches a released record.
#include "shell/reader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/diagnostics.h"
#include "base/mallocwatch.h"
#include "base/session.h"
#include "base/settings.h"
#include "messages/fork.h"
#include "shell/checkformula.h"
#include "shell/delete.h"
#include "shell/main.h"
#include "shell/printformula.h"
#include "shell/session.h"
#include "store/formula.h"
#include "store/queue.h"
#include "store/session.h"
#include "store/term.h"
#include "store/variable.h"

namespace zenkor {

namespace {

constexpr int INITIAL_NEW_VARS = 8;
constexpr size_t POINT_NAME_BUFFER = 128;  // room for most point names without the heap

struct SettingKeyword {
    const char* Name;
    int32_t Mode;
};

constexpr SettingKeyword SETTING_KEYWORDS[] = {
    {"allowcycles", ARG_ALLOWCYCLES}, {"trace", ARG_TRACE},
    {"epsilon", ARG_EPSILON},         {"timeout", ARG_TIMEOUT},
    {"printtimes", ARG_PRINTTIMES},   {"showhidden", ARG_SHOWHIDDEN},
    {"verbose", ARG_VERBOSE},         {"simultaneous", ARG_SIMULTANEOUS},
    {"searchtime", ARG_SEARCHTIME},   {"decimals", ARG_DECIMALS},
};

bool Interactive() { return Shell->ShowPrompt != 0; }

// The terms from position `first` on came from the token being read; kept for the reason a
// refused formula gets in the interactive dialect.
void NoteTermOrigins(int first, bool point) {
    if (!Interactive() || Shell->Formula == nullptr) return;
    for (int i = first; i < Shell->Formula->NTerms; i++)
        Shell->TermOrigins[i] = TermOrigin{Shell->TokenColumn, point ? 1 : 0};
}

// A value beyond the range of values, where infinity begins (INFINITE_BOUND, with the slack of
// the bound tests): standard error says so and what becomes of it, since the value itself
// would be clamped, refused or taken without a word.
bool BeyondRange(double value) { return std::fabs(value) > INFINITE_BOUND + BOUND_EPS; }

void WarnBeyondRange(double value, const char* outcome) {
    dbprintf(Base->Err, "Warning: %.15g lies beyond the range of values, %.15g to %.15g; %s\n",
             value, -INFINITE_BOUND, INFINITE_BOUND, outcome);
}

// |v| truncated towards zero, saturated at the largest int: settings and formula numbers.
int32_t TruncatedMagnitude(double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(magnitude);
}

void EnsureNewVars() {
    if (Shell->NewVars != nullptr) return;
    if (Shell->MaxNewVars < 1) Shell->MaxNewVars = INITIAL_NEW_VARS;
    Shell->NewVars = static_cast<Variable**>(WatchMalloc(sizeof(Variable*) * Shell->MaxNewVars));
    Shell->NewVarsNo = 0;
}

void AppendNewVar(Variable* var) {
    EnsureNewVars();
    if (Shell->NewVarsNo == Shell->MaxNewVars) {
        Shell->MaxNewVars *= 2;
        Shell->NewVars = static_cast<Variable**>(
            WatchRealloc(Shell->NewVars, sizeof(Variable*) * Shell->MaxNewVars));
    }
    Shell->NewVars[Shell->NewVarsNo++] = var;
}

// A value that has no variable to go to ("set" before any variable, a "val" value beyond the
// announced ones or for an announced variable that has been deleted) is refused: the caller
// returns 1, so the line becomes a line in error.
int RefuseValue(const char* text) {
    dbprintf(Base->Err, "ERROR: No variable to receive the value %s.\n", text);
    return 1;
}

// A term of the formula being read; once the store refused a term the rest are skipped, as
// the formula is rejected at the line end anyway (the store reported the refusal once).
bool TakesTerms() { return Shell->Formula != nullptr && !FormulaTermsRefused(Shell->Formula); }

// A name without a dot is a point: the variables name.x and name.y, whatever the length.
void AddPointTerms(const char* name) {
    const size_t length = strlen(name);
    char fixed[POINT_NAME_BUFFER];
    char* buffer = fixed;
    if (length + 3 > sizeof(fixed)) buffer = static_cast<char*>(WatchMalloc(length + 3));
    memcpy(buffer, name, length);
    buffer[length] = '.';
    buffer[length + 1] = 'x';
    buffer[length + 2] = '\0';
    const int first = Shell->Formula->NTerms;
    AddVarTerm(Shell->Formula, buffer);
    if (TakesTerms()) {
        buffer[length + 1] = 'y';
        AddVarTerm(Shell->Formula, buffer);
    }
    NoteTermOrigins(first, true);
    if (buffer != fixed) WatchFree(buffer);
}

// "=" and "=:": a product when the first two terms are variables, else a linear equation,
// stored with the coefficient first when it was written after its variable.
void ReadEquals(Formula* formula, bool plain) {
    if (formula->NTerms <= 1) {
        formula->Type = FT_EQ;
        return;
    }
    Term** terms = formula->Terms;
    if (GetTermType(terms[0]) == TERM_VAR && GetTermType(terms[1]) == TERM_VAR) {
        formula->Type = FT_PRODUCT;
        if (plain)
            formula->ModeBits |= 1u << 31;
        else
            formula->ModeBits &= ~(1u << 31);
        return;
    }
    formula->Type = FT_EQ;
    if (GetTermType(terms[0]) == TERM_VAR && GetTermType(terms[1]) == TERM_CONST) {
        Term* first = terms[0];
        terms[0] = terms[1];
        terms[1] = first;
        const TermOrigin origin = Shell->TermOrigins[0];
        Shell->TermOrigins[0] = Shell->TermOrigins[1];
        Shell->TermOrigins[1] = origin;
    }
}

void ReadSetting(double value) {
    const double magnitude = std::fabs(value);
    switch (Shell->Mode) {
        case ARG_ALLOWCYCLES:
            Base->Zenkor.AllowCycles = magnitude > 1e-6 ? 1 : 0;
            if (Interactive())
                std::fprintf(Base->Out, "Allow cycles is %s\n",
                             Base->Zenkor.AllowCycles ? "on" : "off");
            break;
        case ARG_TRACE:
            Base->Zenkor.Verbose = TruncatedMagnitude(value);
            if (Interactive()) std::fprintf(Base->Out, "Trace level: %d\n", Base->Zenkor.Verbose);
            break;
        case ARG_EPSILON:
            Base->Zenkor.Epsilon = magnitude;
            Base->Zenkor.Epsilon2 = value * value;
            if (Interactive()) std::fprintf(Base->Out, "epsilon is %f\n", magnitude);
            break;
        case ARG_TIMEOUT:
            Base->Zenkor.Timeout = TruncatedMagnitude(value);
            if (Interactive())
                std::fprintf(Base->Out, "Timeout is %d seconds\n", Base->Zenkor.Timeout);
            break;
        case ARG_PRINTTIMES:
            Base->Zenkor.PrintTimes = TruncatedMagnitude(value);
            if (Interactive())
                std::fprintf(Base->Out, "PrintTimes is %d\n", Base->Zenkor.PrintTimes);
            break;
        case ARG_SHOWHIDDEN:
            Base->Zenkor.ShowHidden = TruncatedMagnitude(value);
            if (Interactive())
                std::fprintf(Base->Out, "ShowHidden is %s\n",
                             Base->Zenkor.ShowHidden ? "on" : "off");
            break;
        case ARG_VERBOSE:
            Base->Zenkor.Verbose = TruncatedMagnitude(value);
            if (Interactive())
                std::fprintf(Base->Out, "Verbose is %s\n", Base->Zenkor.Verbose ? "on" : "off");
            break;
        case ARG_SIMULTANEOUS:
            Base->Zenkor.Simultaneous = magnitude > 1e-6 ? 1 : 0;
            if (Interactive())
                std::fprintf(Base->Out, "Simultaneous solving is %s\n",
                             Base->Zenkor.Simultaneous ? "on" : "off");
            break;
        case ARG_SEARCHTIME:
            // Beyond a day is no budget a solve could run into: it reads as none.
            Base->Zenkor.SearchTime = magnitude < 86400.0 ? magnitude : 0.0;
            if (Interactive())
                std::fprintf(Base->Out, "Search time is %g seconds\n", Base->Zenkor.SearchTime);
            break;
        case ARG_DECIMALS:
            Base->Zenkor.Decimals =
                TruncatedMagnitude(value) < MAX_DECIMALS ? TruncatedMagnitude(value) : MAX_DECIMALS;
            if (Interactive()) std::fprintf(Base->Out, "Decimals: %d\n", Base->Zenkor.Decimals);
            break;
        default:
            break;
    }
}

int ReadNewValue(const char* text, double value) {
    if (Shell->ForVarNo >= Shell->NewVarsNo || Shell->NewVars == nullptr ||
        Shell->NewVars[Shell->ForVarNo] == nullptr)
        return RefuseValue(text);
    Variable* var = Shell->NewVars[Shell->ForVarNo];
    if (Base->Zenkor.Verbose) std::fprintf(Base->Out, "new value: %s := %f\n", VarName(var), value);
    double target = value;
    IsValidValue(var, value, &target);  // a value beyond a bound goes to that bound
    if (BeyondRange(value)) {
        char outcome[64];
        std::snprintf(outcome, sizeof outcome, "it is clamped to %.15g", target);
        WarnBeyondRange(value, outcome);
    }
    SetValue(var, target);
    SetVarIsNewVal(var, 1);
    Shell->ForVarNo += 1;
    if (Shell->ForVarNo == Shell->NewVarsNo) Shell->Result = Solver.Solve() ? 0 : -1;
    return 0;
}

void DeleteFormulaByNumber(double value) {
    Formula* formula = nullptr;
    if (value > -1.0 && value < 2147483648.0)  // truncated towards zero; far outside: none
        formula = FormulaNo2Formula(static_cast<int32_t>(value));
    if (formula == nullptr) {
        if (Interactive())
            dbprintf(Base->Err, "No such formula\n");
        else
            Shell->Result = -1;
        return;
    }
    DeleteFormula(formula);  // clears Shell->LastFormula through ForgetFormula
    Shell->Result = 0;
}

void DeleteVariableByName(const char* name) {
    Variable* var = VarName2Variable(name);
    if (var->NDependents != 0) {
        if (Interactive())
            dbprintf(Base->Err, "Variable still used in formula(s)\n");
        else
            Shell->Result = -1;
        return;
    }
    if (!var->Private) ForgetVariable(var);
    DeleteVariable(var);
    Shell->Result = 0;
}

// A formula line whose formula is not taken (a line in error, a formula rejected or dropped by
// the checker) leaves the model as it was: the variables that existed before the line stay,
// used by a formula or not, with their values, and those the line itself created (the ones
// after Shell->LineVarMark, as new variables join the end of the list) go again when nothing
// uses them. With -p they stay, like every variable a deleted formula leaves behind.
void DropLineVariables() {
    if (Base->Zenkor.Persistent) return;
    Variable* var = Shell->LineVarMark != nullptr ? Shell->LineVarMark->Next : Store->Variables;
    while (var != nullptr) {
        Variable* next = var->Next;
        if (var->NDependents == 0 && !var->Private) {
            ForgetVariable(var);
            DeleteVariable(var);
        }
        var = next;
    }
}

}  // namespace

void AnnounceVariable(Variable* var) { AppendNewVar(var); }

int GiveNewValue(const char* text, double value) { return ReadNewValue(text, value); }

// The value of a number token: its longest prefix that reads as a decimal number. Tokens are
// runs of digits and dots, so "1.2.3" reads as 1.2 and a token without a leading number
// ("." or "..") as 0.
//
// Most tokens are short integers or decimals: with at most 15 digits the digits are exact as
// a double, and so is the power of ten they are divided by, so their quotient, being correctly
// rounded, is exactly what strtod gives. Anything else goes to strtod.
double NumberValue(const char* text) {
    double digits = 0.0;
    int n_digits = 0, n_fraction = 0;
    bool dot = false;
    const char* p = text;
    for (; *p != '\0'; p++) {
        if (*p >= '0' && *p <= '9') {
            digits = digits * 10.0 + (*p - '0');
            n_digits++;
            n_fraction += dot;
        } else if (*p == '.' && !dot) {
            dot = true;
        } else {
            break;
        }
    }
    if (*p == '\0' && n_digits > 0 && n_digits <= 15) {
        static constexpr double POWERS_OF_TEN[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        return n_fraction == 0 ? digits : digits / POWERS_OF_TEN[n_fraction];
    }
    char* end = nullptr;
    const double value = strtod(text, &end);
    return end == text ? 0.0 : value;
}

void WriteReply(int code) {
    if (Shell->KeepReply && Shell->YY_Standard_Buffer == nullptr) {
        Shell->Reply = code;
        return;
    }
    char text[INT_DIGITS + 3];
    char* const end = text + sizeof text;
    char* p = PutDigitsBefore(code, end - 1);
    end[-1] = '\n';
    *--p = ' ';
    *--p = '$';
    fwrite(p, 1, static_cast<size_t>(end - p), Base->Out);
}

int ReadNumber(const char* text) {
    // Adding 0.0 turns the -0 of a sign before a zero into 0, so that no "-0" is listed.
    const double value = Shell->sign * NumberValue(text) + 0.0;
    // A number beyond the range of a double would read as infinity and poison every value and
    // bound it reaches: the line is in error instead, and nothing of it is applied.
    if (!std::isfinite(value)) {
        dbprintf(Base->Err, "ERROR: Number out of range: %.16s... (%zu digits).\n", text,
                 strlen(text));
        return 1;
    }
    switch (Shell->Mode) {
        case ARG_FORMULA:
            if (TakesTerms()) {
                if (BeyondRange(value)) WarnBeyondRange(value, "the formula takes it as it is");
                AddConstTerm(Shell->Formula, value);
                NoteTermOrigins(Shell->Formula->NTerms - 1, false);
            }
            break;
        case ARG_SET:
            if (Shell->Var == nullptr) return RefuseValue(text);
            if (Base->Zenkor.Verbose || Interactive())
                std::fprintf(Base->Out, "set value: %s := %f\n", VarName(Shell->Var), value);
            // A refusal within the range is flagged by the store and not reported here.
            if (SetValue(Shell->Var, value) != 0 && BeyondRange(value))
                WarnBeyondRange(value, "it is refused");
            break;
        case ARG_ALLOWCYCLES:
        case ARG_TRACE:
        case ARG_EPSILON:
        case ARG_TIMEOUT:
        case ARG_PRINTTIMES:
        case ARG_SHOWHIDDEN:
        case ARG_VERBOSE:
        case ARG_SIMULTANEOUS:
        case ARG_SEARCHTIME:
        case ARG_DECIMALS:
            ReadSetting(value);
            break;
        case ARG_VAL:
            if (ReadNewValue(text, value) != 0) return 1;
            break;
        case ARG_DEL:
            DeleteFormulaByNumber(value);
            break;
        default:  // "weight", "new", "hide", "unhide", listings: no number expected
            return 1;
    }
    Shell->sign = 1;
    return 0;
}

int ReadName(const char* text) {
    switch (Shell->Mode) {
        case ARG_FORMULA:
            if (!TakesTerms()) return 0;
            if (strchr(text, '.') != nullptr) {
                AddVarTerm(Shell->Formula, text);
                NoteTermOrigins(Shell->Formula->NTerms - 1, false);
            } else {
                AddPointTerms(text);
            }
            return 0;
        case ARG_SET:
        case ARG_WEIGHT:
            for (const SettingKeyword& keyword : SETTING_KEYWORDS) {
                if (strcmp(text, keyword.Name) == 0) {
                    Shell->Mode = keyword.Mode;
                    Shell->Var = nullptr;
                    return 0;
                }
            }
            Shell->Var = VarName2Variable(text);
            return 0;
        case ARG_NEW:
            AppendNewVar(VarName2Variable(text));
            return 0;
        case ARG_HIDE: {
            Variable* var = VarName2Variable(text);
            var->Hidden = 1;
            if (Interactive()) std::fprintf(Base->Out, "%s hidden\n", VarName(var));
            return 0;
        }
        case ARG_UNHIDE: {
            Variable* var = VarName2Variable(text);
            var->Hidden = 0;
            if (Interactive()) std::fprintf(Base->Out, "%s unhidden\n", VarName(var));
            return 0;
        }
        case ARG_DEL:
            DeleteVariableByName(text);
            return 0;
        default:  // "val", a settings keyword's value, listings: no name expected
            return 1;
    }
}

int ReadOperator(const char* text) {
    Formula* formula = Shell->Formula;
    if (formula == nullptr) {
        // A formula line whose formula the store refused swallows its tokens.
        return Shell->Mode == ARG_FORMULA ? 0 : 1;
    }
    Shell->OperatorColumn = Shell->TokenColumn;
    if (strcmp(text, "=") == 0 || strcmp(text, "=:") == 0) {
        ReadEquals(formula, text[1] == '\0');
    } else if (strcmp(text, ">=") == 0) {
        formula->Type = FT_GE;
    } else if (strcmp(text, ">") == 0) {
        dbprintf(Base->Err, "Zenkor: Please use '>=' instead of '>'\n");
        formula->Type = FT_GE;
    } else if (strcmp(text, "<=") == 0) {
        formula->Type = FT_LE;
    } else if (strcmp(text, "<") == 0) {
        dbprintf(Base->Err, "Zenkor: Please use '<=' instead of '<'\n");
        formula->Type = FT_LE;
    } else if (strcmp(text, "L=") == 0) {
        formula->Type = FT_L_EQ;
    } else if (strcmp(text, "P=") == 0) {
        formula->Type = FT_P_EQ;
    } else if (strcmp(text, "R=") == 0) {
        formula->Type = FT_R_EQ;
    } else if (strcmp(text, "=Max") == 0) {
        formula->Type = FT_MAX;
    } else if (strcmp(text, "fix:") == 0) {
        formula->Type = FT_FIX;
    } else {
        return 1;
    }
    return 0;
}

void ReadSign(int sign) { Shell->sign = sign < 0 ? -1 : 1; }

void CommandAdd(int weight, int alternative) {
    if (Shell->Formula != nullptr) AbandonFormula();  // never left over by a finished line
    Shell->LineVarMark = GetLastVariable();
    if (alternative && Shell->LastFormula != nullptr) {
        Formula* previous = Shell->LastFormula;
        while (previous->OrNext != nullptr) previous = previous->OrNext;  // it is the tail
        Shell->Formula = NewOrFormula(previous, FT_UNSPECIFIED, 1);
    } else {
        if (alternative) weight = 0;
        if (weight > MAX_WEIGHT) {
            dbprintf(Base->Err, "ERROR: Max. formula weight: %d. (reduced).\n", MAX_WEIGHT);
            weight = MAX_WEIGHT;
        }
        if (weight < 0) weight = 0;
        Shell->Formula = NewFormula(FT_UNSPECIFIED, weight);
    }
    Shell->Mode = ARG_FORMULA;
    Shell->DoPresolve = 1;
    Shell->OperatorColumn = 0;
}

void CommandNew() {
    EnsureNewVars();
    if (Shell->DoResetBounds) {
        ResetVariableBounds();
        ResetIsTrueFlagAndPush();
        Shell->DoResetBounds = 0;
    }
    if (Shell->DoPresolve) {
        Shell->Result = Solver.PreSolve() ? 0 : -1;
        Shell->DoPresolve = 0;
    } else {
        Shell->Result = 0;
    }
    Shell->Mode = ARG_NEW;
    Shell->NewVarsNo = 0;
}

bool FormulaLinePending() { return Shell->Formula != nullptr || Shell->Mode == ARG_FORMULA; }

void CompleteFormula(const char* line, size_t length) {
    Formula* formula = Shell->Formula;
    Shell->Formula = nullptr;
    Shell->Mode = ARG_NONE;
    if (formula == nullptr) {  // the store refused the formula and has said why
        if (!Interactive()) WriteReply(-1);
        return;
    }
    // The reason a refused formula gets on a terminal is worked out before the check, which
    // deletes what it refuses.
    LineReason reason;
    const int type = formula->Type;
    const bool terms_refused = FormulaTermsRefused(formula);
    if (Interactive())
        ExplainFormulaShape(formula, Shell->TermOrigins, Shell->OperatorColumn, line, length,
                            &reason);
    // The checker deletes a formula it does not take; which variables go with it is left to
    // DropLineVariables.
    const int32_t persistent = Base->Zenkor.Persistent;
    Base->Zenkor.Persistent = 1;
    const int checked = CheckFormula(formula);
    Base->Zenkor.Persistent = persistent;
    if (checked != CHECK_ACCEPTED) {
        if (Interactive() && !terms_refused) {
            if (reason.Text[0] == '\0')
                ExplainReduction(type, checked, Shell->OperatorColumn, &reason);
            WriteReason(Base->Err, reason);
        }
        DropLineVariables();
        if (!Interactive()) WriteReply(checked == CHECK_REDUNDANT ? -2 : -1);
        return;
    }
    if (Interactive())
        PrintFormula(formula);
    else
        WriteReply(formula->Number);
    Shell->LastFormula = formula;
    if (formula->Type == FT_R_EQ) {
        if ((Shell->RMode & RMODE_ALL) == 0) Shell->RMode |= RMODE_POINTS | RMODE_RADIUS;
        formula->ModeBits = Shell->RMode;
        Shell->RMode &= ~RMODE_ALL;
    }
    Push(formula, REASON_ALL);
    BroadcastFormula(formula);
}

void AbandonFormula() {
    Formula* formula = Shell->Formula;
    Shell->Formula = nullptr;
    if (formula == nullptr) return;
    const int32_t persistent = Base->Zenkor.Persistent;
    Base->Zenkor.Persistent = 1;  // the variables are DropLineVariables' business
    DeleteFormula(formula);
    Base->Zenkor.Persistent = persistent;
    DropLineVariables();
}

const char* SettingName(int32_t mode) {
    for (const SettingKeyword& keyword : SETTING_KEYWORDS)
        if (keyword.Mode == mode) return keyword.Name;
    return nullptr;
}

void ForgetVariable(const Variable* var) {
    if (Shell->Var == var) Shell->Var = nullptr;
    if (Shell->LineVarMark == var) Shell->LineVarMark = var->Prev;
    for (int32_t i = 0; i < Shell->NewVarsNo; i++)
        if (Shell->NewVars[i] == var) Shell->NewVars[i] = nullptr;
}

void ForgetFormula(const Formula* formula) {
    if (Shell->LastFormula == formula) Shell->LastFormula = nullptr;
    if (Shell->Formula == formula) Shell->Formula = nullptr;
}

}  // namespace zenkor
