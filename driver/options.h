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

// How an option's letter reads what follows it.
enum option_kind {
    OPTION_FLAG,      // sets the field to value, whatever follows the letter
    OPTION_EXACT,     // sets the field to value; nothing may follow the letter
    OPTION_STYLE,     // adds the bit value to the field; nothing may follow the letter
    OPTION_COUNT,     // ":n": the field becomes n, at least 1
    OPTION_INDENT,    // ":n": the field becomes n, or 1 for less
    OPTION_STEP,      // ":n": the field becomes n, 1 to 16
    OPTION_TABS,      // "n" clears the field (no tabs); ":n" sets the tab size, 1 to 8,
                      // and a size below 1 means 8 without tabs
    OPTION_COMMENTS,  // "n" clears the field (comments as they are); "i:n" their shift
    OPTION_BACKUP,    // "n" clears the field (no backup); ":ext" sets the extension
    OPTION_RANGE,     // ":a" or ":a-b": lines a to b are re-indented
    OPTION_HELP,      // the whole word "/help"
};

// One letter of the command line and what it sets: a field of the run's record
// or of the engine's options (null where the kind names its own).
struct option_row {
    char letter;
    option_kind kind;
    bool layout;                  // shapes a file's text: a configuration file may give it
    int options_record::*run;     // the field in the run's record, or null
    int engine_options::*engine;  // the field in the engine's options, or null
    int value;                    // OPTION_FLAG, OPTION_EXACT: the value; OPTION_STYLE: the bit
};

// Puts every option back to its default, the engine's from
// default_engine_options(); opt_workers becomes 1, which the command line makes
// the number of processors online unless /j says otherwise.
void reset_options();

#endif
