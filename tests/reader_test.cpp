// tests/reader_test.cpp - the reader's columns and lines, the writer's
// indentation and columns, and the end of input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/formatter.h"
#include "engine/reader.h"
#include "engine/words.h"
#include "tests/engine_harness.h"

namespace {

// Drives the reader and the writer one call at a time and checks the columns, line numbers and
// text they produce. start_pass hands out the formatter, the tests set or read its fields around
// next_char, put_char and the word and level functions, and finish_pass ends the pass and returns
// the text written. Field checks therefore come before finish_pass.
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
        // The first character is already loaded, so the tab is current here and in_col is its
        // starting column; one next_char reaches x.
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
        // Must be set before the first character, since put_char writes the indentation along with
        // it; 9 columns with tabs of 4 become two tabs and one blank.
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
    // Makes the second newline the first character of a line as well, so it too meets an
    // indentation of 8 and must not write it.
    f->line_start = 1;
    put_char(f, '\n');
    EXPECT_EQ("\n\n", finish_pass());
}

// Columns go on past 2^31 on every path of the reader and the writer, and an
// indentation taken from such a column saturates at COL_MAX; each row starts
// one step below 2^31.
TEST(Reader, LongLinesKeepTheirColumnsAndSaturateTheIndentation) {
    const struct {
        const char* name;
        const char* input;
        int step;  // columns the row moves both sides by
    } rows[] = {
        {"character", "-(", 1}, {"tab", "\t(", 1}, {"word", "abcdef(", 6}, {"run", "+-*%&|^~(", 8},
    };
    // Starting at 2^31 - 1 by hand spares an input of that length. The tab row moves by just one
    // column because 2^31 is itself a tab stop.
    const column start = 0x7FFFFFFF;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        formatter* f = start_pass(r.input);
        // Without this the writer would treat the first character as the start of a line and deal
        // with indentation there.
        f->line_start = 0;
        f->in_col = start;
        f->out_col = start;
        while (!f->at_eof && f->cur_ch != '(') {
            if (is_word_char(f->cur_ch)) {
                scan_word(f);
                flush_word(f);
            } else {
                copy_plain(f, CC_CODE_STOP);
            }
        }
        EXPECT_EQ(start + r.step, f->in_col);
        EXPECT_EQ(start + r.step, f->out_col);
        // A local array stands in as the level stack for the two pushes. It is taken out again
        // before finish_pass, so the formatter does not keep a pointer to it.
        indent_entry levels[STACK_STEP] = {};
        f->indent_stack = levels;
        f->indent_cap = STACK_STEP;
        push_level(f, f->out_col, LEVEL_PAREN);
        EXPECT_EQ(COL_MAX, f->indent);
        push_level(f, f->indent + 32767, LEVEL_BLOCK);
        EXPECT_EQ(COL_MAX, f->indent);
        pop_level(f);
        pop_level(f);
        f->indent_stack = nullptr;
        finish_pass();
    }
}

// Line numbers go on past 2^31 and are printed whole.
TEST(Reader, LineNumbersPastThirtyOneBits) {
    formatter* f = start_pass("\n)");
    f->line_no = 2147483647;
    std::vector<engine_message> msgs;
    // The lambda captures nothing; the vector reaches it through data, which is why sink_data has
    // to be set before the report.
    f->sink = [](void* data, int msg, long long line) {
        static_cast<std::vector<engine_message>*>(data)->push_back(engine_message{msg, line});
    };
    f->sink_data = &msgs;
    next_char(f);
    report_at_line(f, EMSG_NON_MATCHING);
    finish_pass();
    EXPECT_EQ("\tnon matching brackets/braces at line 2147483648\n", message_text(msgs));
}

}  // namespace
