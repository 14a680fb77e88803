// driver/main.cpp - the program kolv.
// Everything but the process entry lives in driver/command_line.
#include "driver/command_line.h"

int main(int argc, char** argv) { return run_kolv(argc, argv); }
