// engine/statements.cpp - the bodies of keyword statements and case labels.
#include "engine/statements.h"

#include "engine/brackets.h"
#include "engine/conditionals.h"
#include "engine/formatter.h"
#include "engine/literals.h"
#include "engine/reader.h"
#include "engine/words.h"

void format_cond_statement(formatter* f) {
    copy_condition(f);
    format_body(f);
}

// One statement at the body level, which then goes.
static void format_body_statement(formatter* f) {
    format_statement(f);
    pop_level(f);
}

// Comments between the keyword and its body stand at the body level, also when
// the body turns out to be a brace block, whose level is given up before its
// brace is written (GNU braces keep it: the block stands at the body level). A
// word already held starts the body's statement.
void format_body(formatter* f) { format_body_marked(f, 0); }

// A body is code; marks go to the level of its brace block.
void format_body_marked(formatter* f, int marks) {
    push_level(f, f->indent + f->opt.opt_indent_step, LEVEL_BLOCK);
    f->indent_stack[f->indent_depth].marks = MARK_CODE;
    for (;;) {
        if (f->at_eof)
            return;
        if (f->word_len > 0) {
            format_body_statement(f);
            return;
        }
        switch (f->cur_ch) {
        case ' ':
        case '\t':
            copy_blank(f);
            break;
        case '\n':
            copy_code_newline(f);
            break;
        case '#':
            copy_directive(f);
            break;
        case '/':
            copy_comment(f);
            break;
        case '{':
            f->next_marks = marks | MARK_CODE;
            // The labels of a switch are one step in when they stand right of
            // its brace: of the brace's line when it starts one, else of where
            // it stands in the layout, one step right with GNU braces.
            if ((marks & MARK_SWITCH) && f->line_start)
                f->switch_in_col = f->line_in_col;
            else if ((marks & MARK_SWITCH) && (f->opt.opt_style & STYLE_GNU_BRACES))
                f->switch_in_col += f->opt.opt_indent_step;
            if (f->opt.opt_style & STYLE_GNU_BRACES) {
                format_body_statement(f);
                return;
            }
            pop_level(f);
            format_statement(f);
            return;
        default:
            format_body_statement(f);
            return;
        }
    }
}

// With flat else-if chains, an if that follows the else on its line is written
// here, and its statement belongs at the else's level. Returns 1 when it did;
// otherwise the word after the else, if any, stays held.
static int take_else_if(formatter* f) {
    if (!(f->opt.opt_style & STYLE_FLAT_ELSE_IF))
        return 0;
    while (!f->at_eof && is_blank(f->cur_ch))
        copy_char(f);
    if (peek_keyword(f) != KW_IF)
        return 0;
    flush_word(f);
    return 1;
}

// A word that an inner if's else check read ahead is still held: nothing may be
// written before it, so the skipping is left out and only the word is checked.
// A flat else-if chain is followed link by link here, without recursion.
void format_else_part(formatter* f) {
    for (;;) {
        while (f->word_len == 0 && !f->at_eof) {
            if (f->cur_ch == '\n')
                copy_code_newline(f);
            else if (f->cur_ch == '/')
                copy_comment(f);
            else if (is_blank(f->cur_ch))
                copy_blank(f);
            else
                break;
        }
        if (peek_keyword(f) != KW_ELSE)
            return;
        flush_word(f);
        if (!take_else_if(f)) {
            format_body(f);
            return;
        }
        format_cond_statement(f);
    }
}

// No label holds a semicolon, so one ends the label too: in C++ "= default;" is
// no label at all.
void copy_case_label(formatter* f) {
    for (;;) {
        if (f->at_eof)
            return;
        switch (f->cur_ch) {
        case ':':
        case ';':
            copy_char(f);
            return;
        case '"':
        case '\'':
        case '/':
        case '#':
            copy_passage(f);
            break;
        case ' ':
        case '\t':
            copy_blank(f);
            break;
        case '\n':
            copy_code_newline(f);
            break;
        default:
            copy_char(f);
            break;
        }
    }
}

// Pops the levels above depth. A conditional branch that starts again from the
// levels at its #if may have taken the ones of a head or a declaration already.
static void pop_levels_above(formatter* f, int depth) {
    while (f->indent_depth > depth)
        pop_level(f);
}

// A piece of a template head or of its requires clause that neither ends it
// nor is an angle bracket: a bracketed run, a blank, a newline, a literal, a
// comment, a directive line or any other character.
static void copy_head_piece(formatter* f) {
    switch (f->cur_ch) {
    case '(':
    case '[':
        copy_bracketed(f);
        break;
    case ' ':
    case '\t':
        copy_blank(f);
        break;
    case '\n':
        copy_code_newline(f);
        break;
    default:
        if (!copy_passage(f))
            copy_char(f);
        break;
    }
}

static int ends_statement_part(int c) { return c == '{' || c == '}' || c == ';'; }

// Copies a template head from its '<' to the matching '>', brackets and
// literals whole; its continuation lines stand one column right of the '<'.
// Returns 0 when a brace, a semicolon or a stray closer comes first: then it
// was no head, and the statement goes on from there.
static int copy_template_head(formatter* f) {
    int base = f->indent_depth;
    copy_char(f);
    push_level(f, f->out_col, LEVEL_BLOCK);
    int depth = 1;
    for (;;) {
        peek_keyword(f);
        flush_word(f);
        int c = f->cur_ch;
        if (f->at_eof || ends_statement_part(c) || c == ')' || c == ']')
            break;
        if (c == '>' && --depth == 0) {
            pop_levels_above(f, base);
            copy_char(f);
            return 1;
        }
        if (c == '<')
            depth++;
        if (c == '<' || c == '>')
            copy_char(f);
        else
            copy_head_piece(f);
    }
    pop_levels_above(f, base);
    return 0;
}

// The rest of a requires clause on the line of its head belongs to the head.
// Returns 1 when it reaches the end of the line, 0 at a brace or a semicolon.
static int copy_requires_clause(formatter* f) {
    for (;;) {
        peek_keyword(f);
        flush_word(f);
        if (f->at_eof || ends_statement_part(f->cur_ch))
            return 0;
        if (f->cur_ch == '\n')
            return 1;
        copy_head_piece(f);
    }
}

// Whether the head is all its line holds, but for blanks, comments and a
// requires clause. A word that is no requires stays held.
static int head_ends_line(formatter* f) {
    for (;;) {
        if (f->at_eof)
            return 0;
        if (f->word_len == 0 && is_blank(f->cur_ch)) {
            copy_blank(f);
        } else if (f->word_len == 0 && f->cur_ch == '/') {
            copy_comment(f);
        } else if (f->word_len == 0 && f->cur_ch == '\n') {
            return 1;
        } else {
            if (peek_keyword(f) != KW_NONE || f->word_len == 0 ||
                held_word_kind(f) != WORD_REQUIRES)
                return 0;
            return copy_requires_clause(f);
        }
    }
}

int format_template(formatter* f) {
    flush_word(f);
    while (!f->at_eof && is_blank(f->cur_ch))
        copy_char(f);
    if (f->at_eof || f->cur_ch != '<' || !copy_template_head(f) || !head_ends_line(f))
        return 0;
    int base = f->indent_depth;
    push_level(f, f->indent + f->opt.opt_indent_step, LEVEL_BLOCK);
    f->lead = LEAD_NONE;
    format_statement(f);
    // At the end of input what the declaration left open stays for the end check.
    if (!f->at_eof || f->indent_depth == base + 1)
        pop_levels_above(f, base);
    return 1;
}
