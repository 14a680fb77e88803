// driver/diff.cpp - the unified diff of a source's old text against its new one.
// One pass over both texts side by side: equal lines wait in a ring of
// DIFF_CONTEXT entries until a change shows whether they are context, and the
// lines of the open hunk are held until it closes, since its header counts them.
#include "driver/diff.h"

#include <cstdio>
#include <cstring>

struct line_span {
    const char* text;  // first byte of the line
    size_t len;        // bytes up to and including its '\n' (none after the last line)
};

struct text_cursor {
    const char* pos;  // first byte of the next line
    const char* end;  // one past the text
};

struct diff_state {
    std::string* out;                // where the diff goes
    const char* path;                // named in the file header
    int hunks;                       // hunks written so far
    int open;                        // a hunk is being collected
    std::string body;                // lines of the open hunk
    long old_start, new_start;       // first line of the open hunk in each text
    long old_count, new_count;       // lines of each text in the open hunk
    long old_line, new_line;         // number of the next line of each text, from 1
    std::string minus, plus;         // the changed lines not yet in body
    line_span ring[DIFF_CONTEXT];    // the latest equal lines that are not in body
    int ring_len;                    // entries held in ring
    int ring_next;                   // entry that the next equal line overwrites
    long equal_run;                  // equal lines since the last change
};

static bool next_line(text_cursor* c, line_span* line) {
    if (c->pos == c->end) {
        return false;
    }
    size_t left = static_cast<size_t>(c->end - c->pos);
    const void* nl = std::memchr(c->pos, '\n', left);
    line->text = c->pos;
    line->len = nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - c->pos) + 1
                              : left;
    c->pos += line->len;
    return true;
}

static void append_line(std::string* to, char mark, const line_span* line) {
    to->push_back(mark);
    to->append(line->text, line->len);
    if (line->len == 0 || line->text[line->len - 1] != '\n') {
        to->append("\n\\ No newline at end of file\n");
    }
}

// A name that patch would cut at a blank or misread is written in double
// quotes with C escapes, which patch reads back.
void append_quoted_path(std::string* out, const char* path) {
    bool quote = false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; p++) {
        quote = quote || *p <= ' ' || *p == 0x7F || *p == '"' || *p == '\\';
    }
    if (!quote) {
        out->append(path);
        return;
    }
    out->push_back('"');
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; p++) {
        char esc[8];
        if (*p == '"' || *p == '\\') {
            std::snprintf(esc, sizeof esc, "\\%c", *p);
        } else if (*p == '\t' || *p == '\n') {
            std::snprintf(esc, sizeof esc, "\\%c", *p == '\t' ? 't' : 'n');
        } else if (*p < ' ' || *p == 0x7F) {
            std::snprintf(esc, sizeof esc, "\\%03o", *p);
        } else {
            esc[0] = static_cast<char>(*p);
            esc[1] = '\0';
        }
        out->append(esc);
    }
    out->push_back('"');
}

// An empty range is named by the line before it, as patch expects.
static void append_range(std::string* out, char mark, long start, long count) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%c%ld,%ld", mark, count == 0 ? start - 1 : start, count);
    out->append(buf);
}

static void close_hunk(diff_state* d) {
    if (d->hunks == 0) {
        d->out->append("--- ");
        append_quoted_path(d->out, d->path);
        d->out->append("\n+++ ");
        append_quoted_path(d->out, d->path);
        d->out->push_back('\n');
    }
    d->out->append("@@ ");
    append_range(d->out, '-', d->old_start, d->old_count);
    d->out->push_back(' ');
    append_range(d->out, '+', d->new_start, d->new_count);
    d->out->append(" @@\n");
    d->out->append(d->body);
    d->body.clear();
    d->hunks++;
    d->open = 0;
}

// Moves the held equal lines, oldest first, into the hunk as context.
static void take_ring(diff_state* d) {
    int first = (d->ring_next - d->ring_len + DIFF_CONTEXT) % DIFF_CONTEXT;
    for (int i = 0; i < d->ring_len; i++) {
        append_line(&d->body, ' ', &d->ring[(first + i) % DIFF_CONTEXT]);
    }
    d->old_count += d->ring_len;
    d->new_count += d->ring_len;
    d->ring_len = 0;
}

// Removed lines come before added ones, as readers of diffs expect.
static void flush_changes(diff_state* d) {
    d->body.append(d->minus);
    d->body.append(d->plus);
    d->minus.clear();
    d->plus.clear();
}

static void open_hunk(diff_state* d) {
    d->open = 1;
    d->old_start = d->old_line - d->ring_len;
    d->new_start = d->new_line - d->ring_len;
    d->old_count = 0;
    d->new_count = 0;
    take_ring(d);
}

static void on_equal(diff_state* d, const line_span* line) {
    flush_changes(d);
    if (d->open && d->equal_run < DIFF_CONTEXT) {
        append_line(&d->body, ' ', line);
        d->old_count++;
        d->new_count++;
    } else {
        d->ring[d->ring_next] = *line;
        d->ring_next = (d->ring_next + 1) % DIFF_CONTEXT;
        d->ring_len += d->ring_len < DIFF_CONTEXT;
    }
    d->equal_run++;
    d->old_line++;
    d->new_line++;
}

// Two changes with at most twice the context between them share one hunk;
// the ring then holds exactly the equal lines past the first one's context.
static void on_change(diff_state* d, const line_span* old_line, const line_span* new_line) {
    if (d->open && d->equal_run > 2 * DIFF_CONTEXT) {
        close_hunk(d);
    }
    if (!d->open) {
        open_hunk(d);
    } else {
        take_ring(d);
    }
    d->equal_run = 0;
    if (old_line != nullptr) {
        append_line(&d->minus, '-', old_line);
        d->old_count++;
        d->old_line++;
    }
    if (new_line != nullptr) {
        append_line(&d->plus, '+', new_line);
        d->new_count++;
        d->new_line++;
    }
}

int append_unified_diff(const char* path, const char* old_text, size_t old_len,
                        const char* new_text, size_t new_len, std::string* out) {
    diff_state d = {};
    d.out = out;
    d.path = path;
    d.old_line = 1;
    d.new_line = 1;
    text_cursor old_cur = {old_text, old_text + old_len};
    text_cursor new_cur = {new_text, new_text + new_len};
    for (;;) {
        line_span a, b;
        bool has_a = next_line(&old_cur, &a);
        bool has_b = next_line(&new_cur, &b);
        if (!has_a && !has_b) {
            break;
        }
        if (has_a && has_b && a.len == b.len && std::memcmp(a.text, b.text, a.len) == 0) {
            on_equal(&d, &a);
        } else {
            on_change(&d, has_a ? &a : nullptr, has_b ? &b : nullptr);
        }
    }
    flush_changes(&d);
    if (d.open) {
        close_hunk(&d);
    }
    return d.hunks > 0 ? 1 : 0;
}
