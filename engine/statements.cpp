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
void format_body(formatter* f) {
    push_level(f, f->indent + f->opt.opt_indent_step, LEVEL_BLOCK);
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
            copy_newline(f);
            break;
        case '#':
            copy_directive(f);
            break;
        case '/':
            copy_comment(f);
            break;
        case '{':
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
                copy_newline(f);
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
            copy_newline(f);
            break;
        default:
            copy_char(f);
            break;
        }
    }
}
