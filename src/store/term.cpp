// Term operations, ages and the side choice. A term is a variable (not owned, the formula is
// in its Dependents) or a constant. Ages are time marks: smaller is older; terms that must not
// move report FIXED_TIME_MARK. Age lists hold at most AGE_LIST_ENTRIES indices, oldest first,
// and are always terminated by -1 inside their AGE_LIST_SIZE slots.
#include "store/term.h"

#include <cmath>
#include <cstdio>

#include "base/session.h"
#include "base/settings.h"
#include "base/state.h"
#include "store/session.h"
#include "store/textbuffer.h"
#include "store/variable.h"

namespace zenkor {

namespace {

// The age of a side: its youngest changeable term, NO_FREE_TIME_MARK when it has none.
uint32_t SideAge(const Term* a, const Term* b) {
    bool any = false;
    uint32_t age = 0;
    for (const Term* term : {a, b}) {
        if (!IsFreeTerm(term)) continue;
        const uint32_t mark = GetTermTimeMark(term);
        if (!any || mark > age) age = mark;
        any = true;
    }
    return any ? age : NO_FREE_TIME_MARK;
}

}  // namespace

// Trace line of the setters: "  name OP value #neval (Old value: v)".
void TraceTermChange(const Variable* var, const char* op, double value) {
    std::fprintf(Base->Out, "  %s %s %f #%d (Old value: %f)\n", var->Name, op, value, var->NEval,
                 var->Value);
}

const char* ValueString(const Term* term) {
    if (term->Type == TERM_VAR) return VarValueString(term->VarRef);
    TextClear(Store->ConstText);
    TextAppendNumber(Store->ConstText, term->ConstValue);
    return TextData(Store->ConstText);
}


// A constant term behaves like a variable fixed at its value.
bool IsValidLowerBound(const Term* term, double bound) {
    const double upper = term->Type == TERM_VAR ? term->VarRef->UpperBound : term->ConstValue;
    return bound <= upper + BOUND_EPS;
}

bool IsValidUpperBound(const Term* term, double bound) {
    const double lower = term->Type == TERM_VAR ? term->VarRef->LowerBound : term->ConstValue;
    return bound >= lower - BOUND_EPS;
}


int SetTermNearestValue(Term* term, double value) {
    if (term->Type != TERM_VAR) return 0;  // the nearest value of a constant is the constant
    return SetVarNearestValue(term->VarRef, value);
}

int SetTermConst(Term* term, double value) {
    if (term->Type != TERM_VAR) {
        if (term->ConstValue == value) return 0;
        Flag("SaveConst: Overriding const!");
        return 1;
    }
    return SaveConst(term->VarRef, value);
}

int SetLowerBound(Term* term, double bound) {
    if (term->Type == TERM_VAR && Base->Zenkor.Verbose &&
        std::fabs(bound - term->VarRef->LowerBound) > Base->Zenkor.Epsilon)
        TraceTermChange(term->VarRef, ":<", bound);
    if (!IsValidLowerBound(term, bound)) {
        Flag("SetLowerBound: Overriding Lower Bound!");
        return 1;
    }
    return term->Type == TERM_VAR ? SetVarLowerBound(term->VarRef, bound) : 0;
}

int SetUpperBound(Term* term, double bound) {
    if (term->Type == TERM_VAR && Base->Zenkor.Verbose &&
        std::fabs(term->VarRef->UpperBound - bound) > Base->Zenkor.Epsilon)
        TraceTermChange(term->VarRef, ":>", bound);
    if (!IsValidUpperBound(term, bound)) {
        Flag("SetUpperBound: Overriding Upper Bound!");
        return 1;
    }
    return term->Type == TERM_VAR ? SetVarUpperBound(term->VarRef, bound) : 0;
}

bool SearchOlderSide(const Term* a, const Term* b, const Term* c, const Term* d) {
    return SideAge(a, b) <= SideAge(c, d);
}

int IncTimeMark(Term* term) {
    if (term->Type != TERM_VAR) return 0;
    return IncVarTimeMark(term->VarRef);
}

void PushTerm(Term* term, int reason) {
    if (term->Type == TERM_VAR) PushVariable(term->VarRef, reason);
}

}  // namespace zenkor
