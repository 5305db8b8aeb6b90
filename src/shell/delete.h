// Formula deletion. Deleting a formula takes it out of the queue, the number index, the
// Dependents of its variables, its list or OR chain and the count Zenkor.NFormulas, and deletes
// the variables that only it used (unless Zenkor.Persistent; private variables always stay).
// The order of the remaining formulas and alternatives never changes; a deleted root's next
// alternative takes its place in Constraints.
#pragma once

#include "store/formula_record.h"

namespace zenkor {

// Removes and releases the formula, its terms and the variables that only it used. Returns the
// same pointer, which is no longer valid: the caller must drop every pointer it holds to it.
Formula* DeleteFormula(Formula* formula);

// Unlinks the formula from its OR chain and releases the record (its terms must be gone). For a
// root: the new root (its former OrNext, now OrRoot of the rest of the chain) or null when it
// had no alternative; for a later alternative: the alternative before it. Constraints is not
// touched: DeleteFormula puts a new root into the root's place.
Formula* DeleteOrFormula(Formula* formula);

}  // namespace zenkor
