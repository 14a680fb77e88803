// tests/engine_harness.cpp - the in-memory pass used by the engine tests.
#include "tests/engine_harness.h"

#include <gtest/gtest.h>

#include "driver/messages.h"
#include "driver/options.h"
#include "engine/formatter.h"
#include "engine/reader.h"
#include "platform/dos_memfile.h"

static dos_stream harness_in;
static dos_stream harness_out;

static void apply(const EngineOptions& o) {
    reset_options();
    options.opt_indent_step = o.step;
    options.opt_tab_size = o.tab_size;
    options.opt_use_tabs = o.use_tabs;
    options.opt_indent_comments = o.indent_comments;
    options.opt_comment_indent = o.comment_indent;
}

static void open_streams(const std::string& input) {
    ASSERT_EQ(0, dos_memfile_open_read(input.data(), input.size(), DOS_TEXT, &harness_in));
    ASSERT_EQ(0, dos_memfile_open_write(DOS_TEXT, &harness_out));
    harness_out.eol_model = &harness_in;
}

static std::string close_streams() {
    std::string out(dos_memfile_contents(&harness_out, nullptr, 0), '\0');
    dos_memfile_contents(&harness_out, &out[0], out.size());
    dos_close(&harness_in);
    dos_close(&harness_out);
    return out;
}

FormatResult format_text(const std::string& input, const EngineOptions& opts) {
    apply(opts);
    open_streams(input);
    int errors_before = error_count;
    testing::internal::CaptureStdout();
    format_stream(&harness_in, &harness_out);
    FormatResult r;
    r.messages = testing::internal::GetCapturedStdout();
    r.errors = error_count - errors_before;
    r.too_deep = fmt.too_deep != 0;
    r.out = close_streams();
    return r;
}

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
        EXPECT_EQ(expected, format_text(expected, opts).out) << "not stable";
    }
}

void expect_rows(const std::vector<FormatRow>& rows, const EngineOptions& opts) {
    for (const FormatRow& r : rows) {
        SCOPED_TRACE(r.name);
        expect_format(r.input, opts, r.expected, r.messages);
    }
}

void start_pass(const std::string& input, const EngineOptions& opts) {
    apply(opts);
    open_streams(input);
    fmt.in_file = &harness_in;
    fmt.out_file = &harness_out;
    reset_formatter();
    prime_reader();
}

std::string finish_pass() {
    flush_word();
    return close_streams();
}
