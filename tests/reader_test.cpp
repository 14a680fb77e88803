// tests/reader_test.cpp - the reader's columns and lines, the writer's
// indentation and columns, and the end of input.
#include <gtest/gtest.h>

#include <string>

#include "engine/formatter.h"
#include "engine/reader.h"
#include "tests/engine_harness.h"

namespace {

TEST(Reader, EmptyInputIsAtEndAtOnce) {
    formatter* f = start_pass("");
    EXPECT_TRUE(f->at_eof);
    EXPECT_EQ(' ', f->cur_ch);
    EXPECT_EQ("", finish_pass());
}

TEST(Reader, TabExpandsToTheNextStop) {
    for (int tab : {8, 3}) {
        SCOPED_TRACE(tab);
        EngineOptions o;
        o.tab_size = tab;
        formatter* f = start_pass("\tx\ny", o);
        EXPECT_EQ(0, f->in_col);
        next_char(f);
        EXPECT_EQ('x', f->cur_ch);
        EXPECT_EQ(tab, f->in_col);
        next_char(f);
        EXPECT_EQ('\n', f->cur_ch);
        EXPECT_EQ(1, f->line_no);
        next_char(f);
        EXPECT_EQ(0, f->in_col);
        EXPECT_EQ(2, f->line_no);
        next_char(f);
        EXPECT_TRUE(f->at_eof);
        EXPECT_EQ(' ', f->cur_ch);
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
        formatter* f = start_pass("", o);
        for (const char* p = "abcde"; *p; p++)
            put_char(f, *p);
        put_char(f, '\t');
        EXPECT_EQ(r.after, f->out_col);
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
        formatter* f = start_pass("", o);
        f->indent = r.indent;
        put_char(f, 'x');
        EXPECT_EQ(r.indent > 0 ? r.indent + 1 : 1, f->out_col);
        EXPECT_EQ(r.written, finish_pass());
    }
}

TEST(Writer, NewlineGetsNoIndentation) {
    formatter* f = start_pass("");
    f->indent = 8;
    put_char(f, '\n');
    f->line_start = 1;
    put_char(f, '\n');
    EXPECT_EQ("\n\n", finish_pass());
}

}  // namespace
