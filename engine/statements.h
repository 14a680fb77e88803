// engine/statements.h - keyword statements: the bodies of if, else, for, while,
// do and switch, the else that belongs to an if, and case labels.
#ifndef ENGINE_STATEMENTS_H
#define ENGINE_STATEMENTS_H

#include "engine/formatter.h"

// After if, for, while or switch: the condition, then the body.
void format_cond_statement(formatter* f);
// One body, one step deeper than the keyword; a brace block body stands at the
// keyword's level with its contents one step deeper.
void format_body(formatter* f);
// format_body, with marks (MARK_ bits) for the level of a brace block.
void format_body_marked(formatter* f, int marks);
// After the body of an if: attaches an else across blank lines and comments.
// A word read ahead that is not else stays held and starts the next statement.
void format_else_part(formatter* f);
// After case or default: the label up to its colon (or a semicolon).
void copy_case_label(formatter* f);
// On the held word template: writes it and its head. When the head (with a
// requires clause) is all its line holds, the declaration after it is formatted
// one step in, its braces at that step, and the result is 1. Otherwise 0: the
// statement goes on after what was written, a word after the head held.
int format_template(formatter* f);

#endif
