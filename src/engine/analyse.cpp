// The constraint graph analysis: a placeholder until the analysis is built.
#include "engine/analyse.h"

namespace zenkor {

void Analyse(int, int) {}

}  // namespace zenkor
