// Listing and printing: the solution after a solve, the value listing, the formula listing in
// input syntax, the trace form of a formula and the constraint-set dump. The printers only
// read the store. ValueString and VarValueString share module buffers that the next call
// overwrites, so each text is printed by its own formatted write before the next is made.
// A term is always printed by its own kind (name for a variable, value for a constant), so a
// formula whose shape is unexpected prints oddly but never reads a constant as a variable.
#include "shell/printformula.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/exit.h"
#include "base/session.h"
#include "base/settings.h"
#include "shell/reader.h"
#include "shell/session.h"
#include "store/formula.h"
#include "store/session.h"
#include "store/term.h"
#include "store/variable.h"

namespace zenkor {

const char* const FormulaNames[NFORMULA_NAMES] = {"", "=", ">=", "<=", "L=", "P=", "R="};

int RoundValue(double x) { return RoundWholeUnits(x); }

namespace {

// "00", "01", .. "99": the digits are put two at a time.
constexpr struct DigitPairs {
    char text[200];
    constexpr DigitPairs() : text() {
        for (int i = 0; i < 100; i++) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
} DIGIT_PAIRS;

}  // namespace

char* PutDigitsBefore(int value, char* end) {
    char* p = end;
    // A negative value goes through its unsigned magnitude, which also holds INT_MIN.
    unsigned magnitude = static_cast<unsigned>(value);
    if (value < 0) magnitude = 0u - magnitude;
    while (magnitude >= 100) {
        p -= 2;
        memcpy(p, DIGIT_PAIRS.text + 2 * (magnitude % 100), 2);
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        p -= 2;
        memcpy(p, DIGIT_PAIRS.text + 2 * magnitude, 2);
    } else {
        *--p = static_cast<char>('0' + magnitude);
    }
    if (value < 0) *--p = '-';
    return p;
}

bool IsShownVar(const Variable* var) {
    return var->Hidden == 0 || Base->Zenkor.Verbose != 0 || Base->Zenkor.ShowHidden != 0;
}

namespace {

// The solution lines are many and short: they are formatted by hand into the session's block and
// reach standard output in a few large writes instead of a formatted write per line.
class SolutionText {
public:
    void Put(const char* text, size_t n) {
        if (length_ + n > SOLUTION_BLOCK_SIZE) {
            Flush();
            if (n > SOLUTION_BLOCK_SIZE) {  // a name longer than the block goes out by itself
                fwrite(text, 1, n, Base->Out);
                return;
            }
        }
        memcpy(block_ + length_, text, n);
        length_ += n;
    }
    void Put(const char* text) { Put(text, strlen(text)); }
    void Put(int value) {
        char digits[INT_DIGITS];
        char* const end = digits + sizeof(digits);
        const char* p = PutDigitsBefore(value, end);
        Put(p, static_cast<size_t>(end - p));
    }
    // "~name value\n", the line of a changed variable in whole units: straight into the block
    // while it has room for the whole line, else piece by piece as Put goes.
    void PutChangeLine(const char* name, int value) {
        // '~', ' ', the digits, '\n', and the 16 bytes the digits are copied with.
        constexpr size_t MARGIN = 3 + INT_DIGITS + 16;
        const size_t n = strlen(name);
        if (length_ + n + MARGIN <= SOLUTION_BLOCK_SIZE) {
            char* p = block_ + length_;
            *p++ = '~';
            // Names are short: up to 16 bytes go as two words that may overlap.
            if (n >= 8 && n <= 16) {
                uint64_t head, tail;
                memcpy(&head, name, 8);
                memcpy(&tail, name + n - 8, 8);
                memcpy(p, &head, 8);
                memcpy(p + n - 8, &tail, 8);
            } else {
                memcpy(p, name, n);
            }
            p += n;
            *p++ = ' ';
            char digits[32] = {};
            char* const end = digits + 16;
            const char* first = PutDigitsBefore(value, end);
            memcpy(p, first, 16);  // a fixed length: what follows the digits is overwritten
            p += end - first;
            *p++ = '\n';
            length_ = static_cast<size_t>(p - block_);
            return;
        }
        Put("~", 1);
        Put(name);
        Put(" ", 1);
        Put(value);
        Put("\n", 1);
    }
    // A result: whole units as an integer, with the setting "decimals" that many decimals.
    void PutResult(double value) {
        if (Base->Zenkor.Decimals == 0) {
            Put(RoundValue(value));
            return;
        }
        char text[64];
        const int n =
            snprintf(text, sizeof text, "%.*f", Base->Zenkor.Decimals, RoundResult(value) + 0.0);
        Put(text, static_cast<size_t>(n > 0 && n < static_cast<int>(sizeof text) ? n : 0));
    }
    void Flush() {
        if (length_ > 0) fwrite(block_, 1, length_, Base->Out);
        length_ = 0;
    }

private:
    char* block_ = Shell->SolutionBlock;
    size_t& length_ = Shell->SolutionLength;
};

// Term `index` of the formula, or null past its end.
const Term* TermAt(const Formula* formula, int index) {
    if (formula->Terms == nullptr || index < 0 || index >= formula->NTerms) return nullptr;
    return formula->Terms[index];
}

// The two text forms of a formula: input syntax for the listing, and the trace form, which
// writes a variable as name(value) and separates coordinates with '|' instead of a blank.
enum BodyForm { LISTING, TRACE };

// A term: its name (listing) or name(value) (trace) for a variable, the value for a constant.
void PutTerm(const Term* term, BodyForm form) {
    if (term == nullptr) return;
    if (!IsVarType(term)) {
        fputs(ValueString(term), Base->Out);
    } else if (form == TRACE) {
        std::fprintf(Base->Out, "%s(%s)", GetTermName(term), ValueString(term));
    } else {
        fputs(GetTermName(term), Base->Out);
    }
}

// The fix formula: "Fix: name(value)". A constant has no name, so it is written as its value
// alone, as constants are everywhere else: "Fix: 3".
void PutFix(const Formula* formula) {
    fputs("Fix: ", Base->Out);
    PutTerm(TermAt(formula, 0), TRACE);
}

void PutRModeLine(const Formula* formula) {
    const uint32_t bits = formula->ModeBits;
    std::fprintf(Base->Out, "rmode %s %s %s\n", (bits & RMODE_POINTS) ? "points" : "",
                 (bits & RMODE_RADIUS) ? "radius" : "", (bits & RMODE_WOBBEL) ? "wobbel" : "");
}

// The body of one alternative (without keyword, number and line end).
void PutBody(const Formula* formula, BodyForm form) {
    const int n = formula->NTerms;
    const char coordinates = form == TRACE ? '|' : ' ';  // between the two coordinates of a point
    auto put = [&](int index) { PutTerm(TermAt(formula, index), form); };
    switch (formula->Type) {
        case FT_EQ:
        case FT_GE:
        case FT_LE:
        case FT_L_EQ:
            for (int i = 0; i + 2 < n; i += 2) {
                put(i);
                fputc(form == TRACE ? '*' : ' ', Base->Out);
                put(i + 1);
                fputc(' ', Base->Out);
            }
            std::fprintf(Base->Out, "%s ", FormulaNames[formula->Type]);
            put(n - 1);
            break;
        case FT_R_EQ: {
            put(0);
            fputc(coordinates, Base->Out);
            put(1);
            fputs(" R= ", Base->Out);
            const Term* radius = TermAt(formula, 2);
            if (form == TRACE && radius != nullptr && !IsVarType(radius)) {
                std::fprintf(Base->Out, "%.2f ",
                             radius->ConstValue);  // the trace keeps the zeros here
            } else {
                put(2);
                fputc(' ', Base->Out);
            }
            put(3);
            fputc(coordinates, Base->Out);
            put(4);
            break;
        }
        case FT_P_EQ:
            put(0);
            fputc(coordinates, Base->Out);
            put(1);
            fputs(" P= ", Base->Out);
            put(2);
            fputc(coordinates, Base->Out);
            put(3);
            break;
        case FT_PRODUCT:
            // Listed with "=" also when read with "=:".
            put(0);
            fputs(form == TRACE ? " * " : " ", Base->Out);
            put(1);
            fputs(" = ", Base->Out);
            put(2);
            break;
        case FT_MAX:
            put(0);
            fputs(" =Max", Base->Out);
            for (int i = 1; i < n; i++) {
                fputc(' ', Base->Out);
                put(i);
            }
            break;
        case FT_FIX:
            PutFix(formula);
            break;
        default:
            std::fprintf(Base->Out, "... falscher Formeltyp: %d\n",
                         static_cast<int>(formula->Type));
            break;
    }
}

char OrMark(const Formula* formula) {
    if (formula->Attachment == 2) return '*';
    if (formula->Attachment == 0) return '-';
    return '?';
}

}  // namespace

namespace {

// The solution without text: the variables a "~" line would name, with their values; `walk`
// calls its argument on the variables in list order (a superset of those named).
template <class Walk>
void CollectValues(std::vector<ValueChange>& changes, Walk walk) {
    // IsShownVar and the rounding of the settings, decided once for the walk.
    const bool all_shown = Base->Zenkor.Verbose != 0 || Base->Zenkor.ShowHidden != 0;
    const bool whole = Base->Zenkor.Decimals == 0;
    auto take = [&changes, all_shown, whole](const Variable* var) {
        if (var->Hidden != 0 && !all_shown) return;
        if (var->IsNewVal == 0) {
            if (var->NEval <= 0) return;
            if (whole ? RoundValue(var->Value) == var->StartValue
                      : RoundResult(var->Value) == var->StartValue)
                return;
        }
        changes.push_back({var->Quark, var->Value});
    };
    walk(take);
}

// The walk over every variable in list order, or over the changed list sorted into that
// order when `from_list` says it is the smaller walk.
auto ListOrderWalk(bool from_list) {
    return [from_list](auto&& put) {
        if (from_list) {
            SortChangedList();
            for (const Variable* var : ChangedVariables()) put(var);
        } else {
            for (const Variable* var = Store->Variables; var != nullptr; var = var->Next) put(var);
        }
    };
}

// The solution lines of PrintValues over the variables of `walk` (as CollectValues).
template <class Walk>
void WriteValues(Walk walk) {
    SolutionText out;  // its block is the session's, off the stack
    // Whole units (the common case, kept apart so that it stays a plain integer walk) or
    // the setting's decimals.
    auto line = [&out](const Variable* var) {
        if (!IsShownVar(var)) return;
        const int rounded = RoundValue(var->Value);
        if ((var->NEval > 0 && rounded != var->StartValue) || var->IsNewVal) {
            out.PutChangeLine(var->Name, rounded);
        } else if (Base->Zenkor.Verbose != 0) {
            out.Put(" ", 1);
            out.Put(var->Name);
            out.Put(" [", 2);
            out.Put(rounded);
            out.Put("] (", 3);
            out.Put(var->NEval);
            out.Put(")\n", 2);
        }
    };
    auto decimal_line = [&out](const Variable* var) {
        if (!IsShownVar(var)) return;
        if ((var->NEval > 0 && RoundResult(var->Value) != var->StartValue) || var->IsNewVal) {
            out.Put("~", 1);
            out.Put(var->Name);
            out.Put(" ", 1);
            out.PutResult(var->Value);
            out.Put("\n", 1);
        } else if (Base->Zenkor.Verbose != 0) {
            out.Put(" ", 1);
            out.Put(var->Name);
            out.Put(" [", 2);
            out.PutResult(var->Value);
            out.Put("] (", 3);
            out.Put(var->NEval);
            out.Put(")\n", 2);
        }
    };
    if (Base->Zenkor.Decimals == 0)
        walk(line);
    else
        walk(decimal_line);
    out.Put("end\n", 4);
    out.Flush();
    FlushReply();
}

}  // namespace

void PrintValues() {
    // Within a search the changed list holds every variable that a line is written for; it
    // is taken in the order of the variables when it is the smaller walk. With trace on every
    // variable has a line.
    const bool small = Store->ChangedListOpen &&
                       ChangedVariables().size() <= static_cast<size_t>(Store->NVars) / 4;
    if (Shell->Changes != nullptr)
        CollectValues(*Shell->Changes, ListOrderWalk(small));
    else
        WriteValues(ListOrderWalk(small && Base->Zenkor.Verbose == 0));
}

void PrintValuesPuttingBack() {
    // The log holds every variable in list order: each is put back right before its line.
    auto walk = [](auto&& put) {
        BeginPuttingBack();
        for (const VariableState& state : Store->VariableLog) {
            PutBackKeepingCounted(state);
            put(state.var);
        }
        EndVariableLog();
        DropClearedChangedList();
    };
    if (Shell->Changes != nullptr)
        CollectValues(*Shell->Changes, walk);
    else
        WriteValues(walk);
}

void ListValues() {
    for (const Variable* var = Store->Variables; var != nullptr; var = var->Next) {
        if (!IsShownVar(var)) continue;
        if (Base->Zenkor.Decimals == 0) {
            std::fprintf(Base->Out, "%s %s\n", var->Name, VarValueString(var));
            continue;
        }
        // With decimals, the value and the bounds with that many, as the solution lines.
        const int n = Base->Zenkor.Decimals;
        if (var->UpperBound - var->LowerBound < BOUND_EPS) {
            std::fprintf(Base->Out, "%s [%.*f]\n", var->Name, n, var->Value + 0.0);
            continue;
        }
        std::fprintf(Base->Out, "%s %.*f[", var->Name, n, var->Value + 0.0);
        if (var->LowerBound <= -INFINITE_BOUND)
            std::fprintf(Base->Out, "-oo|");
        else
            std::fprintf(Base->Out, "%.*f|", n, var->LowerBound + 0.0);
        if (var->UpperBound >= INFINITE_BOUND)
            std::fprintf(Base->Out, "+oo]\n");
        else
            std::fprintf(Base->Out, "%.*f]\n", n, var->UpperBound + 0.0);
    }
    fflush(Base->Out);
}

void ListAllFormulas() {
    for (const Variable* var = Store->Variables; var != nullptr; var = var->Next) {
        if (var->Hidden) std::fprintf(Base->Out, "hide %s\n", var->Name);
    }
    for (const Formula* formula = Store->Constraints; formula != nullptr; formula = formula->Next)
        ListFormula(formula);
}

void ListFormula(const Formula* formula) {
    for (const Formula* alternative = formula; alternative != nullptr;
         alternative = alternative->OrNext) {
        if (alternative->Type == FT_R_EQ) PutRModeLine(alternative);
        if (alternative->OrRoot == alternative) {
            std::fprintf(Base->Out, "add%d ", static_cast<int>(alternative->Weight));
        } else {
            fputs("add| ", Base->Out);
        }
        PutBody(alternative, LISTING);
        fputc('\n', Base->Out);
    }
}

void PrintFormula(const Formula* formula) {
    if (formula == nullptr) return;
    fputc(OrMark(formula), Base->Out);
    if (formula->IsTrue) {
        std::fprintf(Base->Out, "[%3d]", static_cast<int>(formula->Number));
    } else {
        std::fprintf(Base->Out, " %3d ", static_cast<int>(formula->Number));
    }
    std::fprintf(Base->Out, "^%d: ", static_cast<int>(formula->Weight));
    PutBody(formula, TRACE);
    std::fprintf(Base->Out, " NEval: %d\n", formula->NEval);
    for (const Formula* alternative = formula->OrNext; alternative != nullptr;
         alternative = alternative->OrNext) {
        fputc(OrMark(alternative), Base->Out);
        fputs(alternative->IsTrue ? "[-or]  : " : " -or-  : ", Base->Out);
        PutBody(alternative, TRACE);
        std::fprintf(Base->Out, " NEval: %d\n", alternative->NEval);
    }
}

void PrintConstraintSet() {
    int sum = 0;
    for (const Formula* formula = Store->Constraints; formula != nullptr; formula = formula->Next) {
        PrintFormula(formula);
        for (const Formula* alternative = formula; alternative != nullptr;
             alternative = alternative->OrNext)
            sum += alternative->NEval;
    }
    std::fprintf(Base->Out, "SumNEval: %d\n", sum);
    fputs("Time NEval HN Name\t--> Implications (H:Hidden, N:NewVal)\n", Base->Out);
    for (const Variable* var = Store->Variables; var != nullptr; var = var->Next) {
        std::fprintf(Base->Out, "%4lu %5d %c%c %s\t--> ", static_cast<unsigned long>(var->TimeMark),
                     var->NEval, var->Hidden ? 'H' : '.', var->IsNewVal ? 'N' : '.', var->Name);
        for (uint32_t i = 0; i < var->NDependents; i++)
            std::fprintf(Base->Out, "%d ", static_cast<int>(var->Dependents[i]->Number));
        fputc('\n', Base->Out);
    }
}

}  // namespace zenkor
