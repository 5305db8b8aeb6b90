// Reasons, for the interactive dialect: after the messages of a line in error or of a refused
// formula, one line in English that names the column where the line goes wrong and what is
// wrong there, such as
//     column 5: a term of a linear formula needs its coefficient: add 1 w.v = 3
// Columns count bytes from 1 at the start of the line. Nothing here runs in the machine
// dialect, whose output stays as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "store/formula_record.h"

namespace zenkor {

constexpr std::size_t REASON_SIZE = 240;  // a reason longer than this is cut short

struct LineReason {
    int32_t Column = 0;           // 0: the reason names no column
    char Text[REASON_SIZE] = {};  // empty: there is no reason to give
};

// Where a term of the formula being read was written.
struct TermOrigin {
    int32_t Column;  // of the token that gave the term
    int32_t Point;   // 1: one of the two terms of a point (a name without a dot)
};

// Why the scanner gives up on its line at byte `at` of `line` (the whole line, `length` bytes
// with its line end): `condition` is the start condition it was in, `rule` the rule of the
// token it could not take there (40 for a character no rule takes). Reads the shell's state as
// the refused token left it.
void ExplainLineError(int condition, int rule, const char* line, std::size_t length,
                      std::size_t at, LineReason* reason);

// Why the checker will refuse the formula because of its operator or the shape of its terms,
// computed before the check, which deletes the formula it refuses: the reason is left empty
// when operator and shape are right. `origins` tells where each term was written and
// `operator_column` where the last operator was; `line` (without its line end; may be null)
// gives the line again with the coefficients it lacks.
void ExplainFormulaShape(const Formula* formula, const TermOrigin* origins,
                         int32_t operator_column, const char* line, std::size_t length,
                         LineReason* reason);

// Why a formula of `type` with the right shape was refused or dropped (`checked`, the result
// of CheckFormula): no variable left in a linear formula, a point equated with itself.
void ExplainReduction(int type, int checked, int32_t operator_column, LineReason* reason);

// Writes "column N: reason" (or the reason alone) and a line end; nothing for an empty reason.
void WriteReason(FILE* stream, const LineReason& reason);

}  // namespace zenkor
