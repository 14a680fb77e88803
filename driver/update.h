// driver/update.h - the update cycle of one source file: format into a
// temporary file beside it, ask if asked to, keep the backup, replace.
#ifndef DRIVER_UPDATE_H
#define DRIVER_UPDATE_H

// Updates the file named by current_path. Returns 0 when it was replaced by its
// formatted text, 1 when its formatted text is its old text and it was left
// untouched (only under /u), -1 when it was left as it was, -2 when it was left
// and the user asked to stop the run. Under /l and /d it hands the file to
// check_file and returns its result.
int process_file();

#endif
