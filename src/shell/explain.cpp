// The reasons of the interactive dialect: what a line in error or a refused formula gets wrong,
// worked out from what the scanner and the reader were doing when they gave up. The reasons
// only describe; they change nothing of the line's effect or of the described messages
// before them.
#include "shell/explain.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "shell/checkformula.h"
#include "shell/reader.h"
#include "shell/scanner.h"
#include "shell/session.h"
#include "store/formula.h"
#include "store/variable.h"

namespace zenkor {

namespace {

constexpr int SHOWN_BYTES = 40;  // of a token or a line quoted in a reason

void Say(LineReason* reason, int32_t column, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void Say(LineReason* reason, int32_t column, const char* format, ...) {
    reason->Column = column;
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason->Text, sizeof reason->Text, format, args);
    va_end(args);
}

bool IsNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '.' || c == '|';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsVisible(unsigned char c) { return c > ' ' && c < 0x7f; }

// The length of the line without its line end.
std::size_t TextLength(const char* line, std::size_t length) {
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) length--;
    return length;
}

// At most SHOWN_BYTES of a text, and "..." when there is more.
struct Shown {
    int Length;
    const char* More;
};
Shown Shorten(std::size_t length) {
    return length > SHOWN_BYTES ? Shown{SHOWN_BYTES, "..."} : Shown{static_cast<int>(length), ""};
}

const char* const COMMAND_WORDS[] = {
    "add", "set", "weight", "del", "purge", "new", "val", "hide", "unhide", "listvalues",
    "listformulas", "list", "status", "ana", "rmode", "exit", "quit", "import", "why", "help",
};

// A command word of the start of a line that the scanner did not take.
void ExplainCommandWord(const char* line, std::size_t length, std::size_t at, LineReason* reason) {
    const int32_t column = static_cast<int32_t>(at) + 1;
    const std::size_t end = TextLength(line, length);
    std::size_t word_end = at;
    while (word_end < end && IsNameByte(line[word_end])) word_end++;
    const char* word = line + at;
    const std::size_t n = word_end - at;
    if (n == 0) {
        const unsigned char c = static_cast<unsigned char>(line[at]);
        if (IsVisible(c))
            Say(reason, column, "'%c' begins no command; help lists the commands", c);
        else
            Say(reason, column, "the byte 0x%02x begins no command; help lists the commands", c);
        return;
    }
    if ((n == 4 && std::strncmp(word, "exit", 4) == 0) ||
        (n == 3 && std::strncmp(word, "why", 3) == 0)) {
        Say(reason, column, "%.*s must end its line, with nothing after it", static_cast<int>(n),
            word);
        return;
    }
    char lower[SHOWN_BYTES + 1];
    const Shown shown = Shorten(n);
    for (int i = 0; i < shown.Length; i++)
        lower[i] =
            word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
    lower[shown.Length] = '\0';
    const bool capitals = std::strncmp(lower, word, static_cast<std::size_t>(shown.Length)) != 0;
    for (const char* command : COMMAND_WORDS) {
        if (!capitals) break;
        if (std::strcmp(lower, command) == 0 ||
            (std::strncmp(lower, "add", 3) == 0 && std::strcmp(command, "add") == 0 &&
             std::strspn(lower + 3, "0123456789|") == std::strlen(lower + 3))) {
            Say(reason, column, "commands are written in small letters: %s", lower);
            return;
        }
    }
    // A formula typed without its keyword: the line begins with a term (a number or a
    // variable with a dot) and holds an operator.
    bool operator_follows = false;
    for (std::size_t i = word_end; i < end; i++)
        operator_follows = operator_follows || line[i] == '=' || line[i] == '<' || line[i] == '>';
    const bool term = (word[0] >= '0' && word[0] <= '9') || std::memchr(word, '.', n) != nullptr;
    if (operator_follows && term) {
        const Shown rest = Shorten(end - at);
        Say(reason, column, "'%.*s%s' is no command; a formula begins with add: add %.*s%s",
            shown.Length, word, shown.More, rest.Length, line + at, rest.More);
        return;
    }
    Say(reason, column, "'%.*s%s' is no command; help lists the commands", shown.Length, word,
        shown.More);
}

// A character of the arguments that no rule takes.
void ExplainArgumentByte(char byte, int32_t column, LineReason* reason) {
    const unsigned char c = static_cast<unsigned char>(byte);
    switch (c) {
        case '#':
            Say(reason, column, "'#' starts a comment only at the start of a line");
            return;
        case '*':
            Say(reason, column,
                "a coefficient stands before its variable without '*' (2 a.v), and a product "
                "is written a.v b.v = c.v");
            return;
        case ',':
            Say(reason, column, "numbers are written with '.', and terms are separated by blanks");
            return;
        case '(':
        case ')':
            Say(reason, column, "formulas have no parentheses: c1 x1.v c2 x2.v ... = d");
            return;
        default:
            if (IsVisible(c))
                Say(reason, column, "'%c' has no meaning in a formula or an argument", c);
            else
                Say(reason, column, "the byte 0x%02x has no meaning in a formula or an argument",
                    c);
    }
}

// What a command takes, for the tokens that do not fit its Mode.
const char* ModeTakes(int32_t mode) {
    switch (mode) {
        case ARG_NEW: return "new takes the names of the variables that val will set";
        case ARG_VAL: return "val takes numbers, the values of the variables that new announced";
        case ARG_HIDE: return "hide takes variable names";
        case ARG_UNHIDE: return "unhide takes variable names";
        case ARG_DEL: return "del takes formula numbers and variable names";
        case ARG_WEIGHT: return "weight takes a setting and its value; set sets a variable";
        default: return nullptr;
    }
}

// A number the current Mode refused.
void ExplainNumber(const char* token, std::size_t n, int32_t column, LineReason* reason) {
    // The token is followed by the rest of its line, which a number's value does not take in.
    if (!std::isfinite(NumberValue(token))) {
        Say(reason, column, "the number is too large to be read");
        return;
    }
    const Shown shown = Shorten(n);
    char text[SHOWN_BYTES + 4];
    std::snprintf(text, sizeof text, "%.*s%s", shown.Length, token, shown.More);
    switch (Shell->Mode) {
        case ARG_SET:
            Say(reason, column, "set needs a variable before its value, as in set a.v %s", text);
            return;
        case ARG_VAL:
            if (Shell->NewVarsNo == 0)
                Say(reason, column, "no variable was announced: new a.v comes before val %s", text);
            else if (Shell->ForVarNo >= Shell->NewVarsNo)
                Say(reason, column, "new announced %d variable%s, and this is value %d",
                    Shell->NewVarsNo, Shell->NewVarsNo == 1 ? "" : "s", Shell->ForVarNo + 1);
            else
                Say(reason, column, "the variable announced for this value has been deleted");
            return;
        case ARG_WEIGHT:
            if (Shell->Var != nullptr) {
                Say(reason, column,
                    "weight changes only settings; a variable is set with set %s %s",
                    VarName(Shell->Var), text);
                return;
            }
            break;
        default:
            break;
    }
    if (const char* takes = ModeTakes(Shell->Mode))
        Say(reason, column, "%s", takes);
    else
        Say(reason, column, "no number is expected here");
}

// A name the current Mode refused.
void ExplainName(int32_t column, LineReason* reason) {
    if (const char* setting = SettingName(Shell->Mode)) {
        Say(reason, column, "%s takes a number", setting);
        return;
    }
    if (const char* takes = ModeTakes(Shell->Mode))
        Say(reason, column, "%s", takes);
    else
        Say(reason, column, "no name is expected here");
}

// An operator outside a formula line.
void ExplainOperator(const char* token, std::size_t n, const char* line, std::size_t length,
                     std::size_t at, LineReason* reason) {
    const int32_t column = static_cast<int32_t>(at) + 1;
    const Shown op = Shorten(n);
    if (Shell->Mode == ARG_SET && Shell->Var != nullptr) {
        std::size_t from = at + n;
        const std::size_t end = TextLength(line, length);
        while (from < end && IsBlank(line[from])) from++;
        const Shown rest = Shorten(from < end ? end - from : 0);
        Say(reason, column, "set takes a variable and its value without '%.*s': set %s %.*s%s",
            op.Length, token, VarName(Shell->Var), rest.Length, line + from, rest.More);
        return;
    }
    Say(reason, column, "'%.*s' belongs in a formula, after add", op.Length, token);
}

bool IsLinear(int type) {
    return type == FT_EQ || type == FT_GE || type == FT_LE || type == FT_L_EQ;
}

bool IsVar(const Formula* formula, int i) { return formula->Terms[i]->Type == TERM_VAR; }

// A linear formula walked in the order its terms were written, as the checker wants it,
// c1 x1 ... ck xk d: the variables that lack their coefficient, the first other fault (a
// point, a number followed by a number), and whether it ends with its number. The order of
// writing, not of the terms: "x.v + 2 y.v = 3" is stored as 2 x.v y.v 3, and what it lacks is
// the coefficient of x.v.
struct LinearWalk {
    int Missing[MAX_TERMS];  // term positions, in the order written
    int NMissing = 0;
    int Fault = -1;  // term position
    bool EndsWithNumber = false;
};

void WalkLinear(const Formula* formula, const TermOrigin* origins, LinearWalk* walk) {
    const int n = formula->NTerms;
    int order[MAX_TERMS];
    for (int i = 0; i < n; i++) {  // a stable sort by column: the two terms of a point stay
        int k = i;
        while (k > 0 && origins[order[k - 1]].Column > origins[i].Column) {
            order[k] = order[k - 1];
            k--;
        }
        order[k] = i;
    }
    auto var = [&](int k) { return IsVar(formula, order[k]); };
    auto point = [&](int k) { return origins[order[k]].Point != 0; };
    for (int k = 0; k < n && walk->Fault < 0;) {
        if (var(k)) {
            if (point(k))
                walk->Fault = order[k];
            else
                walk->Missing[walk->NMissing++] = order[k++];
        } else if (k + 1 < n && var(k + 1)) {
            if (point(k + 1))
                walk->Fault = order[k + 1];
            else
                k += 2;
        } else if (k == n - 1) {
            walk->EndsWithNumber = true;
            k++;
        } else {
            walk->Fault = order[k];  // a number followed by a number
        }
    }
}

void ExplainLinear(const Formula* formula, const TermOrigin* origins, int32_t end_column,
                   const char* line, std::size_t length, LineReason* reason) {
    LinearWalk walk;
    WalkLinear(formula, origins, &walk);
    if (walk.NMissing > 0) {  // the walk stopped at the first fault: these came before it
        const int32_t column = origins[walk.Missing[0]].Column;
        const std::size_t text_length = line != nullptr ? TextLength(line, length) : 0;
        // The line again with "1 " before each variable that lacks its coefficient, when that
        // makes the formula whole and the line is short enough to be shown.
        const bool mended = line != nullptr && walk.Fault < 0 && walk.EndsWithNumber &&
                            text_length + 2 * walk.NMissing < 2 * SHOWN_BYTES;
        if (!mended) {
            Say(reason, column,
                "a term of a linear formula needs its coefficient, a number before its variable");
            return;
        }
        char fixed[REASON_SIZE];
        std::size_t used = 0;
        for (std::size_t at = 0, k = 0; at <= text_length; at++) {
            while (k < static_cast<std::size_t>(walk.NMissing) &&
                   origins[walk.Missing[k]].Column == static_cast<int32_t>(at) + 1) {
                fixed[used++] = '1';
                fixed[used++] = ' ';
                k++;
            }
            if (at < text_length) fixed[used++] = line[at];
        }
        fixed[used] = '\0';
        Say(reason, column, "a term of a linear formula needs its coefficient: %s", fixed);
        return;
    }
    if (walk.Fault >= 0 && IsVar(formula, walk.Fault)) {
        // A point: its name is the variable's without ".x" or ".y".
        const char* name = VarName(formula->Terms[walk.Fault]->VarRef);
        const int stem = static_cast<int>(std::strlen(name)) - 2;
        const Shown shown = Shorten(stem > 0 ? static_cast<std::size_t>(stem) : 0);
        Say(reason, origins[walk.Fault].Column,
            "'%.*s%s' without a dot is a point, two variables (.x and .y); a linear formula "
            "takes variables with a dot, as in 1 %.*s%s.v",
            shown.Length, name, shown.More, shown.Length, name, shown.More);
        return;
    }
    if (walk.Fault >= 0) {
        Say(reason, origins[walk.Fault].Column,
            "this number needs a variable after it: only the last number of a linear formula "
            "stands alone");
        return;
    }
    if (!walk.EndsWithNumber) {
        Say(reason, end_column, "a linear formula ends with a number, its right-hand side");
        return;
    }
    Say(reason, end_column, "the terms do not have the shape c1 x1.v c2 x2.v ... op d");
}

}  // namespace

void ExplainLineError(int condition, int rule, const char* line, std::size_t length,
                      std::size_t at, LineReason* reason) {
    *reason = LineReason{};
    if (at >= length) return;
    const int32_t column = static_cast<int32_t>(at) + 1;
    const TokenMatch token = MatchToken(condition, line + at, length - at);
    switch (rule) {
        case 24: ExplainNumber(line + at, token.Length, column, reason); return;
        case 25: ExplainName(column, reason); return;
        case 40: break;
        default: ExplainOperator(line + at, token.Length, line, length, at, reason); return;
    }
    if (condition == SC_COMMAND)
        ExplainCommandWord(line, length, at, reason);
    else if (condition == SC_RMODE)
        Say(reason, column, "rmode takes the words points, radius and wobbel");
    else if (condition == SC_ARGS)
        ExplainArgumentByte(line[at], column, reason);
}

void ExplainFormulaShape(const Formula* formula, const TermOrigin* origins,
                         int32_t operator_column, const char* line, std::size_t length,
                         LineReason* reason) {
    *reason = LineReason{};
    if (FormulaTermsRefused(formula)) return;  // the store has said why
    const int32_t end_column =
        line != nullptr ? static_cast<int32_t>(TextLength(line, length)) + 1 : 0;
    const int n = formula->NTerms;
    if (formula->Type == FT_UNSPECIFIED) {
        Say(reason, end_column,
            "a formula needs an operator, one of = >= <= L= P= R= =Max fix:");
        return;
    }
    if (Correct(formula) != 2) return;
    if (n == 0) {
        Say(reason, operator_column, "the formula has no terms");
        return;
    }
    auto column_of = [&](int i) { return i < n ? origins[i].Column : end_column; };
    switch (formula->Type) {
        case FT_EQ:
        case FT_GE:
        case FT_LE:
        case FT_L_EQ:
            ExplainLinear(formula, origins, end_column, line, length, reason);
            return;
        case FT_P_EQ:
            Say(reason, operator_column,
                "a point equality is p P= q, or p P= x y with two numbers");
            return;
        case FT_R_EQ:
            Say(reason, operator_column,
                "a distance is p R= r q: a point, the radius (a number or a variable), a point");
            return;
        case FT_PRODUCT:
            Say(reason, n > 3 ? column_of(3) : operator_column,
                "a product is a.v b.v = c, two variables and then one variable or number; in a "
                "linear formula each variable needs its coefficient");
            return;
        case FT_MAX:
            for (int i = 0; i < n; i++) {
                if (!IsVar(formula, i)) {
                    Say(reason, column_of(i), "=Max takes variables only, as in m.v =Max a.v b.v");
                    return;
                }
            }
            return;
        case FT_FIX:
            Say(reason, n > 1 ? column_of(1) : operator_column,
                "fix: takes one term, as in fix: a.v");
            return;
        default:
            return;
    }
}

void ExplainReduction(int type, int checked, int32_t operator_column, LineReason* reason) {
    *reason = LineReason{};
    if (IsLinear(type) && checked == CHECK_REJECTED)
        Say(reason, operator_column,
            "no variable is left once repeated variables are merged and zero coefficients "
            "dropped, so the formula is refused");
    else if (IsLinear(type) && checked == CHECK_REDUNDANT)
        Say(reason, operator_column,
            "no variable is left once repeated variables are merged and zero coefficients "
            "dropped, and 0 against 0 always holds: the formula is dropped");
    else if (type == FT_P_EQ && checked == CHECK_REDUNDANT)
        Say(reason, operator_column,
            "a point equated with itself always holds: the formula is dropped");
}

void WriteReason(FILE* stream, const LineReason& reason) {
    if (reason.Text[0] == '\0') return;
    // Standard error flushes standard output first, so the reason follows what it explains.
    if (reason.Column > 0)
        std::fprintf(stream, "column %d: %s\n", reason.Column, reason.Text);
    else
        std::fprintf(stream, "%s\n", reason.Text);
}

}  // namespace zenkor
