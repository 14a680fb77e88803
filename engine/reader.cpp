// engine/reader.cpp - the slow paths of the reader and writer.
#include "engine/reader.h"

#include <cstring>

#include "engine/bulk.h"

void prime_reader(formatter* f) {
    f->in_col = 0;
    f->line_no = 1;
    f->run_len = 0;
    take_lookahead(f, dos_getc(f->in_file));
}

// Tabs or blanks to write indentation from, WORD_MAX at a time.
struct indent_chunk {
    unsigned char v[WORD_MAX];  // the same byte throughout
};

static constexpr indent_chunk filled_chunk(unsigned char c) {
    indent_chunk r = {};
    for (unsigned char& b : r.v)
        b = c;
    return r;
}

static constexpr indent_chunk indent_tabs = filled_chunk('\t');
static constexpr indent_chunk indent_blanks = filled_chunk(' ');


// Whether the line in hand continues the statement in hand at the level of a
// code block.
static bool continues_statement(const formatter* f) {
    const indent_entry* top = &f->indent_stack[f->indent_depth];
    return f->stmt_open && f->line_no != f->stmt_line && f->stmt_depth == f->indent_depth &&
           top->kind == LEVEL_BLOCK && (top->marks & MARK_CODE);
}

// Such a line stands the statement step right of the statement's first line.
static int continuation_indent(const formatter* f, int n) {
    if (!continues_statement(f) || n != f->indent_stack[f->indent_depth].column)
        return n;
    return indent_at((column)f->stmt_col + f->opt.opt_statement_step);
}

// A kept line has its own blanks written already: the columns are counted as
// if the indentation stood there, so that the structure goes on as without it.
// A continuation line, which does not stand at its block's column, leaves the
// step to a later line.
void emit_ruled_indentation(formatter* f) {
    if (f->step_pending && !continues_statement(f))
        take_file_step(f);
    int n = f->indent;
    if (f->stmt_open)
        n = continuation_indent(f, n);
    if (f->line_kept) {
        f->line_indent = n;
        if (n > 0)
            f->out_col += n;
        return;
    }
    write_indentation(f, n);
}

void write_long_indentation(formatter* f, int tabs, int blanks) {
    while (tabs > 0) {
        int k = tabs < WORD_MAX ? tabs : WORD_MAX;
        dos_write_short(f->out_file, indent_tabs.v, k, WORD_MAX);
        tabs -= k;
    }
    while (blanks > 0) {
        int k = blanks < WORD_MAX ? blanks : WORD_MAX;
        dos_write_short(f->out_file, indent_blanks.v, k, WORD_MAX);
        blanks -= k;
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

// The bulk run kind of a stop class.
static int run_kind(int stop) {
    switch (stop) {
    case CC_CODE_STOP:
        return RUN_CODE;
    case CC_BLOCK_STOP:
        return RUN_BLOCK;
    case CC_LINE_STOP:
        return RUN_LINE;
    case CC_DQ_STOP:
        return RUN_DQ;
    case CC_SQ_STOP:
        return RUN_SQ;
    default:
        return RUN_PP;
    }
}

// The length of the run in the n bytes at p.
static int run_length(formatter* f, int stop, const unsigned char* p, int n) {
    if (f->bulk == BULK_BYTES) {
        int k = 0;
        while (k < n && !(char_class.v[p[k]] & stop))
            k++;
        return k;
    }
    int kind = run_kind(stop);
    // The style rules that look at how a statement begins, and the statement
    // step, must see every word, so a code run then ends at each one.
    if (kind == RUN_CODE)
        return bulk_code_length(f->bulk, p, n,
                                (f->opt.opt_style & STYLE_LEAD_RULES) || f->opt.opt_statement_step
                                    ? 0
                                    : WORD_MAX,
                                1);
    return bulk_plain_length(f->bulk, kind, p, n);
}

void copy_run(formatter* f, int stop) {
    dos_stream* in = f->in_file;
    unsigned char first = (unsigned char)f->cur_ch;
    dos_write_bytes(f->out_file, &first, 1);
    int n;
    const unsigned char* p = dos_read_span(in, &n);
    int k = run_length(f, stop, p, n);
    dos_write_bytes(f->out_file, p, k);
    f->prev_ch = k > 0 ? p[k - 1] : first;
    // A code or directive run starts at a byte that is no word character; the
    // other runs always end at a stop byte or go on, and next_char sets the run
    // again before anything reads it.
    f->run_len = 0;
    if (stop == CC_CODE_STOP || stop == CC_PP_STOP)
        end_word_run(f, p, word_run_start(p, k), k);
    dos_skip(in, k);
    f->in_col += k + 1;
    f->out_col += k + 1;
    take_lookahead(f, dos_getc(in));
}
