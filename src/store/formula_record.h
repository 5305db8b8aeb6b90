// The formula and term records, the formula type codes and the queue reasons. A formula is a
// typed, weighted, numbered, null-terminated array of terms; OR alternatives hang off the
// top-level formula through OrNext, and every member of a chain has OrRoot = the top-level one.
#pragma once

#include <cstdint>

namespace zenkor {

struct Variable;

enum FormulaType : uint8_t {
    FT_EQ = 1,          // "="   c1 x1 ... ck xk K
    FT_GE = 2,          // ">="
    FT_LE = 3,          // "<="
    FT_L_EQ = 4,        // "L="
    FT_P_EQ = 5,        // "P="  x1 y1 x2 y2
    FT_R_EQ = 6,        // "R="  x1 y1 r x2 y2
    FT_PRODUCT = 7,     // a b c: a*b = c
    FT_MAX = 8,         // "=Max" m a1 ... ak
    FT_FIX = 9,         // "fix:" one term
    FT_UNSPECIFIED = 10 // operator not read yet
};

// Reasons with which a formula is queued; bits, or-ed while the formula waits.
constexpr uint8_t REASON_BOUND = 1;  // a bound of one of its variables was tightened
constexpr uint8_t REASON_VALUE = 2;  // a value of one of its variables changed
constexpr uint8_t REASON_ALL = 3;    // the formula enters as a whole

// ModeBits of a circle formula: the ways in which it may be repaired (the "rmode" words).
constexpr uint32_t RMODE_POINTS = 1u << 31;  // move a point radially onto the circle
constexpr uint32_t RMODE_RADIUS = 1u << 30;  // give the radius the distance
constexpr uint32_t RMODE_WOBBEL = 1u << 29;  // nudge a point, then move it
constexpr uint32_t RMODE_ALL = RMODE_POINTS | RMODE_RADIUS | RMODE_WOBBEL;

constexpr int32_t TERM_CONST = 0;
constexpr int32_t TERM_VAR = 1;

struct Term {
    int32_t Type;  // TERM_VAR or TERM_CONST
    union {
        Variable* VarRef;   // variable term (not owned)
        double ConstValue;  // constant term
    };
};

// The fields that propagation and the analysis read for every neighbour come first, next to
// Terms, so that they share its cache line.
struct Formula {
    Term** Terms;         // owned, null-terminated; null while there is no term
    FormulaType Type;
    uint8_t NTerms;       // at most MAX_TERMS
    uint8_t IsTrue;       // holds for good; Push ignores it
    uint8_t QueueReason;  // or-ed reasons; nonzero exactly while queued
    uint8_t Weight;       // 0..10, also the queue level (0 served first)
    uint8_t Cluster;      // mark of the constraint graph analysis
    uint8_t Attachment;   // OR dispatch state: 0 open, 1 handed to a task, 2 chosen here (a
                          // formula without alternatives is marked 2 under trace only)
    uint8_t Variant;      // solving variant the solver committed to in this branch
    Formula* QueueNext;   // next formula on the same queue level
    Formula* OrRoot;      // first alternative of the chain; a plain formula points to itself
    Formula* OrNext;      // next alternative; null for the last one and for plain formulas
    Formula* Next;        // next top-level formula in `Constraints`
    Formula* Prev;        // previous top-level formula; null for the first and outside the list
    int32_t Number;       // key in the formula number index, 1 .. MAX_FORMULA_NUMBER
    int32_t NEval;        // times the solve driver took the formula up in this solve
    uint32_t ModeBits;    // option bits fixed when read (circle modes, product operator)
    uint8_t LastCluster;  // last nonzero Cluster
    uint8_t TermsRefused : 1;  // a term append was refused (too many terms): reject the formula
    uint8_t StateLogged : 1;   // the search's state log holds this formula's state from its start
    // The last bound derivation found no contradiction, and no bound of its variables has
    // changed since it began: a derivation now would derive the bounds in place already. Set
    // by the derivation of linear formulas only.
    uint8_t BoundsDerived : 1;
    // The terms are c x c y d: two constant coefficients other than 0, each with a variable,
    // and a constant, the form of most linear formulas. Kept by every change of the term list.
    uint8_t TwoVariableForm : 1;
    uint8_t TermsPooled;  // Terms is a pooled block of this many slots (4 or 6); 0 a heap block
};

// The sizes a model's memory figures are made of, on a 64-bit host.
static_assert(sizeof(void*) != 8 || (sizeof(Formula) == 72 && sizeof(Term) == 16));

}  // namespace zenkor
