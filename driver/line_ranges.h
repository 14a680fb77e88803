// driver/line_ranges.h - the line ranges of /r.
// Each /r:a-b (or /r:a for one line) adds lines a to b to the lines that the
// run re-indents; every other line of each file keeps its leading whitespace.
#ifndef DRIVER_LINE_RANGES_H
#define DRIVER_LINE_RANGES_H

// Adds the range of the lower-cased argument arg ("/r" and its value) to
// options.engine, which then holds the ranges of the command line so far in
// ascending order, overlapping and adjoining ones joined: applying the same
// argument again changes nothing. Returns 0, or -1 when arg is not "/r:A" or
// "/r:A-B" with decimal numbers 1 <= A <= B and nothing else. Ends the run
// with the allocation message when no memory is left.
int option_range(const char* arg);

#endif
