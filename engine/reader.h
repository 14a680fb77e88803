// engine/reader.h - the source reader and the formatted writer.
// next_char moves the one-character lookahead cur_ch and keeps the input column
// and line; put_char writes one character, putting the pending indentation in
// front of the first character of each output line. Both are the hot path of
// the engine, so they are inline and make no call in the common case.
#ifndef ENGINE_READER_H
#define ENGINE_READER_H

#include "engine/formatter.h"
#include "engine/kept_lines.h"
#include "engine/words.h"
#include "platform/dos_stream.h"

// Reads the first character of a new input into cur_ch (column 0, line 1).
void prime_reader(formatter* f);

// WORD_MAX tabs, then 2 * WORD_MAX blanks: up to WORD_MAX tabs followed by up
// to WORD_MAX blanks are one stretch of it, which one fixed-size copy of
// 2 * WORD_MAX bytes writes.
struct indent_mix {
    unsigned char v[3 * WORD_MAX];
};

constexpr indent_mix make_mix() {
    indent_mix r = {};
    for (int i = 0; i < 3 * WORD_MAX; i++)
        r.v[i] = i < WORD_MAX ? '\t' : ' ';
    return r;
}

inline constexpr indent_mix indent_mixed = make_mix();

enum { INDENT_SHORT = 16 };  // the indentation that a short copy writes

// Writes tabs tabs and then blanks blanks, more than one stretch of indent_mixed.
void write_long_indentation(formatter* f, int tabs, int blanks);

// With tabs on, the indentation is n / t tabs and n % t blanks; the counting
// agrees with the tab stops because it always starts at column 0. A line that
// came indented with blanks alone keeps blanks when the style asks.
inline void write_indentation(formatter* f, int n) {
    f->line_indent = n;
    if (n <= 0)
        return;
    int t = f->opt.opt_tab_size;
    int use_tabs =
        f->opt.opt_use_tabs && !(f->line_blanks && (f->opt.opt_style & STYLE_KEEP_BLANKS));
    int tabs = use_tabs ? n / t : 0;
    int blanks = n - tabs * t;
    f->out_col += n;
    if (tabs > WORD_MAX || blanks > WORD_MAX) {
        write_long_indentation(f, tabs, blanks);
        return;
    }
    // Most lines need few bytes, which one short copy writes.
    const unsigned char* from = indent_mixed.v + WORD_MAX - tabs;
    if (tabs + blanks <= INDENT_SHORT)
        dos_write_short(f->out_file, from, tabs + blanks, INDENT_SHORT);
    else
        dos_write_short(f->out_file, from, tabs + blanks, 2 * WORD_MAX);
}

// The indentation where a rule changes it: the step taken from the text, a
// continuation line of a statement, a kept line.
void emit_ruled_indentation(formatter* f);

// Writes the pending indentation: indent columns as tabs and blanks.
inline void emit_indentation(formatter* f) {
    if (f->step_pending || f->stmt_open || f->line_kept)
        emit_ruled_indentation(f);
    else
        write_indentation(f, f->indent);
}
// Writes the held word (with the pending indentation) and empties word_buf.
void flush_held_word(formatter* f);
inline void flush_word(formatter* f) {
    if (f->word_len > 0)
        flush_held_word(f);
}

inline bool is_blank(int c) { return c == ' ' || c == '\t'; }

inline column next_tab_stop(formatter* f, column col) {
    return col + f->opt.opt_tab_size - col % f->opt.opt_tab_size;
}

// Makes b, a byte or DOS_EOF from the stream, the lookahead cur_ch: at the end
// of the input cur_ch reads as a blank. Every read of the engine ends here.
inline void take_lookahead(formatter* f, int b) {
    if (b == DOS_EOF) {
        f->at_eof = 1;
        f->cur_ch = ' ';
    } else {
        f->cur_ch = b;
    }
}

// The word run is the word characters consumed right before cur_ch, of which
// run_first and run_second are the first two: it tells a raw string and a
// digit separator apart from literals. Every way of consuming bytes keeps it
// through these three.
// The len word characters at w are consumed right after the run.
inline void extend_word_run(formatter* f, const unsigned char* w, int len) {
    int before = f->run_len;
    if (before == 0)
        f->run_first = w[0];
    if (before < 2 && before + len >= 2)
        f->run_second = w[1 - before];
    f->run_len = before + len;
}

// The byte c is consumed.
inline void step_word_run(formatter* f, int c) {
    if (is_word_char(c)) {
        unsigned char b = (unsigned char)c;
        extend_word_run(f, &b, 1);
    } else {
        f->run_len = 0;
    }
}

// The k bytes at p are consumed, of which those from s on are word characters
// and the one before s (when s > 0) is none.
inline void end_word_run(formatter* f, const unsigned char* p, int s, int k) {
    if (s > 0)
        f->run_len = 0;
    if (k > s)
        extend_word_run(f, p + s, k - s);
}

// The start of the word characters that end the k bytes at p.
inline int word_run_start(const unsigned char* p, int k) {
    while (k > 0 && is_word_char(p[k - 1]))
        k--;
    return k;
}

// Consumes cur_ch and reads the next character; at the end of the input cur_ch
// reads as a blank. Also keeps the word run.
inline void next_char(formatter* f) {
    int c = f->cur_ch;
    f->prev_ch = c;
    if (c == '\n') {
        f->in_col = 0;
        f->line_no++;
    } else if (c == '\t') {
        f->in_col = next_tab_stop(f, f->in_col);
    } else {
        f->in_col++;
    }
    step_word_run(f, c);
    if (f->at_eof) {
        f->cur_ch = ' ';
        return;
    }
    take_lookahead(f, dos_getc(f->in_file));
}

// The single point through which every byte reaches out_file. A failed write
// is recorded by the stream; format_stream turns it into out_status.
inline void write_byte(formatter* f, int b) { dos_putc(f->out_file, b); }

inline void put_char(formatter* f, int c) {
    if (f->line_start) {
        f->line_start = 0;
        if (c != '\n' && f->indent > 0)
            emit_indentation(f);
    }
    write_byte(f, c);
    if (c == '\n') {
        f->out_col = 0;
        f->line_indent = 0;
    } else if (c == '\t') {
        f->out_col = next_tab_stop(f, f->out_col);
    } else {
        f->out_col++;
    }
}

// Writes cur_ch and advances.
inline void copy_char(formatter* f) {
    put_char(f, f->cur_ch);
    next_char(f);
}

// A blank or tab at cur_ch: dropped while line_start is set, else written.
inline void copy_blank(formatter* f) {
    if (f->line_start)
        next_char(f);
    else
        copy_char(f);
}

// The blanks and tabs from cur_ch on at the start of a line are dropped, and
// the writer learns whether the line's blanks (with blanks and tabs: some
// already dropped) held a blank and no tab, and where they ended. While a line
// may keep its leading whitespace, none is dropped before this.
inline void drop_line_blanks(formatter* f, int blanks, int tabs) {
    if (f->keep_check) {
        drop_kept_line_blanks(f);
        return;
    }
    // cur_ch and the blanks buffered after it go at once, as next_char would
    // take them one by one (blanks are no word characters, and the stream
    // converts none of them).
    while (is_blank(f->cur_ch) && !f->at_eof) {
        int n;
        const unsigned char* p = dos_read_span(f->in_file, &n);
        int c = f->cur_ch;
        int k = 0;
        for (;;) {
            if (c == ' ') {
                blanks = 1;
                f->in_col++;
            } else {
                tabs = 1;
                f->in_col = next_tab_stop(f, f->in_col);
            }
            if (k == n || !is_blank(p[k]))
                break;
            c = p[k++];
        }
        dos_skip(f->in_file, k);
        f->prev_ch = c;
        f->run_len = 0;
        take_lookahead(f, dos_getc(f->in_file));
    }
    f->line_blanks = blanks && !tabs;
    f->line_in_col = f->in_col;
}

// A newline at cur_ch: written, and the next line's indentation is pending.
// Every context drops the blanks at the start of a line, so they go here, and
// what they were made of is kept for the writer.
inline void copy_newline(formatter* f) {
    put_char(f, '\n');
    f->line_start = 1;
    next_char(f);
    drop_line_blanks(f, 0, 0);
}

// Whether the newline at cur_ch follows a backslash of code (prev, the byte
// before it), which splices the next line onto this one: a line comment's own
// backslash does not count.
inline bool splices_line_after(const formatter* f, int prev) {
    return prev == '\\' && f->comment_line != f->line_no;
}
inline bool splices_line(const formatter* f) { return splices_line_after(f, f->prev_ch); }

// A newline at cur_ch in code. After a backslash the next line is the same
// line of the source, spliced: it keeps its leading whitespace, as the
// continuation lines of a directive do.
inline void copy_code_newline(formatter* f) {
    if (splices_line(f)) {
        copy_char(f);
        return;
    }
    copy_newline(f);
}

// Copies cur_ch and the bytes after it up to the first one of class stop,
// straight from buffer to buffer. Only on a line in progress (line_start clear)
// with cur_ch outside stop. In code (CC_CODE_STOP) the run goes on through the
// words that format_statement would write as they stand, unless the pass finds
// runs byte by byte; it never ends inside a word. The word run is kept.
void copy_run(formatter* f, int stop);

// A blank at cur_ch in code: dropped at the start of a line, else written with
// the plain code that follows it.
inline void copy_blank_run(formatter* f) {
    if (f->line_start)
        next_char(f);
    else
        copy_run(f, CC_CODE_STOP);
}

// Copies cur_ch, as a run when it can start one.
inline void copy_plain(formatter* f, int stop) {
    if (f->line_start || (char_class.v[f->cur_ch] & stop))
        copy_char(f);
    else
        copy_run(f, stop);
}

#endif
