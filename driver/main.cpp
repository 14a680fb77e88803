// driver/main.cpp - the program kolv.
// Everything but the process entry lives in driver/command_line. Before anything
// is opened, descriptors 0, 1 and 2 are made sure to be open, so that no file
// takes the place of a closed one and receives the messages meant for it, and a
// write past the file size limit is made a write error rather than a kill.
#include "driver/command_line.h"
#include "platform/dos_process.h"

int main(int argc, char** argv) {
    if (!dos_guard_std_descriptors()) {
        return 1;
    }
    dos_ignore_size_limit_signal();
    dos_program_arguments(&argc, &argv);
    return run_kolv(argc, argv);
}
