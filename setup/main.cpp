// setup/main.cpp - the program kolvinst.
// Everything but the process entry lives in setup/setup.
#include "setup/setup.h"

int main(int, char** argv) { return run_setup(argv[0]); }
