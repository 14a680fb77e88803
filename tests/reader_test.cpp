// tests/reader_test.cpp - the reader's columns and lines, the writer's
// indentation and columns, and the end of input.
#include <gtest/gtest.h>

#include <string>

#include "engine/formatter.h"
#include "engine/reader.h"
#include "tests/engine_harness.h"

namespace {

TEST(Reader, EmptyInputIsAtEndAtOnce) {
    start_pass("");
    EXPECT_TRUE(fmt.at_eof);
    EXPECT_EQ(' ', fmt.cur_ch);
    EXPECT_EQ("", finish_pass());
}

TEST(Reader, TabExpandsToTheNextStop) {
    for (int tab : {8, 3}) {
        SCOPED_TRACE(tab);
        EngineOptions o;
        o.tab_size = tab;
        start_pass("\tx\ny", o);
        EXPECT_EQ(0, fmt.in_col);
        next_char();
        EXPECT_EQ('x', fmt.cur_ch);
        EXPECT_EQ(tab, fmt.in_col);
        next_char();
        EXPECT_EQ('\n', fmt.cur_ch);
        EXPECT_EQ(1, fmt.line_no);
        next_char();
        EXPECT_EQ(0, fmt.in_col);
        EXPECT_EQ(2, fmt.line_no);
        next_char();
        EXPECT_TRUE(fmt.at_eof);
        EXPECT_EQ(' ', fmt.cur_ch);
        finish_pass();
    }
}

TEST(Writer, TabMovesTheOutputColumn) {
    const struct {
        int tab, after;
    } rows[] = {{8, 8}, {3, 6}, {2, 6}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tab);
        EngineOptions o;
        o.tab_size = r.tab;
        start_pass("", o);
        for (const char* p = "abcde"; *p; p++)
            put_char(*p);
        put_char('\t');
        EXPECT_EQ(r.after, fmt.out_col);
        finish_pass();
    }
}

TEST(Writer, IndentationWithAndWithoutTabs) {
    const struct {
        const char* name;
        bool tabs;
        int tab, indent;
        std::string written;
    } rows[] = {
        {"tabs and blanks", true, 4, 9, "\t\t x"},
        {"blanks only", false, 4, 9, "         x"},
        {"zero", true, 8, 0, "x"},
        {"negative", true, 8, -4, "x"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EngineOptions o;
        o.use_tabs = r.tabs;
        o.tab_size = r.tab;
        start_pass("", o);
        fmt.indent = r.indent;
        put_char('x');
        EXPECT_EQ(r.indent > 0 ? r.indent + 1 : 1, fmt.out_col);
        EXPECT_EQ(r.written, finish_pass());
    }
}

TEST(Writer, NewlineGetsNoIndentation) {
    start_pass("");
    fmt.indent = 8;
    put_char('\n');
    fmt.line_start = 1;
    put_char('\n');
    EXPECT_EQ("\n\n", finish_pass());
}

}  // namespace
