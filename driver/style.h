// driver/style.h - /x: the layout options that fit the code best. The matched
// files (a sample spread over a large tree) are formatted in memory with sets
// of candidate options; the set that changes the fewest non-blank lines is
// printed with its share, then as an .editorconfig section. Nothing is written.
#ifndef DRIVER_STYLE_H
#define DRIVER_STYLE_H

#include <string>

#include "engine/formatter.h"

enum {
    STYLE_SAMPLE_MAX = 2000,  // files formatted at most: a larger tree is sampled
    STYLE_AXIS_VALUES = 8,    // values of one axis at most, the default included
    STYLE_AXES_MAX = 32,      // axes at most
};

// One choice of the search: values[0] is "", the default (no option); the
// others are options as written on the command line, ended by a null entry.
struct style_axis {
    const char* values[STYLE_AXIS_VALUES];
};

// The axes that the search chooses on, one row per option that shapes layout.
extern const style_axis style_axes[];
extern const int style_axis_count;

// A set of options: the value each axis takes (0: its default).
struct style_choice {
    int value[STYLE_AXES_MAX];
};

// Starts a search: no file seen, the sample empty.
void begin_style_search();

// Whether the next matched file goes into the sample; called once per matched
// file, in the order of the walk. The sample keeps every stride-th file, the
// stride doubling whenever the sample would grow past STYLE_SAMPLE_MAX, so that
// it stays spread over the whole walk.
bool style_wants_file();

// Takes the text of the file that style_wants_file last accepted (moved out of
// *text); name, as on disk, gives its extension for the .editorconfig section.
void style_take_file(const char* name, std::string* text);

// The engine options of choice: the defaults with each chosen option applied as
// the command line applies it.
engine_options style_options(const style_choice& choice);

// The chosen options as on the command line, separated by blanks; "" for none.
std::string style_text(const style_choice& choice);

// How many non-blank lines of the sample each of the n option sets opt[i]
// changes, into changed[i], formatted with up to workers threads; a file that
// cannot be formatted whole (too deep) counts as unchanged. Returns false when
// memory ran out.
bool style_count_changes(const engine_options* opt, int n, long long* changed, int workers);

// The non-blank lines of the sample (up to a Ctrl-Z), and its files.
long long style_sample_lines();
int style_sample_files();

// The greedy search from no options: each round takes the one change of one
// axis that changes the fewest lines, as long as it changes fewer than before.
// Where none does, each other value of the step and of the tabs is tried, held
// while the same rounds go on over the other axes, and the search goes on from
// the best of those that ends lower than before. At the end it drops every
// option whose default does as well. Returns false when
// memory ran out; *changed and *unformatted (no options) count lines. Its first
// pass leaves the files that cannot be formatted whole out of the sample.
bool style_search(int workers, style_choice* best, long long* changed, long long* unformatted);

// Searches and prints the set, its share and the .editorconfig section on
// standard output, and a note when the tree was sampled. Returns the exit
// status: 0, or 1 when memory ran out (reported).
int report_style(int workers);

#endif
