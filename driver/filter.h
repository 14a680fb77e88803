// driver/filter.h - kolv as a filter for editors: the text on standard input,
// formatted, on standard output, and nothing else.
#ifndef DRIVER_FILTER_H
#define DRIVER_FILTER_H

// Reads all of standard input and writes it formatted to standard output once
// the whole text is formatted; under /l and /d it reports the text as
// "<stdin>" instead. Messages go to standard error as "<stdin>:LINE: MESSAGE".
// With path (a DOS path, null without), the text is the file path names: it is
// formatted with the configuration of that file and named by its host path in
// the messages. A text that cannot be formatted (read error, nesting limit,
// memory, a configuration file that was reported) comes back whole and unchanged
// (not under /l and /d). Returns the exit status: 0; 2 under /l and /d when
// the text would change; 1 when it could not be formatted.
int run_filter(const char* path);

// Copies standard input to standard output unchanged, so that an editor that
// runs the filter with a bad argument keeps its text.
void filter_echo();

#endif
