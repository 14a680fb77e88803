// engine/code_walk.cpp - the bulk walk over plain code.
// The walk holds the buffered bytes p[0..n) that follow cur_ch and the masks of
// one block of them at a time; only the set bits are looked at. The bytes of a
// line go out in one move, and the columns are counted once per stretch between
// two tabs or line ends, so that a plain byte costs nothing of its own.
#include "engine/code_walk.h"

#include <cstdint>
#include <cstring>

#include "engine/brackets.h"
#include "engine/bulk.h"
#include "engine/kept_lines.h"
#include "engine/reader.h"
#include "engine/words.h"

// The walk's record lives in registers only when every step is inlined into
// copy_code.
#define WALK_INLINE static inline __attribute__((always_inline))

struct code_walk {
    formatter* f;            // the pass
    dos_stream* in;          // its input, from which p is buffered
    const unsigned char* p;  // the buffered bytes after cur_ch
    int n;                   // their count
    int way;                 // BULK_ way of the pass
    int statement;           // the walk began in the statement loop
    int block;               // there a semicolon is copied as it stands (WALK_FROM_BLOCK)
    int keywords;            // each word start is looked at: in the statement loop and
                             // outside the brackets the walk opened there
    int base;                // first byte of the classified lane; -1 before the first
    unsigned stop;           // bytes of the lane that end a code run
    unsigned word;           // its word characters
    unsigned starts;         // its bytes that start a word
    unsigned keys;           // its bytes that begin keyword_prefixes
    int before_word;         // the byte before p[0] (cur_ch) is a word character
    int word_at;             // start of the last word passed as a whole
    int word_to;             // its end; -1 for none
    int seg;                 // first byte of p not yet written
    int mark;                // first byte of p whose columns are not yet counted
    int taken;               // bytes of p consumed from the stream
    int line_start;          // the line's indentation is pending
    int lead_open;           // the blanks after the last line end reach the end of p
    int lead_blanks;         // they hold a blank
    int lead_tabs;           // they hold a tab
    column in_col;           // input column at mark
    column out_col;          // output column at mark
    int low;                 // the lowest depth of indent_stack in the walk, since the
                             // last brace it took
    int* inner;              // the inner blocks that the statement loop holds itself;
                             // null where the walk takes no brace
    int keep;                // lines may keep their blanks (keep_check)
    int hang;                // the bracket step is set: brackets may hang (hang_depth)
    int hang_from;           // first byte of p not yet looked at for hang_depth
    int text;                // the input is a text stream: CR LF reads as one newline
    int lf_copies;           // the newline written after an LF is that LF
    int crlf_copies;         // the newline written after a CR LF is that pair
};

// Inside a bracket run with the bracket step, the bracket that is so far last
// on its line (hang_depth) stays so across blanks (and comments, which the
// caller passes): any other byte up to e ends that.
WALK_INLINE void pass_hang(code_walk* w, int e) {
    if (w->f->hang_depth) {
        for (int i = w->hang_from; i < e; i++) {
            if (!is_blank(w->p[i])) {
                w->f->hang_depth = 0;
                break;
            }
        }
    }
    w->hang_from = e;
}

// A line end inside a run: a bracket last on its line hangs, as the bracket
// loop hangs it.
WALK_INLINE void hang_at_line_end(formatter* f) {
    if (f->hang_depth != 0 && f->hang_depth == f->indent_depth)
        hang_bracket(f);
    f->hang_depth = 0;
}

// The lanes are short, so that a walk that ends soon classifies little past
// its end; a lane starts where the bytes looked at leave the last one.
WALK_INLINE void classify_lane(code_walk* w, int pos) {
    if (w->base >= 0 && pos >= w->base && pos - w->base < BULK_LANE_SIZE)
        return;
    int b = pos;
    code_lane l;
    if (w->n - b > BULK_LANE_SIZE && w->way == BULK_AVX2)
        bulk_code_lane_avx2(w->p + b, &l);
    else if (w->n - b > BULK_LANE_SIZE && w->way == BULK_SSE2)
        bulk_code_lane_sse2(w->p + b, &l);
    else
        bulk_code_lane(w->way, w->p + b, w->n - b, &l);
    unsigned before = b > 0 ? (unsigned)is_word_char(w->p[b - 1]) : (unsigned)w->before_word;
    w->base = b;
    w->stop = l.stop;
    w->word = l.word;
    w->starts = l.word & ~((l.word << 1) | before);
    w->keys = l.keys;
}

WALK_INLINE unsigned from_bit(int i) { return ~0u << i; }

// The start of the word that ends right before byte e, looked for from pos on.
WALK_INLINE int word_start(const code_walk* w, int pos, int e) {
    while (e > pos && is_word_char(w->p[e - 1]))
        e--;
    return e;
}

// The first byte from pos on that ends a code run or (with keywords) starts a
// word that may start a statement; n when none does. A word longer than a lane
// covers a whole lane, and its start is then the event too, for the length
// rule of stops_at_word.
WALK_INLINE int next_event(code_walk* w, int from) {
    int pos = from;
    while (pos < w->n) {
        classify_lane(w, pos);
        unsigned ev = w->stop;
        if (w->keywords) {
            if (w->word == ~0u)
                return word_start(w, from, w->base);
            ev |= w->starts & w->keys;
        }
        ev &= from_bit(pos - w->base);
        if (ev) {
            int e = w->base + __builtin_ctz(ev);
            return e < w->n ? e : w->n;
        }
        pos = w->base + BULK_LANE_SIZE;
    }
    return w->n;
}

// The first byte from pos on that is no word character; n when none is.
WALK_INLINE int word_end(code_walk* w, int pos) {
    while (pos < w->n) {
        classify_lane(w, pos);
        unsigned other = ~w->word & from_bit(pos - w->base);
        if (other) {
            int e = w->base + __builtin_ctz(other);
            return e < w->n ? e : w->n;
        }
        pos = w->base + BULK_LANE_SIZE;
    }
    return w->n;
}

// A byte that ends the walk: everything of the code stop class but the tab, the
// line end and the colon, which the loops copy as they stand, and in the
// bracket loop the semicolon.
WALK_INLINE bool ends_walk(const code_walk* w, int c) {
    return code_walk_stop(c, w->keywords && !w->block);
}

WALK_INLINE void write_pending(code_walk* w, int e) {
    if (e > w->seg)
        dos_write_bytes(w->f->out_file, w->p + w->seg, e - w->seg);
    w->seg = e;
}

WALK_INLINE void count_columns(code_walk* w, int e) {
    w->in_col += e - w->mark;
    w->out_col += e - w->mark;
    w->mark = e;
}

WALK_INLINE void indent_line(code_walk* w) {
    formatter* f = w->f;
    w->line_start = 0;
    if (f->indent > 0) {
        f->out_col = w->out_col;
        emit_indentation(f);
        w->out_col = f->out_col;
    }
}

// The next line begins.
WALK_INLINE void begin_line(code_walk* w) {
    formatter* f = w->f;
    f->line_no++;
    f->line_indent = 0;
    w->in_col = 0;
    w->out_col = 0;
    w->line_start = 1;
}

// The line end (cur_ch) has been consumed: it is written and the next line
// begins.
WALK_INLINE void end_line(code_walk* w) {
    dos_putc(w->f->out_file, '\n');
    begin_line(w);
}

// The length of the line end at e, which the stream reads as one newline: 1
// for an LF, 2 for a CR LF pair of a text stream; 0 for any other byte (a lone
// CR is the loop's).
WALK_INLINE int line_end_at(const code_walk* w, int e) {
    if (w->p[e] == '\n')
        return 1;
    return w->p[e] == '\r' && w->text && e + 1 < w->n && w->p[e + 1] == '\n' ? 2 : 0;
}

// Whether the word of len bytes at word, which a non-word byte follows, ends
// the walk before it.
WALK_INLINE bool stops_at_word(const code_walk* w, const unsigned char* word, int len) {
    return w->keywords && (len > WORD_MAX || starts_statement(word, len));
}

// How many of the bytes from pos on, up to eight, equal p[pos], which each
// byte of eight holds; at least one.
WALK_INLINE int same_bytes(const code_walk* w, int pos, uint64_t eight) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (pos + 8 <= w->n) {
        uint64_t x;
        std::memcpy(&x, w->p + pos, 8);
        x ^= eight;
        return x ? __builtin_ctzll(x) >> 3 : 8;
    }
#else
    (void)eight;
#endif
    (void)w;
    (void)pos;
    return 1;
}

// The blanks from pos on that start a line are dropped and their columns
// counted; returns the first other byte (n when they reach the end of p).
// After a line end (newline set) the writer learns what they were made of and
// where they ended, as copy_newline tells it.
WALK_INLINE int drop_blanks(code_walk* w, int pos, int newline) {
    const unsigned char* p = w->p;
    int blanks = 0;
    int tabs = 0;
    while (pos < w->n) {
        int c = p[pos];
        if (c == ' ') {
            int k = same_bytes(w, pos, 0x2020202020202020ull);
            blanks = 1;
            w->in_col += k;
            pos += k;
        } else if (c == '\t') {
            int k = same_bytes(w, pos, 0x0909090909090909ull);
            tabs = 1;
            w->in_col = next_tab_stop(w->f, w->in_col) + (column)(k - 1) * w->f->opt.opt_tab_size;
            pos += k;
        } else {
            break;
        }
    }
    if (newline) {
        w->lead_blanks = blanks;
        w->lead_tabs = tabs;
        w->lead_open = pos >= w->n;
        w->f->line_blanks = blanks && !tabs;
        w->f->line_in_col = w->in_col;
    }
    w->seg = pos;
    w->mark = pos;
    return pos;
}

// At pos the line's indentation is pending: the blanks there are dropped, and
// the first other byte decides. Returns the byte to go on from, or -1 with
// *end set where the walk ends. Blanks that go on past the buffered bytes are
// left to walk_code to finish; a slash leaves the indentation to the comment
// it may begin, a brace to the block it opens or closes, a '#' to its
// directive, a quote to its literal.
WALK_INLINE int start_line(code_walk* w, int pos, int* end, int newline) {
    const unsigned char* p = w->p;
    pos = drop_blanks(w, pos, newline);
    if (pos < w->n && (p[pos] == '/' || p[pos] == '{' || p[pos] == '}' || p[pos] == '#' ||
                       p[pos] == '"' || p[pos] == '\''))
        return pos;
    if (pos < w->n && line_end_at(w, pos))
        return pos;
    if (pos >= w->n || ends_walk(w, p[pos])) {
        *end = pos;
        return -1;
    }
    // A word that cannot start a statement is plain code; one that covers a
    // lane or reaches the end of p is found as an event of the walk.
    if (w->keywords && is_word_char(p[pos]) &&
        (pos + 1 >= w->n || begins_keyword_prefix(p[pos], p[pos + 1]))) {
        int e = word_end(w, pos);
        if (e >= w->n || stops_at_word(w, p + pos, e - pos)) {
            *end = pos;
            return -1;
        }
        indent_line(w);
        w->word_at = pos;
        w->word_to = e;
        return e;
    }
    indent_line(w);
    return pos;
}

// A line end of len bytes at e: the line so far is written, the line end is
// consumed as the stream reads it (its kind noted for the writer) and written
// as dos_putc writes a newline: where that is the line end's own bytes, with
// the line.
WALK_INLINE void consume_line_end(code_walk* w, int e, int len) {
    dos_skip_line(w->in, e + len - w->taken, len == 2 ? DOS_EOL_CRLF : DOS_EOL_LF);
    w->taken = e + len;
    if (len == 2 ? w->crlf_copies : w->lf_copies) {
        write_pending(w, e + len);
    } else {
        write_pending(w, e);
        w->seg = e + len;
        dos_putc(w->f->out_file, '\n');
    }
    begin_line(w);
}

// The line end of len bytes at e. After a backslash the next line is spliced
// on: it keeps its leading whitespace, as copy_code_newline keeps it. While
// lines may keep their blanks, a line end that starts a line is the loop's:
// the next line is decided as it begins (drop_kept_line_blanks).
WALK_INLINE int take_line_end(code_walk* w, int e, int len, int* end) {
    int splice = splices_line_after(w->f, e > 0 ? w->p[e - 1] : w->f->prev_ch);
    if (!splice && w->keep) {
        *end = e;
        return -1;
    }
    if (w->hang && !w->keywords) {
        hang_at_line_end(w->f);
        w->hang_from = e + 1;
    }
    consume_line_end(w, e, len);
    if (splice) {
        w->line_start = 0;
        w->seg = e + len;
        w->mark = e + len;
        return e + len;
    }
    return start_line(w, e + len, end, 1);
}

// A tab at t: the columns go to the next tab stops.
WALK_INLINE void pass_tab(code_walk* w, int t) {
    count_columns(w, t);
    w->in_col = next_tab_stop(w->f, w->in_col);
    w->out_col = next_tab_stop(w->f, w->out_col);
    w->mark = t + 1;
}

// The tabs of the bytes from..to of a line.
WALK_INLINE void pass_tabs(code_walk* w, int from, int to) {
    while (from < to) {
        const void* q = std::memchr(w->p + from, '\t', (size_t)(to - from));
        if (!q)
            return;
        int t = (int)((const unsigned char*)q - w->p);
        pass_tab(w, t);
        from = t + 1;
    }
}

// Whether the n bytes at p hold one that the stream may convert, a CR or a
// Ctrl-Z: the walk leaves a comment that holds one to the loop.
WALK_INLINE bool holds_conversion(const unsigned char* p, int n) {
    return n > 0 && (std::memchr(p, '\r', (size_t)n) || std::memchr(p, 0x1A, (size_t)n));
}

// The end of the comment whose slash is at e: the line end after a line
// comment (not part of it), one past the slash that closes a block comment;
// -1 when it is no comment that the walk takes whole from p: it goes on past
// p, may be a marker, holds a byte the stream converts, or goes on over lines
// that may keep their blanks.
WALK_INLINE int comment_end(const code_walk* w, int e, int line_comment) {
    const unsigned char* p = w->p;
    int s = e + 2;
    if (may_be_marker_at(p + e + 1, w->n - e - 1))
        return -1;
    int j;
    if (line_comment) {
        const void* q = std::memchr(p + s, '\n', (size_t)(w->n - s));
        if (!q)
            return -1;
        j = (int)((const unsigned char*)q - p);
    } else {
        // A star-slash closes from the byte after the opening star on.
        int from = s + 1;
        for (;;) {
            const void* q = from < w->n ? std::memchr(p + from, '/', (size_t)(w->n - from)) : nullptr;
            if (!q)
                return -1;
            j = (int)((const unsigned char*)q - p);
            if (p[j - 1] == '*')
                break;
            from = j + 1;
        }
        j++;
    }
    // While lines may keep their blanks, each line of a block comment is
    // decided as it begins.
    if (!line_comment && w->keep && std::memchr(p + s, '\n', (size_t)(j - s)))
        return -1;
    return holds_conversion(p + s, j - s) ? -1 : j;
}

// The slash at e: a plain byte, or a comment that is copied as copy_comment
// copies it. Its continuation lines lose their blanks and stand at the
// comment's column (with comments re-indented: opt_comment_indent right of the
// slash; else where they stood, moved as the slash moved). Returns the byte to
// go on from, or -1 where the walk ends before it.
WALK_INLINE int take_comment(code_walk* w, int e) {
    formatter* f = w->f;
    const unsigned char* p = w->p;
    int d = e + 1 < w->n ? p[e + 1] : -1;
    if (d != '*' && d != '/') {
        if (d < 0)
            return -1;
        if (w->line_start)
            indent_line(w);
        return e + 1;
    }
    int line_comment = d == '/';
    int stop = comment_end(w, e, line_comment);
    if (stop < 0)
        return -1;
    int saved = f->indent;
    count_columns(w, e);
    if (w->line_start) {
        if (!f->opt.opt_indent_comments)
            f->indent = indent_at(w->in_col);
        indent_line(w);
    }
    column shift = 0;
    if (f->opt.opt_indent_comments)
        f->indent = indent_at(w->out_col + f->opt.opt_comment_indent);
    else
        shift = w->out_col - w->in_col;
    int i = e + 2;
    int tabs = std::memchr(p + i, '\t', (size_t)(stop - i)) != nullptr;
    for (;;) {
        const void* q =
            line_comment ? nullptr : std::memchr(p + i, '\n', (size_t)(stop - i));
        int le = q ? (int)((const unsigned char*)q - p) : stop;
        if (tabs)
            pass_tabs(w, i, le);
        if (le == stop)
            break;
        consume_line_end(w, le, 1);
        i = drop_blanks(w, le + 1, 1);
        if (!f->opt.opt_indent_comments)
            f->indent = indent_at(shift + w->in_col);
        if (p[i] != '\n')
            indent_line(w);
    }
    count_columns(w, stop);
    f->indent = saved;
    if (line_comment)
        f->comment_line = f->line_no;
    return stop;
}

// The quote at e: a plain string or character literal, copied as copy_string
// and copy_char_literal copy it, as it stands. Returns the byte after its
// closing quote, or -1 where the walk leaves it to the loop: a word character
// before it (an encoding prefix, a raw string, the apostrophe of a number), a
// backslash or a control byte inside it, or no closing quote inside p.
WALK_INLINE int take_literal(code_walk* w, int e, int quote) {
    const unsigned char* p = w->p;
    if (e == 0 ? w->before_word : is_word_char(p[e - 1]))
        return -1;
    int stop = quote == '"' ? CC_DQ_STOP : CC_SQ_STOP;
    int k = e + 1;
    while (k < w->n && !(char_class.v[p[k]] & stop))
        k++;
    if (k >= w->n || p[k] != quote)
        return -1;
    if (w->line_start) {
        count_columns(w, e);
        indent_line(w);
    }
    return k + 1;
}

WALK_INLINE void write_first(code_walk* w, int c) {
    if (w->line_start)
        indent_line(w);
    dos_putc(w->f->out_file, c);
    w->in_col++;
    w->out_col++;
}

// cur_ch, which is not in p. Returns the byte of p to go on from, or -1 with
// *end set; -2 when the walk cannot start at cur_ch.
WALK_INLINE int take_first(code_walk* w, int* end) {
    formatter* f = w->f;
    int c = f->cur_ch;
    if (is_word_char(c)) {
        // A word that goes on from the bytes before cur_ch is the loop's.
        if (f->run_len > 0)
            return -2;
        int k = word_end(w, 0);
        if (k >= w->n)
            return -2;
        if (w->keywords && k + 1 <= WORD_MAX) {
            unsigned char word[WORD_MAX];
            word[0] = (unsigned char)c;
            std::memcpy(word + 1, w->p, (size_t)k);
            if (stops_at_word(w, word, k + 1))
                return -2;
        } else if (w->keywords) {
            return -2;
        }
        if (w->hang && !w->keywords)
            f->hang_depth = 0;
        write_first(w, c);
        w->word_at = 0;
        w->word_to = k;
        return k;
    }
    if (is_blank(c)) {
        if (w->line_start && w->keep)
            return -2;
        if (w->line_start) {
            w->in_col = c == '\t' ? next_tab_stop(f, w->in_col) : w->in_col + 1;
            return start_line(w, 0, end, 0);
        }
        dos_putc(f->out_file, c);
        if (c == '\t') {
            w->in_col = next_tab_stop(f, w->in_col);
            w->out_col = next_tab_stop(f, w->out_col);
        } else {
            w->in_col++;
            w->out_col++;
        }
        return 0;
    }
    if (c == '\n') {
        int splice = splices_line(f);
        if (!splice && w->keep)
            return -2;
        if (w->hang && !w->keywords)
            hang_at_line_end(f);
        end_line(w);
        if (splice) {
            w->line_start = 0;
            return 0;
        }
        return start_line(w, 0, end, 1);
    }
    if (ends_walk(w, c))
        return -2;
    if (w->hang && !w->keywords)
        f->hang_depth = 0;
    write_first(w, c);
    return 0;
}

// The word run before byte e of p.
WALK_INLINE void keep_word_run(code_walk* w, int e) {
    int s = e == w->word_to ? w->word_at : word_run_start(w->p, e);
    end_word_run(w->f, w->p, s, e);
}

WALK_INLINE void finish(code_walk* w, int e) {
    formatter* f = w->f;
    write_pending(w, e);
    count_columns(w, e);
    dos_skip(w->in, e - w->taken);
    f->in_col = w->in_col;
    f->out_col = w->out_col;
    f->line_start = w->line_start;
    if (e > 0)
        f->prev_ch = w->p[e - 1];
    keep_word_run(w, e);
    take_lookahead(f, dos_getc(w->in));
}

static int top_kind(const formatter* f) { return f->indent_stack[f->indent_depth].kind; }

// In the bracket loop, a bracket at e in the line: an opening one is pushed
// where the stack has room (else the loop grows it), a matching closer pops its
// level. Returns 1 when it took the bracket.
WALK_INLINE int take_bracket(code_walk* w, int e, int c) {
    formatter* f = w->f;
    if (c == '(' || c == '[') {
        if (f->indent_depth >= NESTING_MAX || f->indent_depth + 1 >= f->indent_cap)
            return 0;
        count_columns(w, e + 1);
        push_level(f, w->out_col, c == '(' ? LEVEL_PAREN : LEVEL_BRACKET);
        return 1;
    }
    if ((c == ')' && top_kind(f) == LEVEL_PAREN) || (c == ']' && top_kind(f) == LEVEL_BRACKET)) {
        count_columns(w, e + 1);
        pop_level(f);
        if (f->indent_depth < w->low)
            w->low = f->indent_depth;
        return 1;
    }
    return 0;
}

// The bytes that a directive's rest does not copy as they stand: the line
// end, what may begin a comment or a literal, the backslash, and what the
// stream may convert.
constexpr bool is_directive_event(int c) {
    return c == '\n' || c == '/' || c == '"' || c == '\'' || c == '\\' || c == '\r' ||
           c == 0x1A;
}

struct directive_events {
    bool v[256];
};

constexpr directive_events make_directive_events() {
    directive_events t = {};
    for (int c = 0; c < 256; c++)
        t.v[c] = is_directive_event(c);
    return t;
}

constexpr directive_events directive_event = make_directive_events();

enum { DIRECTIVE_MARKS = 16 };  // comments and spliced line ends of a directive walked

// What a directive's rest holds beyond bytes copied as they stand.
struct directive_marks {
    int at[DIRECTIVE_MARKS];  // the slash of a comment, or the backslash before a line end
    int count;
};

// The rest of a directive from i, as copy_directive_rest copies it: a comment
// as take_comment takes it, a backslash before a line end splicing the next
// line on as it stands, a plain string literal as it stands. Returns the line
// end that ends it, the comments and spliced line ends noted in m; -1 where
// the walk must leave the directive to the loop: a character literal, a
// string that may be raw or holds a backslash or line end, a comment the walk
// does not take, a CR or Ctrl-Z, too many marks, or the end of p.
WALK_INLINE int directive_end(const code_walk* w, int i, directive_marks* m) {
    const unsigned char* p = w->p;
    int n = w->n;
    m->count = 0;
    for (;;) {
        while (i < n && !directive_event.v[p[i]])
            i++;
        if (i >= n)
            return -1;
        int c = p[i];
        if (c == '\n')
            return i;
        if (c == '/' || c == '\\') {
            int d = i + 1 < n ? p[i + 1] : -1;
            int k = i + 1;
            if (d < 0)
                return -1;
            if (c == '/' && (d == '*' || d == '/'))
                k = comment_end(w, i, d == '/');
            else if (c == '\\' && d == '\n')
                k = i + 2;
            else
                d = 0;
            if (k < 0 || (d && m->count == DIRECTIVE_MARKS))
                return -1;
            if (d)
                m->at[m->count++] = i;
            i = k;
        } else if (c == '"' && !is_word_char(p[i - 1])) {
            int k = i + 1;
            while (k < n && !directive_event.v[p[k]])
                k++;
            if (k >= n || p[k] != '"')
                return -1;
            i = k + 1;
        } else {
            return -1;
        }
    }
}

// The '#' at e: a directive other than a conditional, which copy_directive
// copies as it stands, written without indentation up to the line end that
// ends it. Returns that line end, or -1 where the walk leaves it to the loop.
WALK_INLINE int take_directive(code_walk* w, int e) {
    const unsigned char* p = w->p;
    int i = e + 1;
    while (i < w->n && is_blank(p[i]))
        i++;
    int k = i;
    while (k < w->n && is_word_char(p[k]))
        k++;
    if (k >= w->n || directive_code(p + i, k - i) != PP_NONE)
        return -1;
    directive_marks m;
    int le = directive_end(w, k, &m);
    if (le < 0)
        return -1;
    count_columns(w, e);
    w->line_start = 0;
    i = e + 1;
    for (int r = 0; r < m.count; r++) {
        int at = m.at[r];
        pass_tabs(w, i, at);
        if (p[at] == '/') {
            i = take_comment(w, at);
        } else {
            consume_line_end(w, at + 1, 1);
            w->line_start = 0;
            i = at + 2;
            w->seg = i;
            w->mark = i;
        }
    }
    pass_tabs(w, i, le);
    return le;
}

// A brace at e in the statement loop inside a block: an inner block opens or
// closes as that loop takes it (start_block and push_block, close_block), the
// line's indentation written after the pop of a closing brace. Returns e + 1,
// or -1 where the loop must take the brace: one that closes the loop's own
// block, one with marks pending or no room on the stack.
WALK_INLINE int take_brace(code_walk* w, int e, int c) {
    formatter* f = w->f;
    if (!w->inner || !w->keywords)
        return -1;
    if (c == '{') {
        if (f->next_marks || f->nesting >= NESTING_MAX || f->indent_depth >= NESTING_MAX ||
            f->indent_depth + 1 >= f->indent_cap)
            return -1;
        f->nesting++;
        block_start b = start_block(f, 0);
        count_columns(w, e);
        if (w->line_start)
            indent_line(w);
        count_columns(w, e + 1);
        push_block(f, b);
        ++*w->inner;
    } else {
        if (*w->inner == 0)
            return -1;
        close_block(f);
        count_columns(w, e);
        if (w->line_start)
            indent_line(w);
        count_columns(w, e + 1);
        f->lead = LEAD_NONE;
        --*w->inner;
        f->nesting--;
    }
    w->low = f->indent_depth;
    return e + 1;
}

// The walk with lines that may keep their blanks (keep) or not, and with the
// bracket step (hang) set or not: each is compiled apart, so that the common
// walk carries none of their tests.
template <int keep, int hang>
static int walk_with(formatter* f, int from, int* inner) {
    int keywords = from != WALK_FROM_BRACKETS;
    code_walk w;
    w.f = f;
    w.in = f->in_file;
    w.p = dos_read_span(w.in, &w.n);
    w.way = f->bulk;
    w.statement = keywords;
    w.block = from == WALK_FROM_BLOCK;
    w.keywords = keywords;
    w.base = -1;
    w.before_word = is_word_char(f->cur_ch);
    w.stop = 0;
    w.word = 0;
    w.starts = 0;
    w.keys = 0;
    w.word_to = -1;
    w.word_at = 0;
    w.seg = 0;
    w.mark = 0;
    w.taken = 0;
    w.line_start = f->line_start;
    w.lead_open = 0;
    w.lead_blanks = 0;
    w.lead_tabs = 0;
    w.in_col = f->in_col;
    w.out_col = f->out_col;
    w.low = f->indent_depth;
    w.inner = inner;
    w.keep = keep;
    w.hang = hang;
    w.hang_from = 0;
    w.text = w.in->mode == DOS_TEXT;
    w.lf_copies = f->walk_lf_copies;
    w.crlf_copies = f->walk_crlf_copies;
    f->walk_floor = w.low;
    int end = 0;
    int first = f->cur_ch;
    int pos = take_first(&w, &end);
    if (pos == -2)
        return WALK_ON;
    int closed = 0;
    // cur_ch is consumed: the word run and prev_ch start from it.
    f->prev_ch = first;
    step_word_run(f, first);
    while (pos >= 0) {
        int e = next_event(&w, pos);
        if (e >= w.n) {
            // A word that may go on past the buffered bytes is the loop's.
            end = w.keywords ? word_start(&w, pos, w.n) : w.n;
            break;
        }
        int c = w.p[e];
        // Inside a run with the bracket step, every byte but a blank, a tab,
        // a line end, a slash and a comment ends hang_depth.
        int hangs = w.hang && !w.keywords;
        if (hangs)
            pass_hang(&w, e);
        if (is_word_char(c)) {
            int k = word_end(&w, e);
            if (k >= w.n || stops_at_word(&w, w.p + e, k - e)) {
                end = e;
                break;
            }
            if (hangs)
                f->hang_depth = 0;
            w.word_at = e;
            w.word_to = k;
            pos = k;
        } else if (c == '\t') {
            pass_tab(&w, e);
            pos = e + 1;
            w.hang_from = pos;
        } else if (c == '\n') {
            pos = take_line_end(&w, e, 1, &end);
        } else if ((c == '(' || c == '[' || !w.keywords) && take_bracket(&w, e, c)) {
            // The statement loop would hand a bracket to the bracket loop,
            // which goes on up to the closer that ends the run.
            pos = e + 1;
            w.keywords = 0;
            if (w.hang) {
                f->hang_depth = c == '(' || c == '[' ? f->indent_depth : 0;
                w.hang_from = pos;
            }
            if (top_kind(f) == LEVEL_BLOCK) {
                if (w.statement) {
                    w.keywords = 1;
                    continue;
                }
                closed = 1;
                end = e + 1;
                break;
            }
        } else if (c == '{' || c == '}') {
            pos = take_brace(&w, e, c);
            if (pos < 0) {
                end = e;
                break;
            }
        } else if (c == '#') {
            // A directive's line end inside a run hangs no bracket: the loop's.
            pos = hangs ? -1 : take_directive(&w, e);
            if (pos < 0) {
                end = e;
                break;
            }
        } else if (c == '/') {
            pos = take_comment(&w, e);
            if (pos < 0) {
                end = e;
                break;
            }
            // The bracket loop takes a slash as a comment, hang_depth kept.
            w.hang_from = pos;
        } else if (c == '"' || c == '\'') {
            pos = take_literal(&w, e, c);
            if (pos < 0) {
                end = e;
                break;
            }
            if (hangs)
                f->hang_depth = 0;
        } else if (c == '\r' && line_end_at(&w, e)) {
            pos = take_line_end(&w, e, 2, &end);
        } else if (ends_walk(&w, c)) {
            end = e;
            break;
        } else {
            if (hangs)
                f->hang_depth = 0;
            pos = e + 1;
        }
    }
    if (w.hang && !w.keywords)
        pass_hang(&w, end);
    finish(&w, end);
    f->walk_floor = w.low;
    if (w.lead_open)
        drop_line_blanks(f, w.lead_blanks, w.lead_tabs);
    if (closed)
        return WALK_CLOSED;
    return w.statement && !w.keywords ? WALK_IN_RUN : WALK_ON;
}

int walk_code(formatter* f, int from, int* inner) {
    if (f->keep_check)
        return f->opt.opt_bracket_step ? walk_with<1, 1>(f, from, inner)
                                       : walk_with<1, 0>(f, from, inner);
    return f->opt.opt_bracket_step ? walk_with<0, 1>(f, from, inner)
                                   : walk_with<0, 0>(f, from, inner);
}
