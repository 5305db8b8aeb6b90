// The command scanner and the command set. The rules below are the token table of the command
// language: a rule number, the start conditions it is active in, and its pattern. At every step
// the longest prefix of the remaining input that an active rule matches is taken; on a tie the
// lowest rule number wins. The action of the winning rule then runs (the switch in yylex).
//
// Patterns: a bracketed class ([0-9], [^ \t\n]), "." for any character but the newline, the
// repeats "*", "+", "?", the escapes \n, \t and \+, every other character itself. They are
// compiled into character-set sequences when the program is compiled. Matching is greedy with
// no backtracking; that is exact because in every pattern a repeated atom is followed only by
// atoms that cannot match the characters it takes.
//
// Input: one buffer per source (standard input, and the imported file while an import runs),
// 16384 bytes at first and grown when a line does not fit, so any token length works. No rule
// looks beyond a newline, so before each token the buffer is filled through the next newline;
// on a terminal that is exactly the line just typed. A source whose last line has no newline
// gets one at its end, so every line, the last one too, ends with a line end. With line editing
// on (shell/lineedit.h) standard input's lines come from the editor, one line a read.
#include "shell/scanner.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/diagnostics.h"
#include "base/exit.h"
#include "base/mallocwatch.h"
#include "base/session.h"
#include "base/settings.h"
#include "shell/explain.h"
#include "shell/help.h"
#include "shell/lineedit.h"
#include "shell/main.h"
#include "shell/printformula.h"
#include "shell/reader.h"
#include "shell/session.h"
#include "store/variable.h"

namespace zenkor {


namespace {

// ---------------------------------------------------------------------------------------------
// The token table.

constexpr unsigned C = 1u << SC_COMMAND;
constexpr unsigned A = 1u << SC_ARGS;
constexpr unsigned R = 1u << SC_RMODE;
constexpr unsigned I = 1u << SC_IMPORT;
constexpr unsigned E = 1u << SC_ERROR;

struct Rule {
    int Number;
    unsigned Conditions;  // bit set of the start conditions the rule is active in
    const char* Pattern;
};

constexpr Rule RULES[] = {
    {1, C, "add[0-9]+"},           // add a formula with the given weight
    {2, C, "add"},                 // add a formula of weight 0
    {3, C, "add|"},                // add an alternative to the last formula
    {4, C, "set"},
    {5, C, "weight"},
    {6, C, "del"},
    {7, C, "purge"},
    {8, C, "new"},
    {9, C, "val"},
    {10, C, "hide"},
    {11, C, "unhide"},
    {12, C, "list[ \\t]*values"},   // the list of values
    {13, C, "list[ \\t]*formulas"}, // the list of formulas
    {14, C, "list.*"},             // any other line beginning with "list": the constraint set
    {15, C, "status.*"},
    {16, C, "ana.*\\n"},            // the newline is given back
    {17, C, "rmode"},
    {18, C, "exit\\n"},             // the newline is given back
    {18, C, "quit.*\\n"},
    {19, C, "import"},
    {20, C, "#.*\\n"},              // a comment; the newline is given back
    {21, R, "points"},
    {22, R, "radius"},
    {23, R, "wobbel"},
    {24, A, "[0-9.]+"},            // a number
    {25, A, "[A-Za-z0-9_.]+"},     // a name
    {26, A, "P="},
    {27, A, "R="},
    {28, A, "L="},
    {29, A, "=Max"},
    {30, A, "\\+"},
    {31, A, "-"},
    {32, A, ">=?"},
    {33, A, "=:?"},
    {34, A, "<=?"},
    {35, A, "fix:"},
    {36, I, "[ \\t]*"},
    {37, I, "[^ \\t\\n]+"},         // the file name
    {38, C | A | R | E, "[ \\t]+"},
    {39, C | A | R | I | E, "\\n"}, // the line end
    {40, C | A | R | E, "."},       // a character no other rule takes: a syntax error
    {41, E, ".*\\n"},               // the rest of a line in error
    {42, C, "why\\n"},              // the formulas behind a contradiction
    {43, C, "help.*\\n"},           // the commands, or more of those named
};
constexpr int N_RULES = sizeof RULES / sizeof RULES[0];

// ---------------------------------------------------------------------------------------------
// Pattern compilation (at compile time).

struct CharSet {
    uint32_t Bits[8];
};

constexpr void AddChar(CharSet& set, unsigned char c) { set.Bits[c >> 5] |= 1u << (c & 31); }
constexpr bool HasChar(const CharSet& set, unsigned char c) {
    return (set.Bits[c >> 5] >> (c & 31)) & 1u;
}

struct Atom {
    CharSet Set;
    uint8_t Min;   // 0 or 1 occurrences at least
    uint8_t Many;  // 1: any number of further occurrences
};

constexpr int MAX_ATOMS = 16;

struct Pattern {
    Atom Atoms[MAX_ATOMS];
    int Count;  // -1: the pattern text is malformed
};

constexpr unsigned char Unescape(char c) { return c == 'n' ? '\n' : c == 't' ? '\t' : c; }

constexpr Pattern Compile(const char* p) {
    Pattern out{};
    while (*p != '\0') {
        if (out.Count == MAX_ATOMS) return Pattern{{}, -1};
        Atom atom{};
        if (*p == '[') {
            p++;
            bool negate = *p == '^';
            if (negate) p++;
            while (*p != ']') {
                if (*p == '\0') return Pattern{{}, -1};
                unsigned char low = *p == '\\' ? Unescape(*++p) : static_cast<unsigned char>(*p);
                p++;
                if (*p == '-' && p[1] != ']' && p[1] != '\0') {
                    p++;
                    unsigned char high =
                        *p == '\\' ? Unescape(*++p) : static_cast<unsigned char>(*p);
                    p++;
                    for (int c = low; c <= high; c++) AddChar(atom.Set, static_cast<unsigned char>(c));
                } else {
                    AddChar(atom.Set, low);
                }
            }
            p++;
            if (negate)
                for (uint32_t& word : atom.Set.Bits) word = ~word;
        } else if (*p == '.') {
            for (int c = 0; c < 256; c++)
                if (c != '\n') AddChar(atom.Set, static_cast<unsigned char>(c));
            p++;
        } else if (*p == '\\') {
            if (p[1] == '\0') return Pattern{{}, -1};
            AddChar(atom.Set, Unescape(p[1]));
            p += 2;
        } else {
            AddChar(atom.Set, static_cast<unsigned char>(*p++));
        }
        atom.Min = 1;
        if (*p == '*') atom.Min = 0, atom.Many = 1, p++;
        else if (*p == '+') atom.Many = 1, p++;
        else if (*p == '?') atom.Min = 0, p++;
        out.Atoms[out.Count++] = atom;
    }
    return out;
}

constexpr std::array<Pattern, N_RULES> CompileRules() {
    std::array<Pattern, N_RULES> patterns{};
    for (int i = 0; i < N_RULES; i++) patterns[i] = Compile(RULES[i].Pattern);
    return patterns;
}

constexpr std::array<Pattern, N_RULES> PATTERNS = CompileRules();

constexpr bool TableIsSound() {
    for (int i = 0; i < N_RULES; i++) {
        if (PATTERNS[i].Count <= 0) return false;
        if (i > 0 && RULES[i].Number < RULES[i - 1].Number) return false;  // ties need order
    }
    return true;
}
static_assert(TableIsSound(), "every pattern compiles and the rules are in ascending order");

// The rules that can take the first byte of a token, per start condition, as bits in table
// order. A rule that cannot take the byte matches nothing there, and a match of length 0 never
// wins, so only these are tried.
constexpr int N_CONDITIONS = SC_ERROR + 1;
static_assert(N_RULES <= 64);

struct FirstByteIndex {
    uint64_t Rules[N_CONDITIONS][256];
};

constexpr FirstByteIndex IndexFirstBytes() {
    FirstByteIndex index{};
    for (int i = 0; i < N_RULES; i++) {
        CharSet first{};
        for (int k = 0; k < PATTERNS[i].Count; k++) {
            for (int w = 0; w < 8; w++) first.Bits[w] |= PATTERNS[i].Atoms[k].Set.Bits[w];
            if (PATTERNS[i].Atoms[k].Min > 0) break;
        }
        for (int condition = 0; condition < N_CONDITIONS; condition++) {
            if ((RULES[i].Conditions & (1u << condition)) == 0) continue;
            for (int c = 0; c < 256; c++)
                if (HasChar(first, static_cast<unsigned char>(c)))
                    index.Rules[condition][c] |= uint64_t{1} << i;
        }
    }
    return index;
}

constexpr FirstByteIndex FIRST_BYTES = IndexFirstBytes();

// The bytes of the argument condition's short way: blanks, single-byte tokens, digits and dots
// (in a number and in a name), the other name bytes, and the letters that also begin an
// operator rule. The kinds from ARG_BYTE_DIGIT on are the bytes of a name.
constexpr uint8_t ARG_BYTE_OTHER = 0;
constexpr uint8_t ARG_BYTE_BLANK = 1;
constexpr uint8_t ARG_BYTE_SINGLE = 2;  // a token of its own: the line end, "+" and "-"
constexpr uint8_t ARG_BYTE_DIGIT = 3;   // [0-9.]: in a number and in a name
constexpr uint8_t ARG_BYTE_LETTER = 4;  // [A-Za-z_] but P, R, L and f: only in a name
constexpr uint8_t ARG_BYTE_NAME = 5;    // P, R, L and f: in a name, and first bytes of operators

// The rule of a byte that is a token of its own in the argument condition.
constexpr int SingleByteRule(unsigned char c) { return c == '\n' ? 39 : c == '+' ? 30 : 31; }

struct ArgumentByteTable {
    uint8_t Kind[256];
    constexpr uint8_t operator[](unsigned char c) const { return Kind[c]; }
};

constexpr ArgumentByteTable ClassifyArgumentBytes() {
    ArgumentByteTable table{};
    table.Kind[static_cast<unsigned char>(' ')] = ARG_BYTE_BLANK;
    table.Kind[static_cast<unsigned char>('\t')] = ARG_BYTE_BLANK;
    for (int c = '0'; c <= '9'; c++) table.Kind[c] = ARG_BYTE_DIGIT;
    table.Kind[static_cast<unsigned char>('.')] = ARG_BYTE_DIGIT;
    for (int c = 'A'; c <= 'Z'; c++) table.Kind[c] = ARG_BYTE_LETTER;
    for (int c = 'a'; c <= 'z'; c++) table.Kind[c] = ARG_BYTE_LETTER;
    table.Kind[static_cast<unsigned char>('_')] = ARG_BYTE_LETTER;
    for (char c : {'P', 'R', 'L', 'f'}) table.Kind[static_cast<unsigned char>(c)] = ARG_BYTE_NAME;
    for (char c : {'\n', '+', '-'}) table.Kind[static_cast<unsigned char>(c)] = ARG_BYTE_SINGLE;
    return table;
}

constexpr ArgumentByteTable ARGUMENT_BYTES = ClassifyArgumentBytes();

constexpr int IndexOfRule(int number) {
    for (int i = 0; i < N_RULES; i++)
        if (RULES[i].Number == number) return i;
    return -1;
}

// A pattern of one repeated class: the class of a run.
constexpr bool IsRun(int number) {
    const int i = IndexOfRule(number);
    return i >= 0 && PATTERNS[i].Count == 1 && PATTERNS[i].Atoms[0].Min == 1 &&
           PATTERNS[i].Atoms[0].Many == 1;
}

// The table agrees with the rules: the name and number patterns; a single byte's rule is that
// byte alone; and the first bytes of every other argument rule but the catch-all (40) are
// neither blanks, digits, plain letters nor single bytes.
constexpr bool ArgumentBytesAgree() {
    if (!IsRun(24) || !IsRun(25) || !IsRun(38)) return false;
    const CharSet& number = PATTERNS[IndexOfRule(24)].Atoms[0].Set;
    const CharSet& name = PATTERNS[IndexOfRule(25)].Atoms[0].Set;
    const CharSet& blank = PATTERNS[IndexOfRule(38)].Atoms[0].Set;
    for (int c = 0; c < 256; c++) {
        const auto byte = static_cast<unsigned char>(c);
        const uint8_t kind = ARGUMENT_BYTES[byte];
        if ((kind == ARG_BYTE_DIGIT) != HasChar(number, byte)) return false;
        if ((kind >= ARG_BYTE_DIGIT) != HasChar(name, byte)) return false;
        if ((kind == ARG_BYTE_BLANK) != HasChar(blank, byte)) return false;
        if (kind == ARG_BYTE_SINGLE) {
            const int i = IndexOfRule(SingleByteRule(byte));
            if (i < 0 || PATTERNS[i].Count != 1 || PATTERNS[i].Atoms[0].Min != 1 ||
                PATTERNS[i].Atoms[0].Many != 0 || !HasChar(PATTERNS[i].Atoms[0].Set, byte))
                return false;
        }
        for (int i = 0; i < N_RULES; i++) {
            const int rule = RULES[i].Number;
            const bool own = kind == ARG_BYTE_SINGLE ? rule == SingleByteRule(byte)
                                                     : rule == 24 || rule == 25 || rule == 38;
            if (!own && rule != 40 && (FIRST_BYTES.Rules[SC_ARGS][c] >> i & 1) &&
                kind != ARG_BYTE_OTHER && kind != ARG_BYTE_NAME)
                return false;
        }
    }
    return true;
}
static_assert(ArgumentBytesAgree(), "the argument byte table follows the token rules");

// Length of the pattern's match at the start of text, or -1.
std::ptrdiff_t MatchPattern(const Pattern& pattern, const unsigned char* text, std::size_t length) {
    std::size_t at = 0;
    for (int k = 0; k < pattern.Count; k++) {
        const Atom& atom = pattern.Atoms[k];
        std::size_t taken = 0;
        while (at < length && (atom.Many || taken == 0) && HasChar(atom.Set, text[at])) {
            at++;
            taken++;
        }
        if (taken < atom.Min) return -1;
    }
    return static_cast<std::ptrdiff_t>(at);
}

// ---------------------------------------------------------------------------------------------
// Input sources.


[[noreturn]] void ScannerFatal(const char* message) {
    std::fprintf(Base->Err, "%s\n", message);
    Exit(2);
}

void OpenSource(InputSource& source, int fd) {
    source = InputSource{};
    source.Fd = fd;
    source.Size = INPUT_BUFFER_SIZE;
    source.Data = static_cast<char*>(WatchMalloc(source.Size));
}

// Only an imported file's descriptor is the scanner's own; the session's input is the caller's.
void CloseSource(InputSource& source) {
    if (&source == &Shell->Imported && source.Fd >= 0) close(source.Fd);
    WatchFree(source.Data);
    source = InputSource{};
}

// A CR directly before an LF belongs to the line end (files saved with CRLF line ends): such
// CRs among the bytes read from `from` on are dropped in one pass. A CR that ended the bytes
// read before is looked at again, as its LF may only now have arrived; no line reaches the
// scanner before its LF, so that CR is still unscanned.
void DropCarriageReturns(InputSource& source, std::size_t from) {
    if (from > source.Pos && source.Data[from - 1] == '\r') from -= 1;
    std::size_t kept = from;
    for (std::size_t i = from; i < source.End; i++) {
        if (source.Data[i] == '\r' && i + 1 < source.End && source.Data[i + 1] == '\n') continue;
        source.Data[kept++] = source.Data[i];
    }
    source.End = kept;
    if (source.Searched > from) source.Searched = from;
}

// The buffer doubles when its bytes run up to the last one: one byte behind End always stays
// free, for the terminator that a token is given in place.
void KeepByteFree(InputSource& source) {
    if (source.End + 1 >= source.Size) {
        source.Size *= 2;
        source.Data = static_cast<char*>(WatchRealloc(source.Data, source.Size));
    }
}

// One line from the line editor behind End; the buffer grows to hold it. The editor shows the
// prompt, and everything written before it must be out first.
void ReadEditedInto(InputSource& source) {
    FlushOutput();
    const char* line = nullptr;
    std::size_t length = 0;
    const int got = ReadEditedLine(&line, &length);
    if (got < 0) ScannerFatal("input in flex scanner failed");
    if (got == 0) {
        source.AtEof = true;
        return;
    }
    while (source.End + length + 1 >= source.Size) {
        source.Size *= 2;
        source.Data = static_cast<char*>(WatchRealloc(source.Data, source.Size));
    }
    std::memcpy(source.Data + source.End, line, length);
    const std::size_t old_end = source.End;
    source.End += length;
    DropCarriageReturns(source, old_end);
}

// Reads more input behind End: the scanned part is dropped first, and the buffer doubles when
// the unscanned part fills it.
void Refill(InputSource& source) {
    if (source.Pos > 0) {
        std::memmove(source.Data, source.Data + source.Pos, source.End - source.Pos);
        source.End -= source.Pos;
        source.Searched = source.Searched > source.Pos ? source.Searched - source.Pos : 0;
        source.LineStart = source.LineStart > source.Pos ? source.LineStart - source.Pos : 0;
        source.Pos = 0;
        source.NewlineKnown = false;
    }
    KeepByteFree(source);
    if (source.Fd == STDIN_FILENO && LineEditing()) {
        ReadEditedInto(source);
        return;
    }
    // Replies to the lines read so far are due before the solver waits for more.
    pollfd ready = {source.Fd, POLLIN, 0};
    if (poll(&ready, 1, 0) == 0) FlushOutput();
    ssize_t got;
    do {
        got = read(source.Fd, source.Data + source.End, source.Size - 1 - source.End);
    } while (got < 0 && errno == EINTR);
    if (got < 0) ScannerFatal("input in flex scanner failed");
    if (got == 0) source.AtEof = true;
    const std::size_t old_end = source.End;
    source.End += static_cast<std::size_t>(got);
    DropCarriageReturns(source, old_end);
}

// Bytes from Pos through the next newline; 0 when the source is exhausted. A source that ends
// inside a line is given the line end it lacks, so that its last line is carried out and
// answered like every other.
std::size_t AvailableLine(InputSource& source) {
    for (;;) {
        if (source.NewlineKnown && source.Newline >= source.Pos)
            return source.Newline + 1 - source.Pos;
        std::size_t from = source.Searched > source.Pos ? source.Searched : source.Pos;
        const void* found = std::memchr(source.Data + from, '\n', source.End - from);
        if (found != nullptr) {
            source.Newline = static_cast<std::size_t>(static_cast<const char*>(found) - source.Data);
            source.NewlineKnown = true;
            continue;
        }
        source.Searched = source.End;
        if (source.AtEof) {
            if (source.End == source.Pos) return 0;
            KeepByteFree(source);
            source.Data[source.End++] = '\n';
            continue;
        }
        Refill(source);
    }
}

// ---------------------------------------------------------------------------------------------
// Actions.

constexpr const char* PROMPT = "Zenkor> ";

// Reads a decimal integer the way "%d" does (blanks, a sign, digits); false when there is none.
// Values beyond the int range saturate.
bool ScanInt(const char*& p, int& out) {
    const char* q = p;
    while (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r' || *q == '\v' || *q == '\f') q++;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    if (*q < '0' || *q > '9') return false;
    long long magnitude = 0;
    for (; *q >= '0' && *q <= '9'; q++)
        if (magnitude <= INT32_MAX) magnitude = magnitude * 10 + (*q - '0');
    if (magnitude > INT32_MAX) magnitude = negative ? static_cast<long long>(INT32_MAX) + 1 : INT32_MAX;
    out = static_cast<int>(negative ? -magnitude : magnitude);
    p = q;
    return true;
}

// Rule 1: the weight behind "add", saturated; the reader reduces it to the largest weight.
int FormulaWeight(const char* digits) {
    int weight = 0;
    ScanInt(digits, weight);
    return weight;
}

void StatusReport() {
    int64_t now = 0, peak = 0;
    GetMallocBytes(&now, &peak);
    std::fprintf(
        Base->Out,
        "Status:\n  max weight:      %d\n  allow cycles:    %d\n  show hidden:     %d\n"
        "  epsilon:         %f\n  timeout:         %d\n  bytes allocated: %lld/%lld (%lldk/%lldk)\n"
        "  # formulas:      %d\n",
        MAX_WEIGHT, Base->Zenkor.AllowCycles, Base->Zenkor.ShowHidden, Base->Zenkor.Epsilon,
        Base->Zenkor.Timeout, static_cast<long long>(now), static_cast<long long>(peak),
        static_cast<long long>(now / 1024), static_cast<long long>(peak / 1024),
        Base->Zenkor.NFormulas);
}

// The line being scanned, from its start through the current position.
const char* LineText(std::size_t* length) {
    *length = Shell->Current->Pos - Shell->Current->LineStart;
    return Shell->Current->Data + Shell->Current->LineStart;
}

// The scanner gives up on the line at the token it just took back (rule: the token's rule, 40
// for a character no rule takes): on a terminal the reason is kept for the error line.
void NoteLineError(int rule) {
    if (!Shell->ShowPrompt) return;
    std::size_t length = 0;
    const char* line = LineText(&length);
    const std::size_t at = length;
    if (Shell->Current->NewlineKnown)
        length = Shell->Current->Newline + 1 - Shell->Current->LineStart;
    ExplainLineError(Shell->Condition, rule, line, length, at, &Shell->Error);
}

// Rule 43: "help" and its words, the line end included.
int HelpCommand(char* text, std::size_t length) {
    text[length - 1] = '\0';
    const int result = ShowHelp(text + 4);
    text[length - 1] = '\n';
    return result;
}

// Rule 16, on the token without its newline: "ana%d %d", each 0 when it cannot be read.
void AnalyseCommand(const char* text) {
    int first = 0, second = 0;
    const char* p = text + 3;
    if (ScanInt(p, first)) ScanInt(p, second);
    dbprintf(Base->Err, "Analyse(%d,%d):\n", first, second);
    Solver.Analyse(first, second);
}

// Rule 37: the file name of an import.
void ImportFile(const char* name) {
    if (Shell->YY_Standard_Buffer != nullptr) {
        std::fprintf(Base->Err, "nested import not allowed.");
        Exit(1);
    }
    int fd = open(name, O_RDONLY);
    // A directory opens but cannot be read: it is refused like a name that cannot be opened,
    // rather than ending the session at the first read.
    struct stat info;
    if (fd >= 0 && (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        std::fprintf(Base->Err, "ERROR: Could not open %s.\n", name);
        return;  // stays in SC_IMPORT: a further name on the line is tried in turn
    }
    Shell->StandardShowPrompt = Shell->ShowPrompt;
    Shell->ShowPrompt = 0;  // an imported file is always read in the machine dialect
    Shell->YY_Standard_Buffer = Shell->Current;
    OpenSource(Shell->Imported, fd);
    Shell->Current = &Shell->Imported;
    Shell->Condition = SC_COMMAND;
}

// The end of the imported file: back to the rest of standard input, in the current condition.
void EndImport() {
    Shell->ShowPrompt = Shell->StandardShowPrompt;
    CloseSource(Shell->Imported);
    Shell->Current = Shell->YY_Standard_Buffer;
    Shell->YY_Standard_Buffer = nullptr;
}

void EndLine() {
    Shell->lineno += 1;
    Shell->Current->LineStart = Shell->Current->Pos;
    if (Shell->ShowPrompt && !LineEditing())
        std::fprintf(Base->Out, "%s", PROMPT);  // else the editor shows it
    FlushReply();
    Shell->Mode = ARG_NONE;
    Shell->Condition = SC_COMMAND;
}

// Rule 39.
void LineEnd() {
    if (FormulaLinePending()) {
        std::size_t length = 0;
        const char* line = Shell->ShowPrompt ? LineText(&length) : nullptr;
        CompleteFormula(line, length);
    } else if (!Shell->ShowPrompt) {
        bool has_result =
            Shell->Mode == ARG_NEW || Shell->Mode == ARG_VAL || Shell->Mode == ARG_DEL;
        WriteReply(has_result ? Shell->Result : 0);
    }
    EndLine();
}

// Rule 41: the rest of a line in error, with its newline.
void ErrorLine(const char* text, std::size_t length) {
    if (Shell->ShowPrompt) {
        std::fprintf(Base->Out, "Line %d: syntax error\n", Shell->lineno);
        std::fwrite(text, 1, length, Base->Out);
        WriteReason(Base->Out, Shell->Error);
        Shell->Error = LineReason{};
    }
    if (FormulaLinePending()) AbandonFormula();
    if (!Shell->ShowPrompt) WriteReply(-10);
    EndLine();
}

}  // namespace

TokenMatch MatchTokenByRules(int condition, const char* text, std::size_t length) {
    TokenMatch best{0, 0};
    if (length == 0 || condition < 0 || condition >= N_CONDITIONS) return best;
    const unsigned char* input = reinterpret_cast<const unsigned char*>(text);
    for (uint64_t rules = FIRST_BYTES.Rules[condition][input[0]]; rules != 0; rules &= rules - 1) {
        const int i = __builtin_ctzll(rules);
        std::ptrdiff_t matched = MatchPattern(PATTERNS[i], input, length);
        if (matched > static_cast<std::ptrdiff_t>(best.Length))
            best = TokenMatch{RULES[i].Number, static_cast<std::size_t>(matched)};
    }
    return best;
}

// The tokens of a formula line are nearly all names, numbers, blanks, signs and its end. Their
// rules are runs of one class or single bytes, so in the argument condition they are matched
// over a byte table. A name or number run is taken by rule 24 when it holds only digits and
// dots (the tie goes to the lower rule), else by rule 25; a blank run by rule 38; a line end,
// "+" and "-" by their rules. The first bytes that start other rules too ("P=", "R=", "L=",
// "fix:") and every other byte go to the rules.
TokenMatch MatchToken(int condition, const char* text, std::size_t length) {
    if (condition == SC_ARGS && length > 0) {
        const auto* input = reinterpret_cast<const unsigned char*>(text);
        const uint8_t kind = ARGUMENT_BYTES[input[0]];
        if (kind == ARG_BYTE_DIGIT || kind == ARG_BYTE_LETTER) {
            std::size_t number = 0;
            while (number < length && ARGUMENT_BYTES[input[number]] == ARG_BYTE_DIGIT) number++;
            std::size_t name = number;
            while (name < length && ARGUMENT_BYTES[input[name]] >= ARG_BYTE_DIGIT) name++;
            return name == number ? TokenMatch{24, number} : TokenMatch{25, name};
        }
        if (kind == ARG_BYTE_BLANK) {
            std::size_t blanks = 1;
            while (blanks < length && ARGUMENT_BYTES[input[blanks]] == ARG_BYTE_BLANK) blanks++;
            return TokenMatch{38, blanks};
        }
        if (kind == ARG_BYTE_SINGLE) return TokenMatch{SingleByteRule(input[0]), 1};
    }
    return MatchTokenByRules(condition, text, length);
}

int yywrap() {
    std::fprintf(Base->Out, "End Of File\n");
    std::fprintf(Base->Out, "END\n");
    return 1;
}

int yylex() {
    if (Shell->Standard.Data == nullptr) OpenSource(Shell->Standard, STDIN_FILENO);
    Shell->Condition = SC_COMMAND;
    for (;;) {
        InputSource& source = *Shell->Current;
        std::size_t available = AvailableLine(source);
        if (available == 0) {
            // Lines handed over in memory end with them, without the end lines of an input.
            if (Shell->Current == &Shell->Standard && source.Fd == MEMORY_SOURCE) return 0;
            if (yywrap() && Shell->YY_Standard_Buffer == nullptr) return 0;
            EndImport();
            continue;
        }
        char* text = source.Data + source.Pos;
        TokenMatch match = MatchToken(Shell->Condition, text, available);
        std::size_t length = match.Length;
        Shell->TokenColumn = static_cast<int32_t>(source.Pos - source.LineStart) + 1;
        // The token is terminated in place for the action; the character is put back after it.
        char hold = text[length];
        text[length] = '\0';
        source.Pos += length;
        // A token the reader does not take is given back whole, and the line is in error.
        auto give_back = [&](int rule) {
            source.Pos -= length;
            text[length] = hold;
            NoteLineError(rule);
            Shell->Condition = SC_ERROR;
        };
        switch (match.Rule) {
            case 1:
                CommandAdd(FormulaWeight(text + 3), 0);
                Shell->Condition = SC_ARGS;
                break;
            case 2:
                CommandAdd(0, 0);
                Shell->Condition = SC_ARGS;
                break;
            case 3:
                CommandAdd(0, 1);
                Shell->Condition = SC_ARGS;
                break;
            case 4:
                Shell->Mode = ARG_SET;
                Shell->DoPresolve = 1;
                Shell->Condition = SC_ARGS;
                break;
            case 5:
                Shell->Mode = ARG_WEIGHT;
                Shell->Condition = SC_ARGS;
                break;
            case 6:
                Shell->Mode = ARG_DEL;
                Shell->DoPresolve = 1;
                Shell->DoResetBounds = 1;
                Shell->Condition = SC_ARGS;
                break;
            case 7:
                DeleteUnusedVariables();
                if (Shell->ShowPrompt) std::fprintf(Base->Out, "unused variables deleted\n");
                break;
            case 8:
                CommandNew();
                Shell->Condition = SC_ARGS;
                break;
            case 9:
                Shell->ForVarNo = 0;
                Shell->Mode = ARG_VAL;
                Shell->Condition = SC_ARGS;
                break;
            case 10:
                Shell->Mode = ARG_HIDE;
                Shell->Condition = SC_ARGS;
                break;
            case 11:
                Shell->Mode = ARG_UNHIDE;
                Shell->Condition = SC_ARGS;
                break;
            case 12:
                ListValues();
                Shell->Condition = SC_ARGS;
                break;
            case 13:
                ListAllFormulas();
                Shell->Condition = SC_ARGS;
                break;
            case 14:
                PrintConstraintSet();
                Shell->Condition = SC_ARGS;
                break;
            case 15:
                StatusReport();
                Shell->Condition = SC_ARGS;
                break;
            case 16:
                source.Pos -= 1;
                text[length - 1] = '\0';
                AnalyseCommand(text);
                text[length - 1] = '\n';
                Shell->Condition = SC_ARGS;
                break;
            case 17: Shell->Condition = SC_RMODE; break;
            case 18: source.Pos -= 1; Exit(0);
            case 19: Shell->Condition = SC_IMPORT; break;
            case 20: source.Pos -= 1; break;
            case 21: Shell->RMode |= RMODE_POINTS; break;
            case 22: Shell->RMode |= RMODE_RADIUS; break;
            case 23: Shell->RMode |= RMODE_WOBBEL; break;
            case 24:
                if (ReadNumber(text)) give_back(24);
                break;
            case 25:
                if (ReadName(text)) give_back(25);
                break;
            case 26:
            case 27:
            case 28:
            case 29:
            case 32:
            case 33:
            case 34:
            case 35:
                if (ReadOperator(text)) give_back(match.Rule);
                break;
            case 30: ReadSign(1); break;
            case 31: ReadSign(-1); break;
            case 36:
            case 38: break;
            case 37: ImportFile(text); break;
            case 39: LineEnd(); break;
            case 40:
                if (Shell->Condition == SC_ERROR) {
                    // Rule 41 takes the rest of every line, which always ends with a newline: this
                    // guard only keeps a line without one from putting the scanner in a loop.
                    source.Pos = source.End;
                    break;
                }
                give_back(40);  // the character is pushed back for the rest of the line
                break;
            case 41: ErrorLine(text, length); break;
            case 42: {
                const int named = Solver.Why();
                if (!Shell->ShowPrompt) WriteReply(named);
                EndLine();
                break;
        }
        case 43: {
            const int result = HelpCommand(text, length);
            if (!Shell->ShowPrompt) WriteReply(result);
            EndLine();
            break;
        }
        default:
            // Every start condition's rules cover every character, so this cannot happen.
            text[length] = hold;
            ScannerFatal("fatal flex scanner internal error--no action found");
        }
        text[length] = hold;
    }
}

void ParseInput() {
    RunSession(isatty(STDIN_FILENO) ? 1 : 0);
    Exit(0);
}

void RunSession(int interactive) { RunSessionOn(STDIN_FILENO, interactive); }

namespace {

// The dialect of a session (1 interactive, 0 machine), and what reading any line needs.
void BeginDialect(int interactive) {
    Shell->ShowPrompt = interactive;
    Base->FlushEveryReply = interactive != 0;
    // The line state must hear of released variables (a library's solvers find the hook set).
    if (VariableReleaseHook != ForgetVariable) VariableReleaseHook = ForgetVariable;
    if (Shell->NewVars == nullptr) {
        Shell->MaxNewVars = 8;
        Shell->NewVars =
            static_cast<Variable**>(WatchMalloc(Shell->MaxNewVars * sizeof(Variable*)));
    }
}

}  // namespace

void RunSessionOn(int fd, int interactive) {
    BeginDialect(interactive);
    // On a terminal that echoes, the line editor reads standard input and shows the prompt.
    const bool edited = Shell->ShowPrompt && fd == STDIN_FILENO && StartLineEditing(PROMPT);
    if (Shell->ShowPrompt && !edited) {
        std::fprintf(Base->Out, "%s", PROMPT);
        std::fflush(Base->Out);
    }
    Shell->lineno = 1;
    Shell->sign = 1;
    // A session after one that read its input to the end (a test giving the solver one session
    // after another) reads its input afresh, the model and the variables the last "new"
    // announced kept; so does one on another descriptor, or after lines handed over.
    if (Shell->Standard.AtEof || Shell->Standard.Fd != fd) CloseSource(Shell->Standard);
    if (Shell->Standard.Data == nullptr) OpenSource(Shell->Standard, fd);
    yylex();
    StopLineEditing();
    std::fprintf(Base->Out, "End Of File\n");
    std::fprintf(Base->Out, "END\n");
}

namespace {

// The machine dialect for lines handed over, set up once; the source of lines is opened
// anew after a session on a descriptor.
void BeginLines() {
    if (!Shell->LinesBegun) {
        BeginDialect(0);
        Shell->lineno = 1;
        Shell->sign = 1;
        Shell->LinesBegun = true;
    }
    if (Shell->Standard.Fd != MEMORY_SOURCE) {
        CloseSource(Shell->Standard);
        OpenSource(Shell->Standard, MEMORY_SOURCE);
    }
}

// The reply of a line the reader answered without writing it.
int KeptReply(int reply) {
    Shell->KeepReply = false;
    return reply;
}

}  // namespace

int RunLine(const char* text, std::size_t length) {
    BeginLines();
    InputSource& source = Shell->Standard;
    while (source.End + length + 2 >= source.Size) {
        source.Size *= 2;
        source.Data = static_cast<char*>(WatchRealloc(source.Data, source.Size));
    }
    std::memcpy(source.Data + source.End, text, length);
    const std::size_t old_end = source.End;
    source.End += length;
    if (length == 0 || text[length - 1] != '\n') source.Data[source.End++] = '\n';
    DropCarriageReturns(source, old_end);
    source.AtEof = true;  // no more than these bytes: the scanner stops at their end
    Shell->KeepReply = true;
    Shell->Reply = 0;
    yylex();
    source.AtEof = false;
    return KeptReply(Shell->Reply);
}

int RunNew(Variable* const* vars, std::size_t count) {
    BeginLines();
    CommandNew();
    for (std::size_t i = 0; i < count; i++) AnnounceVariable(vars[i]);
    const int reply = Shell->Result;
    EndLine();
    return reply;
}

int RunVal(const double* values, std::size_t count) {
    BeginLines();
    Shell->ForVarNo = 0;
    Shell->Mode = ARG_VAL;
    int reply = 0;
    for (std::size_t i = 0; i < count && reply == 0; i++) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", values[i]);
        // A value the line cannot take puts the line in error, as a text line's would.
        if (GiveNewValue(text, values[i]) != 0) reply = -10;
    }
    if (reply == 0) reply = Shell->Result;
    EndLine();
    return reply;
}

void ResetShell() {
    StopLineEditing();
    if (Shell->YY_Standard_Buffer != nullptr) EndImport();
    CloseSource(Shell->Standard);
    Shell->Current = &Shell->Standard;
    Shell->StandardShowPrompt = 0;
    Shell->Condition = SC_COMMAND;
    WatchFree(Shell->NewVars);
    static_cast<ShellState&>(*Shell) = ShellState{};
    Shell->ShowPrompt = 0;
    Shell->LinesBegun = false;
}

}  // namespace zenkor
