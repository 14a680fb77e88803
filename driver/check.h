// driver/check.h - the check mode (/l and /d): what an update would change,
// with nothing written. A text is formatted in memory and compared with its
// old text; the list or the diff goes to standard output.
#ifndef DRIVER_CHECK_H
#define DRIVER_CHECK_H

#include <cstddef>
#include <string>

#include "engine/formatter.h"
#include "platform/dos_dir.h"
#include "platform/dos_stream.h"

// Formats the len bytes at text with the engine options engine into *out, the
// text after a Ctrl-Z kept. Each message goes to print_located_message naming
// path. Returns 0 when the whole text was formatted; -1 when it was not (the
// nesting limit or a failed stream, reported), -2 when memory ran out (the
// message printed; the caller ends the program).
int format_in_memory(const char* path, const char* text, size_t len, const engine_options* engine,
                     std::string* out);

// Appends every byte that the open reading stream in still gives to *text, then
// closes in. Returns 0, or -1 after a read error.
int read_and_close(dos_stream* in, std::string* text);

// Reports a text under /l (its path on a line) or /d (the diff, naming path)
// when new_text differs from old_text. Returns 0 when it differs, 1 when not,
// -1 when standard output could not be written.
int report_check(const char* path, const std::string& old_text, const std::string& new_text);

// Checks the file that the search found, the entry named exactly name in the
// open directory dir that must still be the file id, formatted with engine,
// and reports it under the host path of dos_path, its DOS path. A null engine (its
// configuration could not be read) leaves the file unchecked, reported. Returns 0 when its text would change, 1 when not, -1 when it could not be
// read or formatted (reported on standard error). Ends the program when memory
// runs out.
int check_file(const char* dos_path, const dos_dir* dir, const char* name,
               const dos_file_id* id, const engine_options* engine);

#endif
