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
    fmt.line_indent = n;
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
    dos_write_short(fmt.out_file, (const unsigned char*)fmt.word_buf, fmt.word_len, WORD_MAX);
    fmt.out_col += fmt.word_len;
    fmt.word_len = 0;
    fmt.word_buf[0] = '\0';
}

void copy_run(int stop) {
    dos_stream* in = fmt.in_file;
    unsigned char first = (unsigned char)fmt.cur_ch;
    dos_write_bytes(fmt.out_file, &first, 1);
    int n;
    const unsigned char* p = dos_read_span(in, &n);
    int k = 0;
    while (k < n && !(char_class.v[p[k]] & stop))
        k++;
    dos_write_bytes(fmt.out_file, p, k);
    fmt.prev_ch = k > 0 ? p[k - 1] : first;
    dos_skip(in, k);
    fmt.in_col += k + 1;
    fmt.out_col += k + 1;
    fmt.run_len = 0;
    int b = dos_getc(in);
    if (b == DOS_EOF) {
        fmt.at_eof = 1;
        fmt.cur_ch = ' ';
    } else {
        fmt.cur_ch = b;
    }
}
