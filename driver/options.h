// driver/options.h - the option record of a run.
// Filled by the command line before any file is processed; the update cycle
// clears opt_acknowledge when the user answers "a".
#ifndef DRIVER_OPTIONS_H
#define DRIVER_OPTIONS_H

#include "engine/formatter.h"

enum { BACKUP_EXT_SIZE = 5 };  // "." plus at most 3 characters plus NUL

enum {
    CHECK_NONE = 0,  // files are updated
    CHECK_LIST = 1,  // /l: nothing is written; the paths of the files that would change
    CHECK_DIFF = 2,  // /d: nothing is written; a unified diff of each file that would change
    CHECK_STYLE = 3, // /x: nothing is written; the layout options that fit the files best
};

struct options_record {
    int opt_backup;                        // keep a backup of each updated file
    char opt_backup_ext[BACKUP_EXT_SIZE];  // backup extension, lower case, with its dot
    int opt_acknowledge;                   // ask before each update
    int opt_subdir_levels;                 // levels of subdirectories searched
    int opt_changed_only;                  // /u: a file whose text stays the same is not rewritten
    int opt_check;                         // CHECK_ code: /l or /d, the later one wins
    int opt_workers;                       // /j: threads that update files; 1 runs in one
    int opt_quiet;                         // /q: only the messages about problems, "PATH: ..."
    int opt_no_config;                     // /v: no .editorconfig is read
    // The indentation, tab, comment and style options of the run, which every
    // pass of the engine formats with.
    engine_options engine;
};

extern options_record options;

// Puts every option back to its default, the engine's from
// default_engine_options(); opt_workers becomes 1, which the command line makes
// the number of processors online unless /j says otherwise.
void reset_options();

#endif
