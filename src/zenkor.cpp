// The program's entry: everything else lives in the library.
#include "engine/solve.h"
#include "shell/main.h"

int main(int argc, char** argv) {
    zenkor::InstallSolver();
    return zenkor::Main(argc, argv);
}
