// fuzz/format_fuzz.cpp - libFuzzer target over the formatting pass.
// The first byte picks the options and the stream mode, the second the style
// The first byte picks the options and the stream mode, the second the style
// rules, the third the layout steps and case labels, the rest is the source
// text. Every input must format without a fault, and only leading whitespace
// may change; a text stream goes through format_text, and the bytes from its
// first Ctrl-Z on must come out unchanged at the end. Plain runs found in bulk
// (the fastest SIMD way, SSE2 or the table) must give the bytes that the
// byte-by-byte scan gives.
// Formatted again with two line ranges taken from the first two bytes, each
// line inside them must be the line of the whole pass and each line outside
// them the input's line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/bulk.h"
#include "engine/engine.h"
#include "platform/dos_memfile.h"

static std::string strip_leading_blanks(const char* p, size_t n) {
    std::string s;
    bool at_line_start = true;
    for (size_t i = 0; i < n; i++) {
        if (at_line_start && (p[i] == ' ' || p[i] == '\t'))
            continue;
        at_line_start = p[i] == '\n';
        s += p[i];
    }
    return s;
}

static engine_options pick_options(uint8_t b, uint8_t rules, uint8_t layout) {
    engine_options o = default_engine_options();
    o.opt_indent_step = 1 + (b & 7);
    o.opt_use_tabs = (b >> 3) & 1;
    o.opt_tab_size = (b & 0x10) ? 3 : 8;
    o.opt_indent_comments = !((b >> 5) & 1);
    o.opt_comment_indent = (b & 0x40) ? -2 : 3;
    o.opt_style = rules & (STYLE_FLAT_NAMESPACES | STYLE_FLAT_ELSE_IF | STYLE_OUTDENT_ACCESS |
                           STYLE_LABELS_LEFT | STYLE_GNU_BRACES | STYLE_TEMPLATE_BODIES |
                           STYLE_KEEP_BLANKS | STYLE_FILE_STEP);
    if (layout & 1)
        o.opt_style |= STYLE_CASE_IN;
    o.opt_bracket_step = (layout >> 1) & 7;         // 0 (off) to 7
    o.opt_statement_step = ((layout >> 4) & 7) * 2;  // 0 (off) to 14
    if (layout & 0x80)
        o.opt_bracket_step = 16;
    return o;
}

// A binary stream: every byte is text, CR and Ctrl-Z included.
static bool format_binary(const char* text, size_t n, const engine_options* opt,
                          std::string* out) {
    dos_stream in, res;
    dos_memfile_open_read(text, n, DOS_BINARY, &in);
    dos_memfile_open_write(DOS_BINARY, &res);
    formatter f;
    init_formatter(&f);
    format_stream(&f, &in, &res, opt);
    size_t size;
    const unsigned char* p = dos_memfile_text(&res, &size);
    out->assign((const char*)p, size);
    (void)dos_close(&in);   // memory streams: nothing is lost at the close, the text
    (void)dos_close(&res);  // was taken above and the target checks only the pass
    return !f.too_deep;
}

// Formats in a text stream (text) or a binary one; false when the pass was cut short.
static bool format_any(const char* in, size_t n, const engine_options* opt, bool text,
                       std::string* out) {
    if (!text)
        return format_binary(in, n, opt, out);
    std::vector<engine_message> msgs;
    format_result rc = format_text(in, n, opt, out, &msgs);
    if (rc == FORMAT_NO_MEMORY)
        std::abort();
    return rc == FORMAT_OK;
}

// Two ranges, apart, among the first few dozen lines.
static std::vector<engine_range> pick_ranges(uint8_t b, uint8_t rules) {
    long long first = 1 + (b % 5);
    long long last = first + (rules % 4);
    long long second = last + 2 + (rules >> 5);
    return {{first, last}, {second, second + (b >> 4)}};
}

static std::vector<std::string> lines_of(const char* p, size_t n) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < n) {
        const void* nl = std::memchr(p + at, '\n', n - at);
        size_t end = nl ? (size_t)((const char*)nl - p) + 1 : n;
        lines.emplace_back(p + at, end - at);
        at = end;
    }
    return lines;
}

static bool in_ranges(const std::vector<engine_range>& ranges, long long line) {
    for (const engine_range& r : ranges)
        if (r.first <= line && line <= r.last)
            return true;
    return false;
}

// The ranged pass against the whole one (out, which was not cut short).
static void check_ranges(const char* text, size_t n, size_t tail, const engine_options* opt,
                         bool text_mode, const std::string& out, uint8_t b, uint8_t rules) {
    std::vector<engine_range> ranges = pick_ranges(b, rules);
    engine_options ranged = *opt;
    ranged.opt_ranges = ranges.data();
    ranged.opt_range_count = (int)ranges.size();
    std::string got;
    if (!format_any(text, n, &ranged, text_mode, &got))
        std::abort();
    for (int way : {BULK_BYTES, BULK_PORTABLE, BULK_SSE2}) {
        engine_options other = ranged;
        other.opt_bulk = way;
        std::string other_out;
        if (!format_any(text, n, &other, text_mode, &other_out) || other_out != got)
            std::abort();
    }
    if (got.size() < tail || got.compare(got.size() - tail, tail, text + n - tail, tail) != 0)
        std::abort();
    std::vector<std::string> in = lines_of(text, n - tail);
    std::vector<std::string> whole = lines_of(out.data(), out.size() - tail);
    std::vector<std::string> part = lines_of(got.data(), got.size() - tail);
    // A pass drops the blanks of a last line without a line end.
    whole.resize(in.size());
    if (part.size() > in.size())
        std::abort();
    part.resize(in.size());
    for (size_t i = 0; i < in.size(); i++)
        if (part[i] != (in_ranges(ranges, (long long)i + 1) ? whole[i] : in[i]))
            std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    engine_options opt = pick_options(data[0], data[1], data[2]);
    const char* text = (const char*)data + 3;
    size_t n = size - 3;
    bool text_mode = (data[0] & 0x80) != 0;
    std::string out;
    bool whole = format_any(text, n, &opt, text_mode, &out);
    for (int way : {BULK_BYTES, BULK_PORTABLE, BULK_SSE2}) {
        engine_options other = opt;
        other.opt_bulk = way;
        std::string other_out;
        if (format_any(text, n, &other, text_mode, &other_out) != whole || other_out != out)
            std::abort();
    }
    size_t tail = 0;
    if (text_mode) {
        const void* z = std::memchr(text, 0x1A, n);
        if (z)
            tail = n - (size_t)((const char*)z - text);
    }
    if (!whole)
        return 0;
    if (out.size() < tail || out.compare(out.size() - tail, tail, text + n - tail, tail) != 0)
        std::abort();
    if (strip_leading_blanks(text, n - tail) != strip_leading_blanks(out.data(), out.size() - tail))
        std::abort();
    check_ranges(text, n, tail, &opt, text_mode, out, data[0], data[1]);
    return 0;
}
