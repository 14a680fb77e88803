// tests/brackets_test.cpp - alignment inside parentheses and brackets, and
// closers that do not match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine_harness.h"

namespace {

const char kNonMatching1[] = "\tnon matching brackets/braces at line 1\n";
const char kMissing[] = "\tmissing brackets/braces at end of file\n";

TEST(Brackets, Alignment) {
    EngineOptions blanks;
    blanks.use_tabs = false;
    const std::vector<FormatRow> rows = {
        {"under the first argument", "f(a,\nb);\n", "f(a,\n  b);\n", ""},
        {"after an open bracket at the line end", "f(\na,\nb);\n", "f(\n  a,\n  b);\n", ""},
        {"closer under its opener", "f(a,\nb\n);\n", "f(a,\n  b\n );\n", ""},
        {"innermost bracket", "x = g(a, h(b,\nc));\n", "x = g(a, h(b,\n           c));\n", ""},
        {"output column includes the block", "{\nf(a,\nb);\n}\n", "{\n    f(a,\n      b);\n}\n",
         ""},
        {"square brackets", "int a[N +\nM];\n", "int a[N +\n      M];\n", ""},
        {"inner blanks kept", "f(a,\n     b  ,   c);\n", "f(a,\n  b  ,   c);\n", ""},
        {"braces inside a call end the run", "f(a, {\nx;\n});\n", "f(a, {\n    x;\n});\n",
         kNonMatching1 + std::string("\tnon matching brackets/braces at line 3\n")},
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

TEST(Brackets, TabsInAlignment) {
    expect_format("{\nfoo12(a,\nb);\n}\n", EngineOptions(), "{\n    foo12(a,\n\t  b);\n}\n");
}

}  // namespace
