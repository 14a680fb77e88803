// tests/style_search_test.cpp - the parts of /x below its output: which lines
// count, the sample spread over a walk, and the candidate table.
#include "driver/style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/options.h"
#include "engine/engine.h"

namespace {

void sample_of(const std::vector<std::string>& texts) {
    begin_style_search();
    for (const std::string& t : texts) {
        ASSERT_TRUE(style_wants_file());
        std::string text = t;
        style_take_file("f.c", &text);
    }
}

// Lines that hold only blanks, tabs or a carriage return are no lines of the
// count, changed or not; CR LF line ends are kept and compared as they are;
// after a Ctrl-Z nothing counts. A file past the nesting limit stays out.
TEST(StyleSearch, CountsTheNonBlankLinesThatChange) {
    struct Case {
        const char* name;
        std::string text;
        long long lines;
        long long changed;  // with the defaults
    };
    const Case cases[] = {
        {"blank lines", "{\n\n  \n\t\nx;\n}\n", 3, 1},
        {"crlf", "{\r\n    x;\r\n \r\ny;\r\n}", 4, 1},
        {"no last newline", "{\nx;", 2, 1},
        {"ctrl-z tail", std::string("{\n    x;\n}\n\x1a{\nzz;\n}\n"), 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sample_of({c.text});
        engine_options opt = default_engine_options();
        long long changed = -1;
        ASSERT_TRUE(style_count_changes(&opt, 1, &changed, 2));
        EXPECT_EQ(c.lines, style_sample_lines());
        EXPECT_EQ(c.changed, changed);
    }
    sample_of({"{\nx;\n}\n", std::string(1001, '{') + "\nx;\n"});
    style_choice best;
    long long changed = 0, unformatted = 0;
    ASSERT_TRUE(style_search(3, &best, &changed, &unformatted));
    EXPECT_EQ(3, style_sample_lines());
    EXPECT_EQ(1, unformatted);
    EXPECT_EQ(1, changed);  // no option leaves a block's line in column 0
}

// Every stride-th file of the walk: the sample never grows past its bound,
// and reaches from the first file to near the last.
TEST(StyleSearch, SampleSpreadsOverTheWalk) {
    const int max = STYLE_SAMPLE_MAX;
    for (int n : {max, max + 1, 10 * max + 7}) {
        SCOPED_TRACE(n);
        begin_style_search();
        std::vector<int> taken;
        for (int i = 0; i < n; i++) {
            if (style_wants_file()) {
                std::string text = std::to_string(i) + ";\n";
                style_take_file("f.c", &text);
                taken.push_back(i);
            }
        }
        int files = style_sample_files();
        EXPECT_LE(files, STYLE_SAMPLE_MAX);
        EXPECT_GT(files, STYLE_SAMPLE_MAX / 2);
        int stride = (n + files - 1) / files;
        EXPECT_GE(taken.back(), n - 2 * stride);
    }
}

// Every value of the table is an option the command line takes, and each one
// changes the engine's options: a row that does nothing would only cost time.
TEST(StyleSearch, EveryCandidateIsAnOptionThatChangesTheLayout) {
    ASSERT_LE(style_axis_count, STYLE_AXES_MAX);
    engine_options none = default_engine_options();
    for (int a = 0; a < style_axis_count; a++) {
        EXPECT_STREQ("", style_axes[a].values[0]);
        for (int v = 1; style_axes[a].values[v] != nullptr; v++) {
            SCOPED_TRACE(style_axes[a].values[v]);
            style_choice c = {};
            c.value[a] = v;
            EXPECT_EQ(style_axes[a].values[v], style_text(c));
            engine_options opt = style_options(c);
            EXPECT_NE(0, std::memcmp(&opt, &none, sizeof opt));
        }
    }
}

// The axes are the options that the option table says shape layout: each such
// letter is the letter of one axis, and the values of an axis are all its.
TEST(StyleSearch, TheAxesAreTheLayoutOptionsOfTheOptionTable) {
    std::string axis_letters;
    for (int a = 0; a < style_axis_count; a++) {
        char letter = style_axes[a].values[1][1];
        SCOPED_TRACE(letter);
        for (int v = 1; style_axes[a].values[v] != nullptr; v++) {
            EXPECT_EQ(letter, style_axes[a].values[v][1]);
        }
        axis_letters += letter;
    }
    for (char letter = 'a'; letter <= 'z'; letter++) {
        SCOPED_TRACE(letter);
        const option_row* row = find_option(letter);
        bool layout = row != nullptr && row->layout;
        EXPECT_EQ(layout ? 1 : 0, std::count(axis_letters.begin(), axis_letters.end(), letter));
    }
}

}  // namespace
