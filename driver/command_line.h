// driver/command_line.h - the entry point of kolv: the two passes over the
// arguments, the banner, the help, the hand-over to the file search and the
// run summary.
#ifndef DRIVER_COMMAND_LINE_H
#define DRIVER_COMMAND_LINE_H

struct engine_options;
struct option_row;

// The row of the option table for a lower-case letter; null for a letter that
// is no option.
const option_row* find_option(char letter);

// The first argument before any "--" that is not an option (nor "--help" or
// "--version"), lower-cased in place in the argument vector; null until pass 2
// takes one.
extern char* source_file;
// Set by "/help" or "--help" in either pass.
extern int help_requested;
// Set by "--version" in either pass.
extern int version_requested;
// Position in the argument vector of the argument "--", after which every
// argument is a file pattern; 0 when there is none.
extern int dashes_at;
// The filter's "kolv - PATH": the file it formats for, lower-cased; null without.
extern char* filter_path;

// One pass (1 or 2) over argv[1] to argv[argc - 1], in order: lower-cases each
// argument in place and applies its option to the option record. Pass 2 also
// takes source_file and reports each invalid argument on standard error, adding
// 1 to error_count for it; pass 1 reports nothing. Every argument after the
// first "--" is a file pattern, also one that begins with "/".
void parse_arguments(int pass, int argc, char** argv);

// Applies the lower-cased option arg (a "/" and its letter first) to the option
// record. Returns 0, or -1 when it is invalid; unknown letters are ignored.
int apply_option(const char* arg);

// The signed decimal number at the start of text, after blanks and tabs and one
// optional sign; 0 without digits; anything after the digits is ignored. Values
// beyond the 16-bit range saturate at -32768 and 32767.
int parse_number(const char* text);

// Applies the lower-cased option arg to *engine as the command line applies it
// to the run's options, when its row in the option table shapes the text of a
// file. Returns 0, or -1 for any other argument or an invalid one.
int apply_layout_option(const char* arg, engine_options* engine);

// The whole run: resets the options and counters, reads the command line, prints
// the banner, serves the help or searches and updates the sources, prints the
// summary; "-" as the file specification runs the filter instead. Returns the
// exit status, the worst of the run's parts: 1 after the usage text, and for a
// pattern that matched no file after "--" or under /l and /d; else under /l and
// /d 2 when a file would change or could not be checked; else 0.
int run_kolv(int argc, char** argv);

#endif
