// tests/kept_lines_test.cpp - lines that keep their leading whitespace: the
// line ranges of a pass and the off and on markers. Every range row also checks
// that each line outside the ranges is byte for byte the input and each line
// inside them is the line of the pass without ranges; every row is stable.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/dos_memory.h"
#include "tests/engine_harness.h"

namespace {

// Formats texts in which some lines must keep their leading whitespace and compares the whole
// output with a written-out result. The kept lines are chosen by line ranges in the options or by
// off and on comments in the text. Range rows go through expect_range_rows, which formats the
// input once more without ranges and compares line by line; marker rows go to expect_rows. Kept
// lines still count as structure, so the lines after them are indented as in a full pass.
typedef std::vector<std::pair<long long, long long>> Ranges;

// The lines of text, each with its line end.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        // A last line without a newline runs to the end of the text; no empty line follows a final
        // newline, so "a\nb" and "a\nb\n" both give two lines.
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

bool in_ranges(const Ranges& ranges, long long line) {
    for (const auto& r : ranges)
        if (r.first <= line && line <= r.second)
            return true;
    return false;
}

struct RangeRow {
    const char* name;
    std::string input;
    Ranges ranges;
    std::string expected;
};

// Holds three texts against each other by line number: the input, the output with the ranges and
// the output without them. This works only because formatting neither adds nor joins lines.
void expect_range_rows(const std::vector<RangeRow>& rows, EngineOptions opts) {
    for (const RangeRow& row : rows) {
        SCOPED_TRACE(row.name);
        EngineOptions with = opts;
        with.ranges = row.ranges;
        expect_format(row.input, with, row.expected);
        std::vector<std::string> in = lines_of(row.input);
        std::vector<std::string> out = lines_of(format_text(row.input, with).out);
        std::vector<std::string> whole = lines_of(format_text(row.input, opts).out);
        // The pass drops the blanks of a last line without a line end.
        whole.resize(in.size());
        // out is indexed by the input's line numbers below, so a differing count has to stop here;
        // ASSERT_EQ leaves this function, and later rows are not run.
        ASSERT_EQ(in.size(), out.size());
        for (size_t i = 0; i < in.size(); i++) {
            long long line = (long long)i + 1;
            EXPECT_EQ(in_ranges(row.ranges, line) ? whole[i] : in[i], out[i]) << "line " << line;
        }
    }
}

EngineOptions blanks_only() {
    EngineOptions o;
    o.use_tabs = false;
    return o;
}

TEST(KeptLines, RangesReindentOnlyTheirLines) {
    const std::string body = "int f()\n{\n      a;\n  b;\nif (x)\n  c;\n}\n";
    const std::string long_blanks(200, ' ');
    const std::vector<RangeRow> rows = {
        {"inside a block", body, {{3, 4}}, "int f()\n{\n    a;\n    b;\nif (x)\n  c;\n}\n"},
        {"a keyword body", body, {{6, 6}}, "int f()\n{\n      a;\n  b;\nif (x)\n        c;\n}\n"},
        {"first and last line, no final newline", "  int x;\n{\n  y;\n  }", {{1, 1}, {4, 4}},
         "int x;\n{\n  y;\n}"},
        {"the whole text", body, {{1, 7}}, "int f()\n{\n    a;\n    b;\n    if (x)\n        c;\n}\n"},
        {"past the end", body, {{6, 100}}, "int f()\n{\n      a;\n  b;\nif (x)\n        c;\n}\n"},
        {"wholly past the end", body, {{50, 60}}, body},
        {"line ends kept", "{\r\n  a;\r\n      b;\n\t  c;\r\n}\r\n", {{3, 3}},
         "{\r\n  a;\r\n    b;\n\t  c;\r\n}\r\n"},
        {"blank lines keep their blanks outside", "{\n  \t\n  \n}\n", {{3, 3}}, "{\n  \t\n\n}\n"},
        {"blanks at the end of the text", "{\nx;\n}\n   ", {{1, 2}}, "{\n    x;\n}\n   "},
        {"a directive line", "{\n  #if A\n  x;\n  #endif\n}\n", {{3, 3}},
         "{\n  #if A\n    x;\n  #endif\n}\n"},
        {"comment continuation lines", "{\n/* a\n  b\n        c */\n}\n", {{3, 3}},
         "{\n/* a\n       b\n        c */\n}\n"},
        {"a string's lines are its own", "x = \"a\\\n   b\";\n  y;\n", {{2, 3}},
         "x = \"a\\\n   b\";\ny;\n"},
        {"long leading whitespace", "{\n" + long_blanks + "x;\n" + long_blanks + "y;\n}\n", {{3, 3}},
         "{\n" + long_blanks + "x;\n    y;\n}\n"},
        {"brackets follow the text outside", "f(a,\n b,\n      c);\n", {{3, 3}},
         "f(a,\n b,\n  c);\n"},
    };
    expect_range_rows(rows, blanks_only());
    EngineOptions tabs;
    expect_range_rows({{"tabs written inside only", "{\n{\n  x;\n  y;\n}\n}\n", {{4, 4}},
                        "{\n{\n  x;\n\ty;\n}\n}\n"}},
                      tabs);
}

EngineOptions markers() { return blanks_only(); }

TEST(KeptLines, MarkersTurnReindentationOffAndOn) {
    const std::vector<FormatRow> rows = {
        {"line comments", "{\na;\n// kolv off\n  b;\n      c;\n// kolv on\nd;\n}\n",
         "{\n    a;\n    // kolv off\n  b;\n      c;\n    // kolv on\n    d;\n}\n", ""},
        {"structure followed while off",
         "{\n//kolv off\nif (x) {\n y;\nz(a,\n b);\n/* kolv on */\nw;\n}\nv;\n}\n",
         "{\n    //kolv off\nif (x) {\n y;\nz(a,\n b);\n        /* kolv on */\n        w;\n    }\n"
         "    v;\n}\n",
         ""},
        {"the other markers, blanks around",
         "{\n/*\t*INDENT-OFF*  */\n x;\n/* *INDENT-ON* */\n x;\n  //   clang-format off\n x;\n"
         "// clang-format on\t\n x;\n}\n",
         "{\n    /*\t*INDENT-OFF*  */\n x;\n    /* *INDENT-ON* */\n    x;\n    //   clang-format "
         "off\n x;\n    // clang-format on\t\n    x;\n}\n",
         ""},
        {"markers do not nest", "{\n// kolv off\n a;\n// kolv off\n b;\n// kolv on\n c;\n// kolv on\n d;\n}\n",
         "{\n    // kolv off\n a;\n// kolv off\n b;\n    // kolv on\n    c;\n    // kolv on\n    d;\n}\n",
         ""},
        {"unclosed off runs to the end", "{\n// kolv off\n a;\n}\n  \n   ", "{\n    // kolv off\n a;\n}\n  \n   ",
         ""},
        {"an on marker after code turns on from the next line",
         "{\n// kolv off\n a; // kolv on\n b;\n}\n", "{\n    // kolv off\n a; // kolv on\n    b;\n}\n", ""},
        {"an off marker after code", "{\na; /* kolv off */\n b;\n}\n", "{\n    a; /* kolv off */\n b;\n}\n",
         ""},
        {"no markers in strings or inside comments",
         "{\nx = \"// kolv off\";\n y;\n/* // kolv off */\n y;\n/*\n// kolv off\n*/\n y;\n"
         "c = '/*'; // kolv off */\n y;\n}\n",
         "{\n    x = \"// kolv off\";\n    y;\n    /* // kolv off */\n    y;\n    /*\n       // kolv "
         "off\n       */\n    y;\n    c = '/*'; // kolv off */\n    y;\n}\n",
         ""},
        {"an on marker inside a comment while off",
         "{\n// kolv off\n/*\n// kolv on\n*/\n y;\n// kolv on\n y;\n}\n",
         "{\n    // kolv off\n/*\n// kolv on\n*/\n y;\n    // kolv on\n    y;\n}\n", ""},
        {"texts that are no markers",
         "{\n// kolv off please\n y;\n// KOLV OFF\n y;\n/* kolv\noff */\n y;\n// kolv  off\n y;\n}\n",
         "{\n    // kolv off please\n    y;\n    // KOLV OFF\n    y;\n    /* kolv\n       off */\n"
         "    y;\n    // kolv  off\n    y;\n}\n",
         ""},
        {"line ends kept", "{\r\n// kolv off\r\n  a;\r\n// kolv on\r\n  b;\r\n}\r\n",
         "{\r\n    // kolv off\r\n  a;\r\n    // kolv on\r\n    b;\r\n}\r\n", ""},
        {"in a directive line", "{\n#define A 1 // kolv off\n  b;\n}\n", "{\n#define A 1 // kolv off\n  b;\n}\n",
         ""},
        {"a comment that ends the text", "{\n// kolv off", "{\n    // kolv off",
         "\tmissing brackets/braces at end of file\n"},
        {"messages of the whole text", "{\n// kolv off\n  )\n", "{\n    // kolv off\n  )\n",
         "\tnon matching brackets/braces at line 3\n\tmissing brackets/braces at end of file\n"},
    };
    expect_rows(rows, markers());
}

TEST(KeptLines, RangesAndMarkersTogether) {
    const std::vector<RangeRow> rows = {
        {"a range inside an off region", "{\n// kolv off\n  a;\n// kolv on\n  b;\n  c;\n}\n",
         {{3, 5}}, "{\n// kolv off\n  a;\n    // kolv on\n    b;\n  c;\n}\n"},
        {"a marker outside the ranges still counts", "{\n// kolv off\n  a;\n  b;\n}\n", {{4, 4}},
         "{\n// kolv off\n  a;\n  b;\n}\n"},
    };
    expect_range_rows(rows, blanks_only());
}

// With /cn a comment moves with its line: on a kept line it has not moved, and
// its continuation lines are kept, inside a range too; the columns after it
// count as in the whole pass.
TEST(KeptLines, CommentsOnKeptLinesKeepTheirLayout) {
    EngineOptions opts = blanks_only();
    opts.indent_comments = false;
    const std::string in = "{\nx; /* a\n   b */\n}\n";
    EngineOptions ranged = opts;
    ranged.ranges = {{3, 3}};
    expect_format(in, ranged, in);
    // Here x; moves 4 columns right and its comment with it, so the continuation line goes from
    // column 3 to 7.
    ranged.ranges = {{2, 3}};
    expect_format(in, ranged, "{\n    x; /* a\n       b */\n}\n");
    ranged.ranges = {{3, 4}};
    expect_format("{\nx; /* a\n   */ f(a,\nb);\n}\n", ranged,
                  "{\nx; /* a\n   */ f(a,\n            b);\n}\n");
    expect_rows({{"after an on marker on its line",
                  "{\n// kolv off\nx; /* kolv on */ /* a\n   b */\n  y;\n}\n",
                  "{\n// kolv off\nx; /* kolv on */ /* a\n   b */\n    y;\n}\n", ""}},
                opts);
}

// A marker comment longer than the look-ahead is no marker, wherever it falls
// in the stream's buffer.
TEST(KeptLines, MarkersAtEveryPlaceOfTheBuffer) {
    // The off marker starts at offset pad + 7: 4 characters before the pad and 3 after it. The
    // pads put that start 33 and 5 before offset 65536, then 2 and 10 after it; with the second
    // pad the marker's 11 characters lie across it.
    for (size_t pad : {65536 - 40, 65536 - 12, 65536 - 5, 65536 + 3}) {
        SCOPED_TRACE(pad);
        std::string head = "{\n/*" + std::string(pad, 'x') + "*/\n";
        std::string in = head + "// kolv off\n  a;\n  // kolv on\n  b;\n}\n";
        std::string want = "{\n    /*" + std::string(pad, 'x') + "*/\n    // kolv off\n  a;\n"
                           "    // kolv on\n    b;\n}\n";
        EXPECT_EQ(want, format_text(in, markers()).out);
    }
    // A few blanks before the marker text do no harm, but 300 put it beyond the look-ahead, so a;
    // is indented as usual.
    std::string long_text = "{\n//" + std::string(300, ' ') + "kolv off\n  a;\n}\n";
    EXPECT_EQ("{\n    //" + std::string(300, ' ') + "kolv off\n    a;\n}\n",
              format_text(long_text, markers()).out);
}

// Whichever allocation fails, the pass reports it and never writes a wrong text.
TEST(KeptLines, AllocationFailuresEndThePass) {
    EngineOptions opts = markers();
    std::string in = "{\n// kolv off\n" + std::string(500, ' ') + "a;\n}\n";
    std::string want = format_text(in, opts).out;
    bool failed = false;
    // n allocations succeed before one fails. A pass that needs no more than n ends normally, and
    // then its text must match the one made without a limit.
    for (int n = 0; n < 12; n++) {
        dos_fail_alloc_after(n);
        FormatResult r = format_text(in, opts);
        dos_fail_alloc_after(-1);
        if (r.no_memory)
            failed = true;
        else
            EXPECT_EQ(want, r.out) << n;
    }
    // Keeps the loop from proving nothing: at least one of the twelve counts must have stopped a
    // pass.
    EXPECT_TRUE(failed);
}

}  // namespace
