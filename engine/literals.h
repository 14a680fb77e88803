// engine/literals.h - comments, string literals and character literals.
// Each is copied without its contents being taken for structure; only the
// leading whitespace of a block comment's continuation lines is re-indented.
#ifndef ENGINE_LITERALS_H
#define ENGINE_LITERALS_H

#include "engine/formatter.h"

enum {
    RAW_DELIM_MAX = 16,  // longest delimiter of a raw string
};

// Entered on a slash: copies a block comment, a line comment (up to, not
// including, its newline) or a lone slash. indent is the same on return.
void copy_comment(formatter* f);
// Entered on a double quote: copies a string literal through its closing quote,
// or a raw string R"delim(...)delim" when the quote follows such a prefix.
void copy_string(formatter* f);
// Entered on an apostrophe: copies a character literal, or writes a digit
// separator when the apostrophe follows a word that begins with a digit.
void copy_char_literal(formatter* f);

#endif
