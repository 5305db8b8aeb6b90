// The reset of every module, from the top down: the shell drops its pointers first, then the
// engine its tasks and solutions, then the store its queue, formulas and variables.
#include "engine/reset.h"

#include "base/diagnostics.h"
#include "base/session.h"
#include "base/settings.h"
#include "base/state.h"
#include "engine/solution.h"
#include "engine/solve.h"
#include "engine/taskqueue.h"
#include "kinds/session.h"
#include "kinds/solve.circle.h"
#include "messages/fork.h"
#include "messages/statistics.h"
#include "shell/scanner.h"
#include "store/formula.h"
#include "store/queue.h"
#include "store/variable.h"

namespace zenkor {

void ResetSolver() {
    ResetShell();
    ResetTaskQueue();
    ResetSolution();
    ResetSolveDriver();
    ResetQueue();
    ResetFormulas();
    ResetVariables();
    ResetReceivedFormulas();
    ResetStatistics();
    ResetDiagnostics();
    Base->Zenkor = Settings{};
    Base->State = STATE_NORMAL;
    Kinds->UnsolveableVar = nullptr;
    InitSolveCircle();
}

}  // namespace zenkor
