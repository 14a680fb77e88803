// fuzz/format_fuzz.cpp - libFuzzer target over the formatting pass.
// The first byte picks the options and the stream mode, the rest is the source
// text. Every input must format without a fault, and only leading whitespace may
// change (in a text stream: of the text before its first Ctrl-Z).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/formatter.h"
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

static engine_options pick_options(uint8_t b) {
    engine_options o = default_engine_options();
    o.opt_indent_step = 1 + (b & 7);
    o.opt_use_tabs = (b >> 3) & 1;
    o.opt_tab_size = (b & 0x10) ? 3 : 8;
    o.opt_indent_comments = !((b >> 5) & 1);
    o.opt_comment_indent = (b & 0x40) ? -2 : 3;
    return o;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    engine_options opt = pick_options(data[0]);
    const char* text = (const char*)data + 1;
    size_t n = size - 1;
    int mode = (data[0] & 0x80) ? DOS_TEXT : DOS_BINARY;
    dos_stream in, out;
    if (dos_memfile_open_read(text, n, mode, &in) != 0 || dos_memfile_open_write(mode, &out) != 0)
        std::abort();
    out.eol_model = &in;
    if (mode == DOS_TEXT) {
        const void* z = std::memchr(text, 0x1A, n);
        if (z)
            n = (size_t)((const char*)z - text);
    }
    formatter f;
    init_formatter(&f);
    format_stream(&f, &in, &out, &opt);
    std::string result(dos_memfile_contents(&out, nullptr, 0), '\0');
    dos_memfile_contents(&out, &result[0], result.size());
    dos_close(&in);
    dos_close(&out);
    if (!f.too_deep &&
        strip_leading_blanks(text, n) != strip_leading_blanks(result.data(), result.size()))
        std::abort();
    return 0;
}
