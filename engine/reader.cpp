// engine/reader.cpp - the slow paths of the reader and writer.
#include "engine/reader.h"

void prime_reader(formatter* f) {
    f->in_col = 0;
    f->line_no = 1;
    f->run_len = 0;
    take_lookahead(f, dos_getc(f->in_file));
}

// With tabs on, the indentation is indent / t tabs and indent % t blanks; the
// counting agrees with the tab stops because it always starts at column 0.
void emit_indentation(formatter* f) {
    int n = f->indent;
    f->line_indent = n;
    int t = f->opt.opt_tab_size;
    f->out_col += n;
    while (n > 0) {
        if (f->opt.opt_use_tabs && n >= t) {
            write_byte(f, '\t');
            n -= t;
        } else {
            write_byte(f, ' ');
            n--;
        }
    }
}

// A word holds no tab and no newline, so it moves the output column by its length.
void flush_held_word(formatter* f) {
    if (f->line_start) {
        f->line_start = 0;
        if (f->indent > 0)
            emit_indentation(f);
    }
    dos_write_short(f->out_file, (const unsigned char*)f->word_buf, f->word_len, WORD_MAX);
    f->out_col += f->word_len;
    f->word_len = 0;
    f->word_buf[0] = '\0';
}

void copy_run(formatter* f, int stop) {
    dos_stream* in = f->in_file;
    unsigned char first = (unsigned char)f->cur_ch;
    dos_write_bytes(f->out_file, &first, 1);
    int n;
    const unsigned char* p = dos_read_span(in, &n);
    int k = 0;
    while (k < n && !(char_class.v[p[k]] & stop))
        k++;
    dos_write_bytes(f->out_file, p, k);
    f->prev_ch = k > 0 ? p[k - 1] : first;
    dos_skip(in, k);
    f->in_col += k + 1;
    f->out_col += k + 1;
    f->run_len = 0;
    take_lookahead(f, dos_getc(in));
}
