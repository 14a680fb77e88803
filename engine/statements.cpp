// engine/statements.cpp - the bodies of keyword statements and case labels.
#include "engine/statements.h"

#include "driver/options.h"
#include "engine/brackets.h"
#include "engine/conditionals.h"
#include "engine/formatter.h"
#include "engine/literals.h"
#include "engine/reader.h"
#include "engine/words.h"

void format_cond_statement() {
    copy_condition();
    format_body();
}

// Comments between the keyword and its body stand at the body level, also when
// the body turns out to be a brace block, whose level is given up before its
// brace is written.
void format_body() {
    push_level(fmt.indent + options.opt_indent_step, LEVEL_BLOCK);
    for (;;) {
        if (fmt.at_eof)
            return;
        switch (fmt.cur_ch) {
        case ' ':
        case '\t':
            copy_blank();
            break;
        case '\n':
            copy_newline();
            break;
        case '#':
            copy_directive();
            break;
        case '/':
            copy_comment();
            break;
        case '{':
            pop_level();
            format_statement();
            return;
        default:
            format_statement();
            pop_level();
            return;
        }
    }
}

// A word that an inner if's else check read ahead is still held: nothing may be
// written before it, so the skipping is left out and only the word is checked.
void format_else_part() {
    while (fmt.word_len == 0 && !fmt.at_eof) {
        if (fmt.cur_ch == '\n')
            copy_newline();
        else if (fmt.cur_ch == '/')
            copy_comment();
        else if (is_blank(fmt.cur_ch))
            copy_blank();
        else
            break;
    }
    if (peek_keyword() == KW_ELSE) {
        flush_word();
        format_body();
    }
}

// No label holds a semicolon, so one ends the label too: in C++ "= default;" is
// no label at all.
void copy_case_label() {
    for (;;) {
        if (fmt.at_eof)
            return;
        switch (fmt.cur_ch) {
        case ':':
        case ';':
            copy_char();
            return;
        case '"':
        case '\'':
        case '/':
        case '#':
            copy_passage();
            break;
        case ' ':
        case '\t':
            copy_blank();
            break;
        case '\n':
            copy_newline();
            break;
        default:
            copy_char();
            break;
        }
    }
}
