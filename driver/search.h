// driver/search.h - the walk over the source files that match the file
// specification, down to opt_subdir_levels levels of subdirectories.
#ifndef DRIVER_SEARCH_H
#define DRIVER_SEARCH_H

#include "platform/dos_status.h"

struct update_run;

// Processes every matching file as a run with the record run, whose counters
// then hold its sums: prints the file's lower-cased path on standard output
// (not under /l and /d, whose output is the check's own) and calls process_entry;
// stops when process_entry returns UPDATE_STOP.
void search_sources(update_run* run, const char* source_file);

// Whether name, in any case, is the name of one of the matching files that the
// search listed in the directory in hand, or one that another pattern of the
// run lists or would list there (its name part matches, and it starts in this
// directory or in one above within the /s:n levels).
bool is_listed_source(const char* name);

// Runs the search of each of the count patterns in order, as one run: the
// counters add up over them, and a file that an earlier pattern found (the same
// entry of the same directory, however the patterns name it) is not processed
// again. After the walk of a pattern that matched no file, "\nno files found
// for: %s\n" names it on standard error. Stops after the pattern in which
// process_entry returned UPDATE_STOP. Returns the number of patterns that matched nothing.
// A pattern whose entry in no_dos_name (when given) is nonzero is not walked: it
// matches nothing.
int search_patterns(update_run* run, char* const* patterns, int count,
                    const char* no_dos_name = nullptr);

// Byte order of two names (unsigned bytes, NUL included); -1, 0 or 1.
int compare_names(const char* a, const char* b);

#endif
