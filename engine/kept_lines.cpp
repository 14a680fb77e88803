// engine/kept_lines.cpp - line ranges, off and on markers, and the blanks of kept lines.
// A line is decided once its blanks are read: the marker that turns
// re-indentation on must be known before anything of its line is written, so
// the blanks wait in kept_blanks while the comment after them is looked at.
#include "engine/kept_lines.h"

#include <cstring>

#include "engine/reader.h"
#include "platform/dos_memory.h"

enum { KEPT_FIRST_ROOM = 64 };  // first room for the blanks of a line

// The texts are held in place, not by pointers, which would be relocated data.
struct marker_text {
    char text[20];  // the comment's text without the blanks around it
    int mark;       // MARK_OFF or MARK_ON
};

static constexpr marker_text marker_texts[] = {
    {"kolv off", MARK_OFF},         {"kolv on", MARK_ON},
    {"*INDENT-OFF*", MARK_OFF},     {"*INDENT-ON*", MARK_ON},
    {"clang-format off", MARK_OFF}, {"clang-format on", MARK_ON},
};

// Whether line_no lies outside every range, when ranges are given. Lines only
// go forward, so the ranges before the line are passed once.
static int outside_ranges(formatter* f) {
    int count = f->opt.opt_range_count;
    if (count <= 0)
        return 0;
    const engine_range* r = f->opt.opt_ranges;
    while (f->range_at < count && r[f->range_at].last < f->line_no)
        f->range_at++;
    return f->range_at == count || r[f->range_at].first > f->line_no;
}

// Doubles the room for the blanks; false after stop_no_memory.
static bool grow_kept_blanks(formatter* f) {
    int room = f->kept_room > 0 ? f->kept_room * 2 : KEPT_FIRST_ROOM;
    void* grown = room > f->kept_room ? dos_realloc(f->kept_blanks, (size_t)room) : nullptr;
    if (!grown) {
        stop_no_memory(f);
        return false;
    }
    f->kept_blanks = (unsigned char*)grown;
    f->kept_room = room;
    return true;
}

void drop_kept_line_blanks(formatter* f) {
    int n = 0;
    int blanks = 0;
    int tabs = 0;
    while ((f->cur_ch == ' ' || f->cur_ch == '\t') && !f->at_eof) {
        if (n == f->kept_room && !grow_kept_blanks(f))
            return;
        if (f->cur_ch == ' ')
            blanks = 1;
        else
            tabs = 1;
        f->kept_blanks[n++] = (unsigned char)f->cur_ch;
        next_char(f);
    }
    f->line_blanks = blanks && !tabs;
    f->line_in_col = f->in_col;
    int kept = outside_ranges(f) || f->in_block_comment == COMMENT_KEPT;
    // Inside a block comment a slash starts no comment.
    if (!kept && f->marks_off)
        kept = f->in_block_comment || f->at_eof || f->cur_ch != '/' ||
               comment_marker(f) != MARK_ON;
    f->line_kept = kept;
    // Past the writer, which counts no columns for them.
    if (kept && n > 0)
        dos_write_bytes(f->out_file, f->kept_blanks, n);
    if (!f->marks_off && f->opt.opt_range_count <= 0 && f->in_block_comment != COMMENT_KEPT) {
        f->keep_check = 0;
        choose_code_walk(f);
    }
}

static bool is_blank_byte(unsigned char c) { return c == ' ' || c == '\t'; }

// Where the text of a line comment that starts at p[1] ends in the n bytes at p;
// -1 when the line goes on past them and they are all there is to look at.
static int line_text_end(const unsigned char* p, int n, int text_mode) {
    for (int i = 1; i < n; i++) {
        if (p[i] == '\n')
            return i;
        if (text_mode && (p[i] == 0x1A || (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n')))
            return i;
    }
    return n < MARKER_PEEK ? n : -1;
}

// Where the text of a block comment that starts at p[1] ends (at its star-slash)
// in the n bytes at p; -1 when it holds a line end or does not end in them.
static int block_text_end(const unsigned char* p, int n, int text_mode) {
    for (int i = 1; i + 1 < n; i++) {
        if (p[i] == '*' && p[i + 1] == '/')
            return i;
        if (p[i] == '\n' || (text_mode && p[i] == 0x1A))
            return -1;
    }
    return -1;
}

int comment_marker(formatter* f) {
    int n;
    const unsigned char* p = dos_peek_bytes(f->in_file, MARKER_PEEK, &n);
    if (n > MARKER_PEEK)
        n = MARKER_PEEK;
    if (n < 2 || (p[0] != '/' && p[0] != '*'))
        return MARK_NONE;
    // Every marker text begins with one of these: most comments end here.
    int start = 1;
    while (start < n && is_blank_byte(p[start]))
        start++;
    if (start == n || (p[start] != 'k' && p[start] != 'c' && p[start] != '*'))
        return MARK_NONE;
    int text_mode = f->in_file->mode == DOS_TEXT;
    int end = p[0] == '/' ? line_text_end(p, n, text_mode) : block_text_end(p, n, text_mode);
    if (end < start)
        return MARK_NONE;
    while (end > start && is_blank_byte(p[end - 1]))
        end--;
    size_t len = (size_t)(end - start);
    for (const marker_text& m : marker_texts) {
        if (std::strlen(m.text) == len && std::memcmp(m.text, p + start, len) == 0)
            return m.mark;
    }
    return MARK_NONE;
}

// The marker's line is written up to the comment and stays kept or not to its
// end, so that a comment after the marker knows where it stands; the checks
// that an on marker ends stop at the next line's blanks.
void take_marker(formatter* f, int mark) {
    f->marks_off = mark == MARK_OFF;
    if (f->marks_off && !f->keep_check) {
        f->keep_check = 1;
        choose_code_walk(f);
    }
}
