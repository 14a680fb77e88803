// driver/config.h - the style that .editorconfig files give the sources.
// For each source the .editorconfig files from its directory up to the one
// that says root = true are read, each once per run, and the sections that
// match its name give indent_style, indent_size, tab_width and kolv_options;
// the layout options of the command line win over them one at a time.
#ifndef DRIVER_CONFIG_H
#define DRIVER_CONFIG_H

#include "engine/formatter.h"
#include "platform/dos_dir.h"

// One directory of a walk with its configuration file, if it has one.
struct config_dir;

// Starts the configuration of a run from the lower-cased arguments: keeps the
// layout options of the command line, which are applied over every file's
// settings. With /v (opt_no_config) nothing is read.
void config_begin_run(int argc, char** argv);

// true once a configuration file of the run was reported (a bad line or value,
// a file that could not be read whole): the run then ends with status 1.
bool config_failed();
// Sets whether one was reported: a search that runs ahead of the files it
// hands over takes its reports back until their turn.
void config_set_failed(bool failed);

// The start directory of a walk, named dos_prefix and opened as dir: reads its
// .editorconfig and those of the directories above it. Null when the run
// reads no configuration. Ends the program when memory runs out.
config_dir* config_enter_start(const char* dos_prefix, const dos_dir* dir);
// The subdirectory named real_name (as on disk) below parent, opened as dir.
config_dir* config_enter_sub(config_dir* parent, const char* real_name, const dos_dir* dir);
// Gives up the directory entered last; harmless on null.
void config_leave(config_dir* d);

// Sets *out to the options of the file named real_name in d: those of the
// command line when no setting applies. Returns false when a configuration file
// that governs the file could not be read whole (the file is then left alone).
bool config_options_for(config_dir* d, const char* real_name, engine_options* out);

// The same for the file that the DOS path dos_path names, which need not
// exist (the filter's file).
bool config_options_for_path(const char* dos_path, engine_options* out);

// kolv --editorconfig [-f NAME] [-b VERSION] PATH...: prints the properties of
// each host path as key=value lines, under a "[PATH]" line when there are
// several. argv[0] is "--editorconfig". Returns the exit status.
int run_config_print(int argc, char** argv);

#endif
