// driver/update.h - the update cycle of one source file: format into a
// temporary file beside it, ask if asked to, keep the backup, replace.
#ifndef DRIVER_UPDATE_H
#define DRIVER_UPDATE_H

#include "platform/dos_dir.h"

// Updates the file named by current_path (resolved as the user's file names are,
// without regard to case). Returns 0 when it was replaced by its formatted text,
// 1 when its formatted text is its old text and it was left untouched (only
// under /u), -1 when it was left as it was, -2 when it was left and the user
// asked to stop the run. Under /l and /d it hands the file to check_file and
// returns its result.
int process_file();

// Starts a run of process_entry calls: a backup that one of them made is never
// replaced by a later one. process_file is a run of its own.
void begin_update_run();

// The same for the file that the search found: the entry named exactly name in
// the open directory dir, which must still be the file id. current_path names it
// in the messages.
int process_entry(const dos_dir* dir, const char* name, const dos_file_id* id);

#endif
