// engine/literals.cpp - copying comments and literals.
// The literals are copied byte for byte; a newline inside one is written without
// setting line_start, so the next line keeps its leading whitespace.
#include "engine/literals.h"

#include "engine/formatter.h"
#include "engine/kept_lines.h"
#include "engine/reader.h"

// The body of a block or line comment, after its second character. Continuation
// lines of a block comment lose their leading whitespace and take indent, which
// the caller has set. A run stops before every slash, so each star-slash is seen.
// With /cn, the lines of a block comment that began on a kept line are kept too.
static void copy_comment_body(formatter* f, int line_comment, column shift) {
    int stop = line_comment ? CC_LINE_STOP : CC_BLOCK_STOP;
    f->in_block_comment = 0;
    if (!line_comment)
        f->in_block_comment =
            f->line_kept && !f->opt.opt_indent_comments ? COMMENT_KEPT : COMMENT_BODY;
    while (!f->at_eof) {
        if (f->cur_ch == '\n') {
            if (line_comment)
                break;
            copy_newline(f);
            while (!f->at_eof && is_blank(f->cur_ch))
                next_char(f);
            if (!f->opt.opt_indent_comments)
                f->indent = indent_at(shift + f->in_col);
        } else {
            copy_plain(f, stop);
        }
        if (!line_comment && f->prev_ch == '*' && f->cur_ch == '/') {
            copy_char(f);
            break;
        }
    }
    f->in_block_comment = 0;
}

// With comments re-indented, continuation lines stand opt_comment_indent columns
// right of the slash; otherwise every line keeps its place relative to the slash,
// which moves by shift columns.
void copy_comment(formatter* f) {
    column slash_col = f->in_col;
    int saved_indent = f->indent;
    int mark = may_be_marker(f) ? comment_marker(f) : MARK_NONE;
    next_char(f);
    if (f->at_eof || (f->cur_ch != '*' && f->cur_ch != '/')) {
        put_char(f, '/');
        return;
    }
    int line_comment = f->cur_ch == '/';
    if (!f->opt.opt_indent_comments && f->line_start)
        f->indent = indent_at(slash_col);
    put_char(f, '/');
    column shift = 0;
    if (f->opt.opt_indent_comments)
        f->indent = indent_at(f->out_col + f->opt.opt_comment_indent - 1);
    else
        shift = f->out_col - slash_col - 1;
    copy_char(f);  // the star of the opening slash-star closes nothing
    copy_comment_body(f, line_comment, shift);
    if (line_comment)
        f->comment_line = f->line_no;
    f->indent = saved_indent;
    if (mark != MARK_NONE)
        take_marker(f, mark);
}

// Copies a literal from the character after its opening quote through its
// closing quote; a backslash makes the next character ordinary.
static void copy_quoted_body(formatter* f, int quote) {
    int stop = quote == '"' ? CC_DQ_STOP : CC_SQ_STOP;
    while (!f->at_eof) {
        int c = f->cur_ch;
        copy_plain(f, stop);
        if (c == quote)
            return;
        if (c == '\\' && !f->at_eof)
            copy_char(f);
    }
}

static bool is_raw_prefix(formatter* f) {
    if (f->prev_ch != 'R')
        return false;
    switch (f->run_len) {
    case 1:
        return true;
    case 2:
        return f->run_first == 'L' || f->run_first == 'u' || f->run_first == 'U';
    case 3:
        return f->run_first == 'u' && f->run_second == '8';
    default:
        return false;
    }
}

static bool is_delim_char(int c) {
    return c > ' ' && c != 0x7F && c != '(' && c != ')' && c != '\\' && c != '"';
}

// R"delim( ... )delim": everything through the closing delimiter is copied as it
// stands, newlines and leading whitespace included. A malformed opening goes on
// as an ordinary string from where the delimiter ended.
static void copy_raw_string(formatter* f) {
    char delim[RAW_DELIM_MAX];
    int len = 0;
    copy_char(f);
    while (!f->at_eof && len < RAW_DELIM_MAX && is_delim_char(f->cur_ch)) {
        delim[len++] = (char)f->cur_ch;
        copy_char(f);
    }
    if (f->at_eof)
        return;
    if (f->cur_ch != '(') {
        copy_quoted_body(f, '"');
        return;
    }
    copy_char(f);
    int matched = -1;  // characters of ")delim" matched so far, -1 for none
    while (!f->at_eof) {
        int c = f->cur_ch;
        copy_char(f);
        if (matched == len && c == '"')
            return;
        if (c == ')')
            matched = 0;
        else if (matched >= 0 && matched < len && c == (unsigned char)delim[matched])
            matched++;
        else
            matched = -1;
    }
}

void copy_string(formatter* f) {
    if (is_raw_prefix(f)) {
        copy_raw_string(f);
        return;
    }
    copy_char(f);
    copy_quoted_body(f, '"');
}

// An apostrophe inside a number (1'000, 0xFFFF'FFFF) keeps the number going:
// the word after it belongs to the same number.
void copy_char_literal(formatter* f) {
    if (f->run_len > 0 && is_digit_char(f->run_first)) {
        int first = f->run_first;
        copy_char(f);
        f->run_len = 1;
        f->run_first = first;
        return;
    }
    copy_char(f);
    copy_quoted_body(f, '\'');
}
