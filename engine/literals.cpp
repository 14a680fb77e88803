// engine/literals.cpp - copying comments and literals.
// The literals are copied byte for byte; a newline inside one is written without
// setting line_start, so the next line keeps its leading whitespace.
#include "engine/literals.h"

#include "driver/options.h"
#include "engine/formatter.h"
#include "engine/reader.h"

// The body of a block or line comment, after its second character. Continuation
// lines of a block comment lose their leading whitespace and take indent, which
// the caller has set. A run stops before every slash, so each star-slash is seen.
static void copy_comment_body(int line_comment, int shift) {
    int stop = line_comment ? CC_LINE_STOP : CC_BLOCK_STOP;
    while (!fmt.at_eof) {
        if (fmt.cur_ch == '\n') {
            if (line_comment)
                break;
            copy_newline();
            while (!fmt.at_eof && is_blank(fmt.cur_ch))
                next_char();
            if (!options.opt_indent_comments)
                fmt.indent = shift + fmt.in_col;
        } else {
            copy_plain(stop);
        }
        if (!line_comment && fmt.prev_ch == '*' && fmt.cur_ch == '/') {
            copy_char();
            break;
        }
    }
}

// With comments re-indented, continuation lines stand opt_comment_indent columns
// right of the slash; otherwise every line keeps its place relative to the slash,
// which moves by shift columns.
void copy_comment() {
    int slash_col = fmt.in_col;
    int saved_indent = fmt.indent;
    next_char();
    if (fmt.at_eof || (fmt.cur_ch != '*' && fmt.cur_ch != '/')) {
        put_char('/');
        return;
    }
    int line_comment = fmt.cur_ch == '/';
    if (!options.opt_indent_comments && fmt.line_start)
        fmt.indent = slash_col;
    put_char('/');
    int shift = 0;
    if (options.opt_indent_comments)
        fmt.indent = fmt.out_col + options.opt_comment_indent - 1;
    else
        shift = fmt.out_col - slash_col - 1;
    copy_char();  // the star of the opening slash-star closes nothing
    copy_comment_body(line_comment, shift);
    fmt.indent = saved_indent;
}

// Copies a literal from the character after its opening quote through its
// closing quote; a backslash makes the next character ordinary.
static void copy_quoted_body(int quote) {
    int stop = quote == '"' ? CC_DQ_STOP : CC_SQ_STOP;
    while (!fmt.at_eof) {
        int c = fmt.cur_ch;
        copy_plain(stop);
        if (c == quote)
            return;
        if (c == '\\' && !fmt.at_eof)
            copy_char();
    }
}

static bool is_raw_prefix() {
    if (fmt.prev_ch != 'R')
        return false;
    switch (fmt.run_len) {
    case 1:
        return true;
    case 2:
        return fmt.run_first == 'L' || fmt.run_first == 'u' || fmt.run_first == 'U';
    case 3:
        return fmt.run_first == 'u' && fmt.run_second == '8';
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
static void copy_raw_string() {
    char delim[RAW_DELIM_MAX];
    int len = 0;
    copy_char();
    while (!fmt.at_eof && len < RAW_DELIM_MAX && is_delim_char(fmt.cur_ch)) {
        delim[len++] = (char)fmt.cur_ch;
        copy_char();
    }
    if (fmt.at_eof)
        return;
    if (fmt.cur_ch != '(') {
        copy_quoted_body('"');
        return;
    }
    copy_char();
    int matched = -1;  // characters of ")delim" matched so far, -1 for none
    while (!fmt.at_eof) {
        int c = fmt.cur_ch;
        copy_char();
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

void copy_string() {
    if (is_raw_prefix()) {
        copy_raw_string();
        return;
    }
    copy_char();
    copy_quoted_body('"');
}

// An apostrophe inside a number (1'000, 0xFFFF'FFFF) keeps the number going:
// the word after it belongs to the same number.
void copy_char_literal() {
    if (fmt.run_len > 0 && is_digit_char(fmt.run_first)) {
        int first = fmt.run_first;
        copy_char();
        fmt.run_len = 1;
        fmt.run_first = first;
        return;
    }
    copy_char();
    copy_quoted_body('\'');
}
