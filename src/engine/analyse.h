// The constraint graph analysis of the "ana" command. Not built yet: the command is read and
// answered, and the analysis itself does nothing.
#pragma once

namespace zenkor {

// Analyses the constraint graph with the two parameters of the "ana" line (0 when not given).
void Analyse(int first, int second);

}  // namespace zenkor
