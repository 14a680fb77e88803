// setup/main.cpp - the program kolvinst.
// Everything but the process entry lives in setup/setup. Before anything is
// opened, descriptors 0, 1 and 2 are made sure to be open, so that with standard
// input closed no file that the setup opens is read as the answers, and a write
// past the file size limit is made a write error rather than a kill. Any
// argument is answered without a dialogue: nothing is ever installed for it.
#include "platform/dos_process.h"
#include "setup/setup.h"

int main(int argc, char** argv) {
    if (!dos_guard_std_descriptors()) {
        return 1;
    }
    dos_ignore_size_limit_signal();
    dos_program_arguments(&argc, &argv);
    if (argc > 1) {
        return answer_arguments(argc, argv);
    }
    return run_setup(argv[0]);
}
