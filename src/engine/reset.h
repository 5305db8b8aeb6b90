// The whole solver back to its start-up state in one call: every formula, variable, queued
// formula, task, stored solution, setting and line state goes, and the circle solver's hidden
// variable is made again. For drivers that run many sessions in one process and for tests.
#pragma once

namespace zenkor {

void ResetSolver();

}  // namespace zenkor
