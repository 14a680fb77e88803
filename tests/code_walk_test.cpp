// tests/code_walk_test.cpp - the bulk walk over plain code against the loops.
// The walk must leave every byte, message and column as the statement and
// bracket loops leave them byte by byte (BULK_BYTES takes no walk).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/bulk.h"
#include "engine/formatter.h"
#include "platform/dos_stream.h"
#include "tests/engine_harness.h"

namespace {

std::vector<EngineOptions> option_sets() {
    std::vector<EngineOptions> sets(7);
    sets[1].step = 2;
    sets[1].use_tabs = false;
    sets[2].indent_comments = false;
    sets[3].tab_size = 3;
    sets[3].step = 3;
    sets[4].style = STYLE_GNU_BRACES | STYLE_FLAT_ELSE_IF;
    sets[5].style = STYLE_KEEP_BLANKS | STYLE_FILE_STEP;
    sets[6].bracket_step = 3;
    return sets;
}

void expect_every_way_alike(const std::string& input,
                            const std::vector<EngineOptions>& sets = option_sets()) {
    for (const EngineOptions& opts : sets) {
        EngineOptions bytes = opts;
        bytes.bulk = BULK_BYTES;
        FormatResult want = format_text(input, bytes);
        for (int way : {BULK_PORTABLE, BULK_SSE2, BULK_AVX2}) {
            EngineOptions other = opts;
            other.bulk = way;
            FormatResult got = format_text(input, other);
            ASSERT_EQ(want.out, got.out) << "way " << way << ", step " << opts.step;
            ASSERT_EQ(want.messages, got.messages) << "way " << way;
            ASSERT_EQ(want.too_deep, got.too_deep) << "way " << way;
        }
    }
}

TEST(CodeWalk, EdgesOfTheWalkFormatAsTheLoopsDo) {
    const std::string w64(64, 'w'), w63(63, 'w'), w65(65, 'w');
    const std::vector<std::string> inputs = {
        // Keywords at word starts only, after a split of a long word and after
        // a word that the walk passed whole.
        "x = " + w64 + "if (a) b;\ny = 1;\n",
        "x = " + w63 + "if (a) b;\n" + w65 + "do x; while (0);\n",
        "f(" + w65 + "if, b);\nelse_ = do_it + iffy;\n",
        "  a = b;\n\tif (x)\n\t\ty = z; else w = v;\n  default_x = 1;\n",
        // Tabs in and after the code, at several tab sizes, and comments
        // whose columns follow the input's.
        "int\ta;\t/* one\n\t   two */\nx = f(a,\tb,\n\t      c);\t// end\n",
        "\t\tif (a &&\n\t\t    b)\t{\n   c;\t\n}\n",
        // Line ends: CR LF, a lone CR, a form feed, a Ctrl-Z in the text.
        "a = b;\r\nif (c)\r\n  d(e,\r\n    f);\n g;\r\n",
        "x = y \\\r\n  + z;\r\n\r\n   \r\n\tw(a,\r\r\n b);\r\n{\r\n  c;\r\n\r}\r\n",
        "x = 1;\ry = 2;\f\nz(a,\f b);\n",
        "p = q(r,\n s);\x1az = (\n",
        // Brackets of a run on one line and over several, deeper than the
        // stack's first room, with a semicolon, a closer that matches nothing
        // and a brace inside.
        "f(g(h(i(j(k(l(m(n(o(p(q(1))))))))))));\nx;\n",
        "for (i = 0; i < n; i++) a[i] = (b[i] + c[(i)]);\n",
        "x = f(a, b];\ny = (c, {d; e;}, f);\n(g)(h);\n",
        "if (a\n(b)) c;\nwhile (x[y]\n       ] ) z;\n",
        // Word runs that tell raw strings and digit separators from literals.
        "s = R\"(a)\" u8R\"x(b)x\" LR\"(c\n)\";\nn = 1'000'000 + 0x1'F;\nc = 'a';\n",
        "f(R\"(a)\", 12'3, u8\"x\");\n",
        // Lines indented with blanks alone, with tabs, and with both; the
        // first line inside a block of the file level.
        "void f()\n{\n  a(b,\n    c);\n\tif (x)\n  \ty;\n}\nint g() {\n     z;\n}\n",
        // Blank lines, blanks at the end of lines and at the very start.
        "   \n\n  x = 1;   \n\n\n  {  a;  }\n   ",
        // Runs of blanks and of tabs longer than eight, mixed, a tab after
        // blanks that do not reach a tab stop.
        "{\n                 a(b,\n \t\t\t\t\t\t\t\t\t c);\n\t\t  \t         /* d\n   \t\t\t  e */ f;\n}\n",
        "case_ = 1; switch (a) { case B: f(x); break; default: g(); }\n",
        // Brackets last on their line, but for blanks, tabs and comments.
        "x = f(  \t/* c */ \n a, g(\n  b, // d\n  c), h( e\n), [\n i]) + k(/\n 2);\n",
        "{\n  y = m(n, (\n#define Q 1\n    o), p(\\\n q));\n}\n",
    };
    for (const std::string& in : inputs) {
        SCOPED_TRACE(in);
        expect_every_way_alike(in);
    }
}

// The blanks that start a line are dropped also where they go on past the
// reader's buffer, and what they were made of still reaches the writer.
TEST(CodeWalk, LineStartAcrossTheEndOfTheBufferFormatsAsTheLoopsDo) {
    EngineOptions keep;
    keep.style = STYLE_KEEP_BLANKS;
    std::string filler = "void f()\n{\n{\n";
    while (filler.size() < DOS_BUF_SIZE - 64)
        filler += "\t\tx = y;\n";
    for (int pad = 0; pad < 72; pad++) {
        std::string text = filler + std::string((size_t)pad, 'z') + "\n        w(a,\n  \t b);\n}\n}\n";
        SCOPED_TRACE(pad);
        expect_every_way_alike(text, {keep, EngineOptions()});
    }
}

// The walk passes words that cannot begin a keyword without looking at them;
// such a word that goes on past the reader's buffer, or past a lane and the
// word limit, must still end the walk at its start, since its rest may read
// as a keyword.
TEST(CodeWalk, WordsPassedWholeFormatAsTheLoopsDo) {
    std::string filler = "void f()\n{\n";
    while (filler.size() < DOS_BUF_SIZE - 80)
        filler += "    x = y;\n";
    for (int pad = 0; pad < 80; pad++) {
        std::string q((size_t)pad, 'q');
        std::string text = filler + "a = " + q + "if (b)\nc;\n" + q + "do\nd;\n" +
                           std::string(64 + (size_t)pad % 40, 'v') + "for (;;)\ne;\n}\n";
        SCOPED_TRACE(pad);
        expect_every_way_alike(text, {EngineOptions()});
    }
}

TEST(CodeWalk, StringsFormatAsTheLoopsDo) {
    expect_every_way_alike(
        // Plain strings holding what would be structure outside them, at the
        // start of a line and inside brackets, some last on their line.
        "s = \"a b;\" \"{\" \"if (x) y;\";\n\"lead\" x;\n{\n  \"(\" f(\"}\", \"/* no */\",\n"
        "  \"[\" (\n\"c\"), \"\");\n  \"#\" g;\n}\n"
        // Prefixed and raw strings, escapes, control bytes, no closing quote.
        "t = L\"a\" u8\"b\" R\"(c\"d)\" x\"y;\" R\"q(\n  e)q\";\n"
        "u = \"a\\\"b;\" \"\\\\\" \"t\tab;\" \"cr\r\n  z\";\nv = \"open;\n  w;\n");
    expect_every_way_alike(
        // Character literals beside the apostrophes of numbers.
        "c = ';' + '{' + '\"' + \"'\" + '\\'' + '\\n' + 'ab';\n';' x(1'0, 0x1'F, '(');\n"
        "n = 1'0 + f(2'0,\nb);\nd = '\tx' + '\n  y = 1;\n");
}

// Comments inside the walk: their continuation lines take the comment's
// column, a line comment's backslash splices nothing, a slash alone is code,
// and a comment that may be a marker, holds a byte the stream converts or goes
// on past the reader's buffer is left to the loops.
TEST(CodeWalk, CommentsFormatAsTheLoopsDo) {
    std::vector<EngineOptions> sets = option_sets();
    sets.push_back(EngineOptions());
    sets.back().comment_indent = -2;
    sets.back().indent_comments = false;
    sets.back().tab_size = 3;
    const std::vector<std::string> inputs = {
        "void f()\n{\n    x = 1; /* one\n\t  two\n\n   \n  three */ y = 2;\n  /* a\n b */\n}\n",
        "{\n\t\t/**/ a; /*/ b */ c; /***/ d;\n\t// e \\\n\tf;\n  x = a / b /c;\n}\n",
        "{\n  a(b, /* c\n  d */ e,\n    // f\n    g);\n\tx = y\t/* \t z\t*/;\n}\n",
        "{\n  a; /* kolv off */\n  b;\n  // kolv on\n  c;\n}\n",
        "{\n  a; /* b\r\n c */ d;\n  e; // f\x1ag\n}\n",
        "{\n  a; /* \x01b\f */ c; // \x7f\xff\n  d;\n}\n",
        "{\n  x;\n/* open\n",
        "int a; //",
        "{\n  a; /",
    };
    for (const std::string& in : inputs) {
        SCOPED_TRACE(in);
        expect_every_way_alike(in, sets);
    }
    std::string filler = "void f()\n{\n";
    while (filler.size() < DOS_BUF_SIZE - 80)
        filler += "    x = y;\n";
    for (int pad = 0; pad < 80; pad++) {
        std::string text = filler + std::string((size_t)pad, 'q') + " /* a\n     b */ c;\n" +
                           "  // d\n   e;\n}\n";
        SCOPED_TRACE(pad);
        expect_every_way_alike(text, {sets[0], sets[2]});
    }
}

// Inner blocks of a block, which the statement loop holds itself: braces at
// the start of a line and inside one, closers that match nothing, stacks put
// back by a conditional branch, case labels one step in, and a nesting past
// the limit.
TEST(CodeWalk, InnerBlocksFormatAsTheLoopsDo) {
    std::vector<EngineOptions> sets = option_sets();
    sets.push_back(EngineOptions());
    sets.back().style = STYLE_CASE_IN | STYLE_FILE_STEP;
    const std::vector<std::string> inputs = {
        "void f()\n{\n  {\n    a;\n  }\n  { b; { c; } }\n\t}\n  x;\n}\n",
        "{ { { } } } }\n}\nx;\n{\n",
        "{\n#if A\n  {\n#else\n  {\n  {\n#endif\n  { x; }\n  }\n}\n}\n}\n",
        "int f() {\n  switch (a) {\n  case 1: { x; }\n    {\n  y; }\n  }\n  {\n}\n}\n",
        "{\n  a(b, { c; }, d);\n  { e(f, {\n  g; }); }\n}\n",
        std::string(1100, '{') + "\n" + std::string(1100, '}') + "\n",
        "{\n" + std::string(40, '{') + "x;" + std::string(40, '}') + "\n}\n",
    };
    for (const std::string& in : inputs) {
        SCOPED_TRACE(in.substr(0, 80));
        expect_every_way_alike(in, sets);
    }
}

// Directives other than conditionals inside the walk: spliced lines keep
// their blanks, comments and plain strings on them, and what the walk leaves
// to the loops (character literals, raw or escaped strings, markers, CR,
// more comments than it notes, the end of the reader's buffer).
TEST(CodeWalk, DirectivesFormatAsTheLoopsDo) {
    std::string comments;
    for (int i = 0; i < 20; i++)
        comments += "/**/";
    const std::vector<std::string> inputs = {
        "#define A(x) \\\n  ((x) + \\\n\t1)\n{\n  #include \"a.h\"\n  # define B /* c\n   d */ 2 // e\n x;\n}\n",
        "#include <sys/types.h>\n#define S u8\"x\" R\"(y)\"\n#define C 'a'\n#if X\n{\n#else\n}\n#endif\n",
        "{\n  a = b # c;\n#define D \"\\\"\" e\n#define E \"f\ng\"\n  x;\n}\n",
        "{\n#define F /* kolv off */ 1\n  x;\n#define G 1 \\\r\n  y;\n}\n",
        "#\n#  \t define\tG\t1\n# 1 \"file\"\n{\n#define H " + comments + "\n  z;\n}\n",
        "{\n  a;\n#define I \\",
        "{\n#define K R\"x( \" /* )x\" 1\n      y;\n  /* z */\n}\n",
    };
    for (const std::string& in : inputs) {
        SCOPED_TRACE(in);
        expect_every_way_alike(in);
    }
    std::string filler = "void f()\n{\n";
    while (filler.size() < DOS_BUF_SIZE - 80)
        filler += "    x = y;\n";
    for (int pad = 0; pad < 80; pad++) {
        std::string text = filler + std::string((size_t)pad, 'q') + ";\n#define J \"k\" \\\n  /* l */ m\n}\n";
        SCOPED_TRACE(pad);
        expect_every_way_alike(text, {EngineOptions()});
    }
}

// Texts of a few hundred kilobytes from code-like tokens, so that every kind of
// event meets the end of the reader's buffer and of a classified lane.
// Code-like tokens, comments over lines, directives and markers among them.
std::string random_code(std::mt19937& rng, size_t size) {
    const std::vector<std::string> tokens = {
        "if",  "else", "do",  "while", "for", "switch", "case", "default", "x",
        "foo", "_a1",  "42",  "1'0",   "R",   " ",      "  ",   "\t",      "\n",
        "\n\t", "\n    ", "\r\n", "(",   ")",   "[",      "]",    "{",       "}",
        ";",   ":",    ",",   "=",     "+",   "->",     "/",    "/* c */", "// c\n",
        "\"s\"", "'c'", "#if x\n", "#endif\n", "\\", std::string(70, 'v'),
        "/* a\n\t  b\n */", "#define d(x) \"y\" /* z */ \\\n  x\n", "// kolv off\n",
        "/* kolv on */",
    };
    std::string text;
    while (text.size() < size) {
        const std::string& t = tokens[rng() % tokens.size()];
        // Mostly plain code, with fewer braces and directives, so that the
        // nesting stays shallow.
        if ((t == "{" || t[0] == '#') && rng() % 4)
            continue;
        text += t;
    }
    return text;
}

TEST(CodeWalk, LongRandomCodeFormatsAsTheLoopsDo) {
    std::mt19937 rng(2026);
    for (int round = 0; round < 3; round++) {
        std::string text = random_code(rng, 200000);
        SCOPED_TRACE(round);
        expect_every_way_alike(text);
    }
}

// While lines may keep their blanks (ranges, off markers), the walk leaves
// every line start to the loops.
TEST(CodeWalk, KeptLinesFormatAsTheLoopsDo) {
    std::vector<EngineOptions> sets(3);
    sets[0].ranges = {{2, 3}, {6, 40}, {900, 5000}};
    sets[1].ranges = {{1, 1}, {4, 4}};
    sets[1].indent_comments = false;
    sets[1].style = STYLE_KEEP_BLANKS;
    sets[2].indent_comments = false;
    sets[2].bracket_step = 16;
    const std::vector<std::string> inputs = {
        "{\n  a; /* b\n      c */ d;\n\t// kolv off\n      e(f,\n g);\n /* x */ h;\n"
        "  /* kolv on */ i;\n   j;\n}\n",
        "{\n// kolv off\n   /* one\n      two */\n  x; \\\n   y;\n#define A \\\n    B\n"
        "    // clang-format on\n     z;\n}\n",
    };
    for (const std::string& in : inputs) {
        SCOPED_TRACE(in);
        expect_every_way_alike(in, sets);
    }
    std::mt19937 rng(19);
    std::string text = random_code(rng, 200000);
    expect_every_way_alike(text, sets);
}

}  // namespace
