// engine/reader.h - the source reader and the formatted writer.
// next_char moves the one-character lookahead cur_ch and keeps the input column
// and line; put_char writes one character, putting the pending indentation in
// front of the first character of each output line. Both are the hot path of
// the engine, so they are inline and make no call in the common case.
#ifndef ENGINE_READER_H
#define ENGINE_READER_H

#include "driver/options.h"
#include "engine/formatter.h"
#include "engine/words.h"
#include "platform/dos_stream.h"

// Reads the first character of a new input into cur_ch (column 0, line 1).
void prime_reader();
// Writes the pending indentation: indent columns as tabs and blanks.
void emit_indentation();
// Writes the held word (with the pending indentation) and empties word_buf.
void flush_held_word();
inline void flush_word() {
    if (fmt.word_len > 0)
        flush_held_word();
}

inline int next_tab_stop(int col) {
    return col + options.opt_tab_size - col % options.opt_tab_size;
}

// Consumes cur_ch and reads the next character; at the end of the input cur_ch
// reads as a blank. Also keeps the run of word characters that ends before
// cur_ch, which tells a raw string and a digit separator apart from literals.
inline void next_char() {
    int c = fmt.cur_ch;
    fmt.prev_ch = c;
    if (c == '\n') {
        fmt.in_col = 0;
        fmt.line_no++;
    } else if (c == '\t') {
        fmt.in_col = next_tab_stop(fmt.in_col);
    } else {
        fmt.in_col++;
    }
    if (is_word_char(c)) {
        if (fmt.run_len++ == 0)
            fmt.run_first = c;
        else if (fmt.run_len == 2)
            fmt.run_second = c;
    } else {
        fmt.run_len = 0;
    }
    if (fmt.at_eof) {
        fmt.cur_ch = ' ';
        return;
    }
    int b = dos_getc(fmt.in_file);
    if (b == DOS_EOF) {
        fmt.at_eof = 1;
        fmt.cur_ch = ' ';
    } else {
        fmt.cur_ch = b;
    }
}

// The single point through which every byte reaches out_file. A failed write
// is recorded by the stream; format_stream turns it into out_status.
inline void write_byte(int b) { dos_putc(fmt.out_file, b); }

inline void put_char(int c) {
    if (fmt.line_start) {
        fmt.line_start = 0;
        if (c != '\n' && fmt.indent > 0)
            emit_indentation();
    }
    write_byte(c);
    if (c == '\n') {
        fmt.out_col = 0;
        fmt.line_indent = 0;
    } else if (c == '\t') {
        fmt.out_col = next_tab_stop(fmt.out_col);
    } else {
        fmt.out_col++;
    }
}

// Writes cur_ch and advances.
inline void copy_char() {
    put_char(fmt.cur_ch);
    next_char();
}

// A blank or tab at cur_ch: dropped while line_start is set, else written.
inline void copy_blank() {
    if (fmt.line_start)
        next_char();
    else
        copy_char();
}

// A newline at cur_ch: written, and the next line's indentation is pending.
inline void copy_newline() {
    put_char('\n');
    fmt.line_start = 1;
    next_char();
}

inline bool is_blank(int c) { return c == ' ' || c == '\t'; }

// Copies cur_ch and the bytes after it up to the first one of class stop,
// straight from buffer to buffer. Only on a line in progress (line_start clear)
// with cur_ch outside stop. Afterwards no word run stands before cur_ch: the
// callers' runs hold no word characters, or stand where no literal can follow.
void copy_run(int stop);

// A blank at cur_ch in code: dropped at the start of a line, else written with
// the plain code that follows it.
inline void copy_blank_run() {
    if (fmt.line_start)
        next_char();
    else
        copy_run(CC_CODE_STOP);
}

// Copies cur_ch, as a run when it can start one.
inline void copy_plain(int stop) {
    if (fmt.line_start || (char_class.v[fmt.cur_ch] & stop))
        copy_char();
    else
        copy_run(stop);
}

#endif
