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

// Comments between the keyword and its body stand at the body level, also when
// the body turns out to be a brace block, whose level is given up before its
// brace is written.
void format_body(formatter* f) {
    push_level(f, f->indent + f->opt.opt_indent_step, LEVEL_BLOCK);
    for (;;) {
        if (f->at_eof)
            return;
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
            pop_level(f);
            format_statement(f);
            return;
        default:
            format_statement(f);
            pop_level(f);
            return;
        }
    }
}

// A word that an inner if's else check read ahead is still held: nothing may be
// written before it, so the skipping is left out and only the word is checked.
void format_else_part(formatter* f) {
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
    if (peek_keyword(f) == KW_ELSE) {
        flush_word(f);
        format_body(f);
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
