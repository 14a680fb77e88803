// engine/kept_lines.h - lines that keep their own leading whitespace.
// Outside the line ranges of a pass, and between an off marker and an on marker
// (comments such as "// kolv off" and "// kolv on"), a line's blanks and tabs are
// written as they came; the structure is followed all the same, so the columns
// count as if the new indentation stood there.
#ifndef ENGINE_KEPT_LINES_H
#define ENGINE_KEPT_LINES_H

#include "engine/formatter.h"
#include "platform/dos_stream.h"

enum {
    MARK_NONE = 0,     // no marker
    MARK_OFF = 1,      // re-indentation off from the next line on
    MARK_ON = 2,       // re-indentation on again from the marker's line
    MARKER_PEEK = 256, // bytes of a comment looked at: a longer comment is no marker
};

// The values of in_block_comment while a block comment's body is copied.
enum {
    COMMENT_BODY = 1,  // its lines are kept or not as any other line
    COMMENT_KEPT = 2,  // it began on a kept line, with /cn: its lines are kept too
};

// The slow path of drop_line_blanks while a line may be kept (f->keep_check):
// drops the blanks and tabs at the start of the line in hand (line_no), decides
// whether the line is kept (line_kept) and, if it is, writes them unchanged. A
// line that begins with an on marker is not kept for the marker.
void drop_kept_line_blanks(formatter* f);

// The MARK_ code of the comment that starts at cur_ch (a slash, not consumed):
// a line comment or a block comment on one line whose text, without the blanks
// and tabs around it, is "kolv off", "kolv on", "*INDENT-OFF*", "*INDENT-ON*",
// "clang-format off" or "clang-format on". Looks ahead without consuming.
int comment_marker(formatter* f);

// Whether the comment whose slash comes right before the n bytes at p may be a
// marker, from the first of them; when it may, comment_marker decides.
inline bool may_be_marker_at(const unsigned char* p, int n) {
    if (n < 12)
        return true;
    if (p[0] != '/' && p[0] != '*')
        return false;
    int i = 1;
    while (i < 9 && (p[i] == ' ' || p[i] == '\t'))
        i++;
    switch (p[i]) {
    case 'k':
        return p[i + 1] == 'o';
    case 'c':
        return p[i + 1] == 'l';
    case '*':
        return p[i + 1] == 'I';
    default:
        return i == 9;
    }
}

// Whether the comment that starts at cur_ch (a slash) may be a marker, from the
// first buffered bytes after it.
inline bool may_be_marker(const formatter* f) {
    int n;
    const unsigned char* p = dos_read_span(f->in_file, &n);
    return may_be_marker_at(p, n);
}

// Puts the marker mark (a MARK_ code other than MARK_NONE) into force; called
// once its comment is copied. Markers do not nest: the first on marker after
// any number of off markers turns re-indentation on.
void take_marker(formatter* f, int mark);

#endif
