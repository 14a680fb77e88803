// engine/reader.cpp - the slow paths of the reader and writer.
#include "engine/reader.h"

void prime_reader() {
    fmt.in_col = 0;
    fmt.line_no = 1;
    fmt.run_len = 0;
    int b = dos_getc(fmt.in_file);
    if (b == DOS_EOF) {
        fmt.at_eof = 1;
        fmt.cur_ch = ' ';
    } else {
        fmt.cur_ch = b;
    }
}

// With tabs on, the indentation is indent / t tabs and indent % t blanks; the
// counting agrees with the tab stops because it always starts at column 0.
void emit_indentation() {
    int n = fmt.indent;
    int t = options.opt_tab_size;
    while (n > 0) {
        if (options.opt_use_tabs && n >= t) {
            write_byte('\t');
            fmt.out_col += t;
            n -= t;
        } else {
            write_byte(' ');
            fmt.out_col++;
            n--;
        }
    }
}

// A word holds no tab and no newline, so it moves the output column by its length.
void flush_held_word() {
    if (fmt.line_start) {
        fmt.line_start = 0;
        if (fmt.indent > 0)
            emit_indentation();
    }
    for (int i = 0; i < fmt.word_len; i++)
        write_byte((unsigned char)fmt.word_buf[i]);
    fmt.out_col += fmt.word_len;
    fmt.word_len = 0;
    fmt.word_buf[0] = '\0';
}
