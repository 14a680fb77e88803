// driver/diff.h - the unified diff of a source's old text against its new one.
// Lines are compared by position (line n of the old text with line n of the new
// one), which is the least diff when the texts differ only inside lines, as they
// do after a re-indent; other pairs of texts still get a diff that applies.
#ifndef DRIVER_DIFF_H
#define DRIVER_DIFF_H

#include <cstddef>
#include <string>

enum { DIFF_CONTEXT = 3 };  // unchanged lines shown around each change

// Appends to out the diff that turns old_text into new_text: the lines
// "--- PATH" and "+++ PATH" (path quoted with C escapes where it holds a blank,
// a quote, a backslash or a control byte), then hunks under "@@ -a,b +c,d @@"
// headers. A line keeps its own line end (LF, CR LF or none); a last line
// without one is followed by "\ No newline at end of file". Appends nothing
// and returns 0 when the texts are equal; returns 1 otherwise.
int append_unified_diff(const char* path, const char* old_text, size_t old_len,
                        const char* new_text, size_t new_len, std::string* out);

// Appends path as the diff's headers write it: as it is, or in double quotes
// with C escapes where it holds a blank, a quote, a backslash or a control byte
// (so that a name holding a newline stays on one line).
void append_quoted_path(std::string* out, const char* path);

#endif
