// tests/engine_harness.cpp - the in-memory pass used by the engine tests.
#include "tests/engine_harness.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "driver/messages.h"
#include "engine/bulk.h"
#include "engine/engine.h"
#include "engine/formatter.h"
#include "engine/reader.h"
#include "platform/dos_memfile.h"

// Formats text held in memory, in two ways. The format_text wrapper passes strings to the engine's
// entry point and collects output, messages and result flags; expect_format and expect_rows build
// their checks on it. start_pass instead sets up a formatter by hand over the static streams
// below, and finish_pass flushes it, takes the text and closes them. That state is shared, so only
// one hand-made pass can be open at a time, and each start_pass needs its finish_pass before the
// next.
static dos_stream harness_in;
static dos_stream harness_out;
static formatter harness_fmt;
static std::string harness_input;  // read in place by harness_in

// The ranges go to *ranges, which must outlive the pass.
static engine_options engine_options_of(const EngineOptions& o,
                                        std::vector<engine_range>* ranges) {
    engine_options e = default_engine_options();
    for (const auto& r : o.ranges)
        ranges->push_back(engine_range{r.first, r.second});
    // Taken only after the last push_back, since a growing vector moves its elements and would
    // leave this pointer dangling.
    e.opt_ranges = ranges->data();
    e.opt_range_count = (int)ranges->size();
    e.opt_indent_step = o.step;
    e.opt_tab_size = o.tab_size;
    e.opt_use_tabs = o.use_tabs;
    e.opt_indent_comments = o.indent_comments;
    e.opt_comment_indent = o.comment_indent;
    e.opt_bulk = o.bulk;
    e.opt_style = o.style;
    e.opt_bracket_step = o.bracket_step;
    e.opt_statement_step = o.statement_step;
    return e;
}

static void open_streams(const std::string& input) {
    // Copied because the caller's string may be a temporary, while the reader goes on using these
    // bytes until close_streams.
    harness_input = input;
    ASSERT_EQ(0, dos_memfile_open_read(harness_input.data(), harness_input.size(), DOS_TEXT,
                                       &harness_in));
    ASSERT_EQ(0, dos_memfile_open_write(DOS_TEXT, &harness_out));
    harness_out.eol_model = &harness_in;
}

static std::string close_streams() {
    size_t size;
    const unsigned char* text = dos_memfile_text(&harness_out, &size);
    std::string out(reinterpret_cast<const char*>(text), size);
    EXPECT_EQ(dos_close(&harness_in), DOS_OK);
    EXPECT_EQ(dos_close(&harness_out), DOS_OK);
    return out;
}

std::string message_text(const std::vector<engine_message>& msgs) {
    std::string text;
    for (const engine_message& m : msgs) {
        char line[128];
        // The message text is itself the format, with %lld for the line. One without a
        // placeholder, such as the end-of-file message, ignores the extra argument.
        std::snprintf(line, sizeof line, engine_message_text(m.msg), m.line);
        text += line;
    }
    return text;
}

FormatResult format_text(const std::string& input, const EngineOptions& opts) {
    std::vector<engine_range> ranges;
    engine_options e = engine_options_of(opts, &ranges);
    std::vector<engine_message> msgs;
    FormatResult r;
    format_result rc = format_text(input.data(), input.size(), &e, &r.out, &msgs);
    r.messages = message_text(msgs);
    r.errors = 0;
    // Each message counts as one error except the failed allocation, which says nothing about the
    // input's structure; "nesting too deep" does count.
    for (const engine_message& m : msgs)
        r.errors += m.msg != EMSG_NO_MEMORY;
    r.too_deep = rc == FORMAT_TOO_DEEP;
    r.no_memory = rc == FORMAT_NO_MEMORY;
    return r;
}

// Drops blanks until the first other character of a line: "  a b\n\tc" becomes "a b\nc". A CR is
// no blank, so " \r\n" keeps its "\r\n".
std::string strip_leading_blanks(const std::string& text) {
    std::string s;
    bool at_line_start = true;
    for (char c : text) {
        if (at_line_start && (c == ' ' || c == '\t'))
            continue;
        at_line_start = c == '\n';
        s += c;
    }
    return s;
}

void expect_format(const std::string& input, const EngineOptions& opts,
                   const std::string& expected, const std::string& messages, bool stable) {
    FormatResult r = format_text(input, opts);
    EXPECT_EQ(expected, r.out);
    EXPECT_EQ(messages, r.messages);
    EXPECT_EQ(strip_leading_blanks(input), strip_leading_blanks(r.out))
        << "more than leading whitespace changed";
    if (stable) {
        // Formats the expected text rather than r.out, so a wrong first result does not blur this
        // check.
        EXPECT_EQ(expected, format_text(expected, opts).out) << "not stable";
    }
    // The way of finding runs may change speed but never the result, so each is held against the
    // first pass's output and messages.
    for (int way : {BULK_BYTES, BULK_PORTABLE, BULK_SSE2, BULK_AVX2}) {
        EngineOptions other = opts;
        other.bulk = way;
        FormatResult o = format_text(input, other);
        EXPECT_EQ(r.out, o.out) << "another way of finding runs: " << way;
        EXPECT_EQ(r.messages, o.messages) << "another way of finding runs: " << way;
    }
}

void expect_rows(const std::vector<FormatRow>& rows, const EngineOptions& opts) {
    for (const FormatRow& r : rows) {
        SCOPED_TRACE(r.name);
        expect_format(r.input, opts, r.expected, r.messages);
    }
}

formatter* start_pass(const std::string& input, const EngineOptions& opts) {
    open_streams(input);
    formatter* f = &harness_fmt;
    init_formatter(f);
    // Static because f->opt keeps a pointer into it after this function returns.
    static std::vector<engine_range> ranges;  // the hand-made pass's, until the next
    ranges.clear();
    f->opt = engine_options_of(opts, &ranges);
    f->in_file = &harness_in;
    f->out_file = &harness_out;
    reset_formatter(f);
    // Comes last: it reads from in_file, so the streams and options must already be in place.
    prime_reader(f);
    return f;
}

std::string finish_pass() {
    // Must precede taking the text, or a word still held back would be missing from it.
    flush_word(&harness_fmt);
    return close_streams();
}
