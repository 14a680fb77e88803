// engine/conditionals.h - preprocessor lines and conditionals.
// A directive line starts in column 0 and is copied whole; each #else and #elif
// branch starts again from the indentation state saved at its #if.
#ifndef ENGINE_CONDITIONALS_H
#define ENGINE_CONDITIONALS_H

#include "engine/formatter.h"

// Entered on '#': copies the directive line with its backslash-continued lines
// and keeps cond_stack. Returns after the line's newline (line_start set) or at
// the end of input.
void copy_directive(formatter* f);

// Frees the snapshots of every open conditional, innermost first; cond_depth
// becomes 0.
void free_conditionals(formatter* f);

#endif
