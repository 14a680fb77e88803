// engine/brackets.h - runs of parentheses and square brackets.
// Continuation lines inside a run line up after the innermost open bracket.
#ifndef ENGINE_BRACKETS_H
#define ENGINE_BRACKETS_H

// Copies from cur_ch up to and including the bracket that closes the first one
// opened, with what stands before it. Returns on the character after that
// bracket, on a brace (which ends the run, reported), or at the end of input.
void copy_bracketed();

#endif
