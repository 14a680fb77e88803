// engine/code_walk.h - copying plain code in bulk, line ends and indentation included.
// The statement and bracket loops hand the code between two structural events to
// copy_code, which walks the classified blocks of the reader's buffer: words,
// blanks, tabs and line ends are handled inside the walk, so that the loops see
// only the bytes and words that change the structure.
#ifndef ENGINE_CODE_WALK_H
#define ENGINE_CODE_WALK_H

#include "engine/formatter.h"
#include "engine/words.h"

// The walk does what the loops do byte by byte, and these are the rules it
// must keep as they keep them; where it can, it calls the helper they call:
// - the byte classes: char_class (code_walk_stop; the lanes of bulk.h are
//   derived from it and checked against it);
// - the word run: step_word_run and end_word_run (reader.h);
// - the words the statement loop acts on: starts_statement and WORD_MAX, as
//   peek_keyword and scan_word see them, the long word split into pieces;
// - tab stops: next_tab_stop;
// - a line end: read as dos_getc reads it (a CR LF pair of a text stream one
//   newline, a lone CR the loop's; dos_skip_line), written as copy_newline
//   writes it (dos_newline_copies: as its own bytes where dos_putc would write
//   those), after a backslash spliced as copy_code_newline splices it
//   (splices_line_after: not after a line comment);
// - comments: copied as copy_comment copies them, the continuation lines of a
//   block comment at the comment's column (opt_indent_comments and
//   opt_comment_indent), a comment that starts a line under /cn at its own
//   column, the indentation saved and put back around it; one that may be a
//   marker (may_be_marker_at) is the loop's;
// - strings and character literals: a plain one (no prefix, no backslash, no
//   control byte) copied as copy_string and copy_char_literal copy it, as it
//   stands; any other, and the apostrophe of a number, is the loop's;
// - directives: the name looked up as peek_directive looks it up
//   (directive_code), a conditional left to the loop; the others copied as
//   copy_directive copies them, with no indentation, a backslash before a
//   line end splicing the next line on as it stands;
// - the blanks that start a line: dropped, and the writer told what they were
//   made of and where they ended, as drop_line_blanks tells it (start_line);
//   while a line may keep them (keep_check), every line end that starts a line
//   is the loop's, and so is a block comment that goes on over lines;
// - the indentation of a line: emit_indentation, as put_char calls it;
// - the brackets of a run: push_level and pop_level, as the bracket loop
//   (copy_run_body) takes them; with the bracket step, hang_depth as that loop
//   keeps it (only blanks, tabs, slashes and comments leave it) and, at a line
//   end inside the run, hang_bracket where it hangs a bracket;
// - the inner blocks of a block in the statement loop: start_block and
//   push_block, close_block, the nesting counted as enter_statement counts it,
//   where that loop holds them itself (inner).

// Where the walk is called from: the loop whose copying it does.
enum {
    WALK_FROM_BRACKETS = 0,  // the bracket loop
    WALK_FROM_STATEMENT = 1, // the statement loop, where a semicolon ends the statement
    WALK_FROM_BLOCK = 2,     // the statement loop inside a brace block or at the file
                             // level, where a semicolon is copied as it stands
};

// Copies from cur_ch on what the loop named by from would copy as it stands:
// plain bytes, blanks (dropped at the start of a line), tabs, line ends with
// the next line's indentation, comments that end inside the buffered bytes
// and hold no CR or Ctrl-Z, plain literals, directive lines other than conditionals, and words, except (in the statement loop) one
// that starts a statement or is longer than WORD_MAX. Stops at the first byte
// or word that the loop must handle itself, at a lone CR or a Ctrl-Z, at a word that
// may go on past the buffered bytes, and at the end of the buffered bytes,
// leaving the formatter as the loop would leave it there. With inner (the
// statement loop inside a block), the braces of its inner blocks are taken
// too, inner counting those open. Both take the brackets inside a line as the
// bracket loop would: the statement loop's walk goes on after the run of brackets it opened has
// closed, and may stop inside one (WALK_IN_RUN: the caller finishes it with
// copy_bracketed); the bracket loop's walk ends right after a closer that ends
// its run (WALK_CLOSED). Only with no word held and f->code_walk set; may
// consume nothing.
enum {
    WALK_ON = 0,      // the loop goes on from cur_ch
    WALK_CLOSED = 1,  // the bracket loop's run has ended
    WALK_IN_RUN = 2,  // the statement loop's walk stopped inside a bracket run it opened
};
int walk_code(formatter* f, int from, int* inner);

// Whether c ends a walk: the bytes of the code stop class other than words,
// tab, line end and colon, and the semicolon where it ends a statement.
inline bool code_walk_stop(int c, int semicolon_stops) {
    return (char_class.v[c] & (CC_CODE_STOP | CC_WORD)) == CC_CODE_STOP && c != '\t' &&
           c != '\n' && c != ':' && (semicolon_stops || c != ';');
}

// walk_code unless cur_ch is a byte that the loop handles itself.
inline int copy_code(formatter* f, int from, int* inner = nullptr) {
    if (code_walk_stop(f->cur_ch, from == WALK_FROM_STATEMENT))
        return WALK_ON;
    return walk_code(f, from, inner);
}

#endif
