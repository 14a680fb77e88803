// setup/setup.h - the installation dialogue of kolvinst.
// A state machine proposes a directory, takes the user's path, makes missing
// directories on request and copies the image kolv222.bin beside the program there.
#ifndef SETUP_SETUP_H
#define SETUP_SETUP_H

#include "platform/dos_status.h"
#include "platform/dos_stream.h"

// States of the dialogue; setup.state holds one of them.
enum {
    SETUP_CHECK_IMAGE = 0,   // look for the image and open it
    SETUP_DEFAULT_PATH = 1,  // propose a target from the probed programs or the current dir
    SETUP_ASK_PATH = 2,      // show the target and read an answer
    SETUP_CHECK_DIR = 3,     // make sure the target's directory exists
    SETUP_COPY = 4,          // copy the image to the target
    SETUP_FINISH = 5,        // print the closing text and end
};

enum {
    SETUP_ANSWER_SIZE = 128,  // an answer line of 127 bytes, line end included, and the NUL
    SETUP_CREATE_SIZE = 4,    // the answer to the create question: 3 bytes and the NUL
};

struct setup_record {
    char setup_drive[3];                  // drive of the running program ("c:"), lower case
    char setup_dir[DOS_PATH_MAX];         // its directory, lower case, ending in a separator
    char image_path[DOS_PATH_MAX];        // the image: setup drive and dir, "kolv222.bin"
    dos_stream image;                     // the image, open from the image check to the copy's end
    char target_path[DOS_PATH_MAX];       // the file to create
    char split_drive[3];                  // parts of the last path split: drive or ""
    char split_dir[DOS_PATH_MAX];         //   directory, up to and including the last separator
    char split_name[DOS_NAME_MAX + 1];    //   name
    char split_ext[DOS_NAME_MAX + 1];     //   extension with its dot, or ""
    char answer[SETUP_ANSWER_SIZE];       // the last answer at the path prompt
    int install_failed;                   // an error has made the installation fail
    int input_ended;                      // standard input gave no more answers
    int dir_failed;                       // a directory step has failed: the end of input
                                          //   then fails the setup instead of accepting
    int state;                            // SETUP_ code of the current state
};

extern setup_record setup;  // the one instance

// Gives the record its starting values; the image stream is marked closed.
void setup_reset();

// Runs the whole dialogue for the program started as argv0 (its fallback own path)
// and returns the exit status: 0 when the image was installed, 1 when the
// installation failed or the user quit with q.
int run_setup(const char* argv0);

// Answers a command line that holds arguments, installing nothing: "--help" alone
// prints the usage line on standard output and "--version" alone the version,
// both with result 0; anything else prints the usage line on standard error and
// gives 1.
int answer_arguments(int argc, char** argv);

#endif
