// engine/brackets.h - runs of parentheses and square brackets.
// Continuation lines inside a run line up after the innermost open bracket.
#ifndef ENGINE_BRACKETS_H
#define ENGINE_BRACKETS_H

#include "engine/formatter.h"

// Copies from cur_ch up to and including the bracket that closes the first one
// opened, with what stands before it. An opening brace while a bracket is open
// opens a brace block inside the run, formatted as any block, after which the
// run goes on with its brackets. Returns on the character after the closing
// bracket, on a brace that means a missing closer (reported; the open brackets
// are dropped), or at the end of input.
void copy_bracketed(formatter* f);
// The same for the condition of a keyword statement, where an opening brace
// directly inside the condition's own parenthesis means the missing closer.
void copy_condition(formatter* f);
// Finishes a run that the statement loop's walk began: the brackets it pushed
// above f->walk_floor are the run's own.
void copy_walked_run(formatter* f);
// With the bracket step, a bracket that is the last thing on its line (but for
// blanks and comments) gives its continuation lines the step from the line
// that holds it: its level, on top, hangs.
void hang_bracket(formatter* f);

#endif
