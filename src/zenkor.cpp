// The program's entry: everything else lives in the library.
#include "shell/main.h"

int main(int argc, char** argv) { return zenkor::Main(argc, argv); }
