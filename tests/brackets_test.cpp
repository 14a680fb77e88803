// tests/brackets_test.cpp - alignment inside parentheses and brackets, and
// closers that do not match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine_harness.h"

namespace {

// Each test feeds small sources through the formatter as table rows of a name, the input, the
// expected text and the expected messages, where an empty last string means that nothing is
// reported. The tables go from plain alignment to blocks opened inside brackets and then to braces
// that break a run off. Layout and messages are expected together, so a row also pins how
// formatting goes on after an error. Line numbers in the messages count input lines from 1,
// preprocessor lines included.
const char kNonMatching1[] = "\tnon matching brackets/braces at line 1\n";
// Expected once however much is left open: "f([] {" followed by "x;" leaves both a parenthesis and
// a brace, yet gives a single message. It carries no line number and comes after the numbered
// ones.
const char kMissing[] = "\tmissing brackets/braces at end of file\n";
// A std::string, unlike the arrays above, so that rows expecting several messages can join them
// with +; two char arrays cannot be added.
const std::string kLine3 = "\tnon matching brackets/braces at line 3\n";
const std::string kLine5 = "\tnon matching brackets/braces at line 5\n";

TEST(Brackets, Alignment) {
    EngineOptions blanks;
    // The expected texts spell every column in blanks. With tabs on, the deeper rows would differ,
    // such as the one aligned at column 11.
    blanks.use_tabs = false;
    // Columns count from 0 in the output line. In "x = g(a, h(b," the inner parenthesis is at
    // column 10, so "c" goes to 11; a closer that begins a line takes the opener's own column. A
    // wrong closer such as "]" leaves the parenthesis open, so "b" still aligns at 2.
    const std::vector<FormatRow> rows = {
        {"under the first argument", "f(a,\nb);\n", "f(a,\n  b);\n", ""},
        {"after an open bracket at the line end", "f(\na,\nb);\n", "f(\n  a,\n  b);\n", ""},
        {"closer under its opener", "f(a,\nb\n);\n", "f(a,\n  b\n );\n", ""},
        {"innermost bracket", "x = g(a, h(b,\nc));\n", "x = g(a, h(b,\n           c));\n", ""},
        {"output column includes the block", "{\nf(a,\nb);\n}\n", "{\n    f(a,\n      b);\n}\n",
         ""},
        {"square brackets", "int a[N +\nM];\n", "int a[N +\n      M];\n", ""},
        {"inner blanks kept", "f(a,\n     b  ,   c);\n", "f(a,\n  b  ,   c);\n", ""},
        {"mismatched closer goes on", "f(a];\nb);\n", "f(a];\n  b);\n", kNonMatching1},
        {"missing paren before the body", "if (a {\nx;\n}\n", "if (a {\n    x;\n}\n",
         kNonMatching1},
        {"closer without opener ends the condition", "while x)\ny;\n", "while x)\n    y;\n",
         kNonMatching1},
        {"open at the end", "f(a,\n", "f(a,\n", kMissing},
        {"word at the end", "f(a", "f(a", kMissing},
    };
    expect_rows(rows, blanks);
}

// A brace inside brackets opens a block of its own: formatted as any block, one
// step right of the line that holds the brace, closed at that line's column;
// the run then goes on with its brackets and their alignment.
TEST(Brackets, BraceBlocksInsideARun) {
    EngineOptions blanks;
    blanks.use_tabs = false;
    // The block's base is the column of the line holding the brace, not of the brace. In "block on
    // a continuation line" that line starts at 9, so the body is at 13, the closer at 9 and the
    // next argument at 9 again. Both branches of an #if start from the same open brackets, which
    // is why either lambda line sits at column 2.
    const std::vector<FormatRow> rows = {
        {"lambda with a keyword body",
         "void f()\n{\nstd::sort(v.begin(), v.end(), [](int a, int b) {\nif (a < b)\nreturn true;\n"
         "return false;\n});\n}\n",
         "void f()\n{\n    std::sort(v.begin(), v.end(), [](int a, int b) {\n        if (a < b)\n"
         "            return true;\n        return false;\n    });\n}\n",
         ""},
        {"compound literal", "{\nfoo(&(struct bar){\n.a = 1,\n});\n}\n",
         "{\n    foo(&(struct bar){\n        .a = 1,\n    });\n}\n", ""},
        {"block on a continuation line", "{\ncall(a,\n[](int x) {\nreturn x;\n},\nb);\n}\n",
         "{\n    call(a,\n         [](int x) {\n             return x;\n         },\n         b);\n}\n",
         ""},
        {"brace that begins a line", "call(a,\n[](int x)\n{\nreturn x;\n},\nb);\n",
         "call(a,\n     [](int x)\n     {\n         return x;\n     },\n     b);\n", ""},
        {"alignment kept after the block", "f(a, [] {\ng(b,\nc);\n}, d,\ne);\n",
         "f(a, [] {\n    g(b,\n      c);\n}, d,\n  e);\n", ""},
        {"line indentation from a closed bracket", "f(a, g(b,\nc), [] {\nx;\n});\n",
         "f(a, g(b,\n       c), [] {\n           x;\n       });\n", ""},
        {"statement expression", "x = ({\nint y = f();\ny;\n});\n",
         "x = ({\n    int y = f();\n    y;\n});\n", ""},
        {"nested lambdas", "f(g([] {\nh([] {\nx;\n});\n}),\ny);\n",
         "f(g([] {\n    h([] {\n        x;\n    });\n}),\n  y);\n", ""},
        {"braced arguments", "f({1, 2},\n{3,\n4});\n", "f({1, 2},\n  {3,\n      4});\n", ""},
        {"block in a call inside a condition", "if (any(b, e, [](int x) {\nreturn x;\n}))\ny;\n",
         "if (any(b, e, [](int x) {\n    return x;\n}))\n    y;\n", ""},
        {"one block after another", "f([] { a; });\ng([] {\nb;\n});\nh(c,\nd);\n",
         "f([] { a; });\ng([] {\n    b;\n});\nh(c,\n  d);\n", ""},
        {"branches open different lambdas",
         "f(a,\n#if X\n[] {\n#else\n[](int) {\n#endif\nreturn 0;\n});\n",
         "f(a,\n#if X\n  [] {\n#else\n  [](int) {\n#endif\n      return 0;\n  });\n", ""},
        {"branches open different calls", "#if X\nf([] {\n#else\ng([] {\n#endif\nx;\n});\n",
         "#if X\nf([] {\n#else\ng([] {\n#endif\n    x;\n});\n", ""},
        {"branch that leaves no bracket open ends the run",
         "#if A\nf([] {\n#else\n{\n#endif\n}\n}\nif (a)\nb;\n",
         "#if A\nf([] {\n#else\n{\n#endif\n}\n}\nif (a)\n    b;\n",
         "\tnon matching brackets/braces at line 7\n"},
        {"a branch that closes brackets of the #if and opens a block",
         "f(g(\n#if A\n1));\n#else\n(2)), h({ 3 }));\n#endif\n",
         "f(g(\n#if A\n    1));\n#else\n    (2)), h({ 3 }));\n#endif\n", ""},
        {"block left open at the end", "f([] {\nx;\n", "f([] {\n    x;\n", kMissing},
        {"input ends in a block after a keyword statement", "f([] {\nif (x) y;\nz",
         "f([] {\n    if (x) y;\n    z", kMissing},
        {"input ends in a block inside a conditional", "#if X\nf(0, {while\n#else\n#endif\n",
         "#if X\nf(0, {while\n#else\n#endif\n", kMissing},
    };
    expect_rows(rows, blanks);
}

// Where a brace can only mean a missing closer, it is reported, the open
// brackets go and the brace is handled outside the run.
TEST(Brackets, BraceMeansAMissingCloser) {
    EngineOptions blanks;
    blanks.use_tabs = false;
    // One brace can cost two messages. In "if (x == T{})" it drops the open parenthesis, so the
    // later ")" has no opener either, and "y;" is not indented.
    const std::vector<FormatRow> rows = {
        {"no bracket open", "while x {\ny;\n}\n", "while x {\n    y;\n}\n", kNonMatching1},
        {"directly inside a condition", "if (x == T{})\ny;\n", "if (x == T{})\ny;\n",
         kNonMatching1 + std::string(kNonMatching1)},
        {"closing brace in a run", "{\nf(a,\n}\nx;\n", "{\n    f(a,\n}\nx;\n",
         "\tnon matching brackets/braces at line 3\n"},
        {"closing brace after an inner block", "{\nf([] { }, }\nx;\n",
         "{\n    f([] { }, }\nx;\n", "\tnon matching brackets/braces at line 2\n"},
        // The #else puts back a bracket that no run in progress pushed.
        {"after #else, no bracket of the run open", "f(\n#if A\n}\n#else\nwhile {\n#endif\n",
         "f(\n#if A\n}\n#else\n  while {\n#endif\n", kLine3 + kLine3 + kLine5 + kMissing},
        {"after #else, directly inside a condition", "f(\n#if A\n}\n#else\nif (a {\n#endif\n",
         "f(\n#if A\n}\n#else\n  if (a {\n#endif\n", kLine3 + kLine3 + kLine5 + kMissing},
    };
    expect_rows(rows, blanks);
}

TEST(Brackets, TabsInAlignment) {
    // The argument column is 10: four blanks, "foo12" and the parenthesis. It is written as one
    // tab to column 8 and two blanks, while the block indentation of 4 is too short for a tab.
    expect_format("{\nfoo12(a,\nb);\n}\n", EngineOptions(), "{\n    foo12(a,\n\t  b);\n}\n");
}

}  // namespace
