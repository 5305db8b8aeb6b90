// The command scanner: reads the command language from standard input, and from one imported
// command file at a time, takes the longest token that a rule of the current start condition
// matches (the lowest rule number on ties) and runs that rule's action. The actions of the
// command keywords, the line end, lines in error and the import live here; the meaning of the
// argument tokens is the reader's (shell/reader.h).
#pragma once

#include <cstddef>

namespace zenkor {

// The start conditions: only the rules listed for a condition are active in it.
enum StartCondition : int {
    SC_COMMAND = 0,  // the command keyword at the start of a line
    SC_ARGS = 1,     // formula tokens and command arguments
    SC_RMODE = 2,    // the rmode words
    SC_IMPORT = 3,   // the file name of "import"
    SC_ERROR = 4,    // skipping the rest of a line in error
};

constexpr std::size_t INPUT_BUFFER_SIZE = 16384;  // initial buffer per input source

// The winning rule at the start of `text` (the rest of the input, at least through the next
// newline or to the end of the source) in start condition `condition`, and the length of its
// token. Rule 0 with length 0 when no rule matches a non-empty prefix.
struct TokenMatch {
    int Rule;
    std::size_t Length;
};
TokenMatch MatchToken(int condition, const char* text, std::size_t length);
// The same by trying every rule of the condition; MatchToken takes a shorter way for the
// commonest tokens and must agree with this.
TokenMatch MatchTokenByRules(int condition, const char* text, std::size_t length);

// The command loop: sets the dialect, writes the first prompt, scans standard input to its
// end, writes "End Of File" and "END" once more and exits with 0. Never returns.
[[noreturn]] void ParseInput();

// One session on standard input in the given dialect (1 interactive, 0 machine), to the end
// of standard input; writes "End Of File" and "END" once more and returns. "exit" and fatal
// conditions end the process through Exit as always.
void RunSession(int interactive);

// The same on the descriptor `fd` (which stays open).
void RunSessionOn(int fd, int interactive);

// The library's ways in, in the machine dialect: one line (a final newline may be missing) to
// its end, its reply returned instead of written; "new" with these variables; "val" with
// these values (a value the line cannot take makes the reply -10, as a line in error). The
// solution goes where the session's Changes say (see shell/session.h).
int RunLine(const char* text, std::size_t length);
struct Variable;
int RunNew(Variable* const* vars, std::size_t count);
int RunVal(const double* values, std::size_t count);

// Closes the input sources and clears the line state, as at start-up.
void ResetShell();

// Scans and executes commands until standard input ends, then returns 0.
int yylex();

// Called when an input source is exhausted: writes "End Of File\n" and "END\n" to standard
// output and returns nonzero (the source has no further input).
int yywrap();

}  // namespace zenkor
