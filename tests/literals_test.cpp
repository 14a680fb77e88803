// tests/literals_test.cpp - comments, strings, character literals, raw strings
// and digit separators: their contents are never structure.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine_harness.h"

namespace {

// Puts braces, quotes and keywords inside comments, strings, character literals and numbers, and
// checks that the code after them is still indented correctly. Many rows end in a small real
// block: had the literal been read wrongly, the x; or y; in it would land in another column than
// 4. The tests share this row type and hand its fields to expect_format, stable as the last
// argument. It is false for the rows that turn comment indentation off and true for the others.
struct Row {
    const char* name;
    std::string input;
    EngineOptions opts;
    std::string expected;
    bool stable;
};

// The default of 3 puts a comment's continuation lines three columns right of its slash: with the
// slash in column 4 they start in column 7, and with a value of 1 in column 5.
EngineOptions blanks(bool indent_comments = true, int comment_indent = 3) {
    EngineOptions o;
    o.use_tabs = false;
    o.indent_comments = indent_comments;
    o.comment_indent = comment_indent;
    return o;
}

std::string sp(int n) { return std::string(n, ' '); }

TEST(Literals, Comments) {
    const Row rows[] = {
        {"division", "a = b / c;\n{\nx;\n}\n", blanks(), "a = b / c;\n{\n    x;\n}\n", true},
        {"continuation three right of the slash", "{\n{\n/* a\n  b\n      c */\n}\n}\n",
         EngineOptions(), "{\n    {\n\t/* a\n\t   b\n\t   c */\n    }\n}\n", true},
        {"ci:1 puts stars under the star", "{\n/*\n* x\n*/\n}\n", blanks(true, 1),
         "{\n    /*\n     * x\n     */\n}\n", true},
        {"cn keeps the comment's own column",
         "{\n" + sp(12) + "/* a\n" + sp(15) + "b */\n}\n", blanks(false),
         "{\n" + sp(12) + "/* a\n" + sp(15) + "b */\n}\n", false},
        {"cn moves continuation lines with the slash",
         "{\n" + sp(8) + "x = 1;" + sp(16) + "/* c\n" + sp(34) + "d\n" + sp(2) + "e */\n}\n",
         blanks(false),
         "{\n" + sp(4) + "x = 1;" + sp(16) + "/* c\n" + sp(30) + "d\ne */\n}\n", false},
        {"cn line comment keeps its column", "{\n      // c\n}\n", blanks(false),
         "{\n      // c\n}\n", false},
        {"line comment takes the indentation", "{\n      // c {\n}\n", blanks(),
         "{\n    // c {\n}\n", true},
        {"slash star slash opens one comment", "/*/ { */\nx;\n", blanks(), "/*/ { */\nx;\n",
         true},
        {"keywords in comments do nothing", "if (a) /* else */\nx;\ny;\n", blanks(),
         "if (a) /* else */\n    x;\ny;\n", true},
        {"comment open at the end", "/* open\nx\n  \n", blanks(), "/* open\n   x\n\n", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        expect_format(r.input, r.opts, r.expected, "", r.stable);
    }
}

TEST(Literals, StringsAndCharacters) {
    const Row rows[] = {
        {"escaped quote", "s = \"a\\\"b{\";{\nx;\n}\n", blanks(),
         "s = \"a\\\"b{\";{\n    x;\n}\n", true},
        {"two backslashes end it", "s = \"\\\\\";\n{\nx;\n}\n", blanks(),
         "s = \"\\\\\";\n{\n    x;\n}\n", true},
        {"quote in char, apostrophe in string", "c = '\"'; s = \"'{\";\n{\nx;\n}\n", blanks(),
         "c = '\"'; s = \"'{\";\n{\n    x;\n}\n", true},
        {"continued string keeps its next line", "{\ns = \"a\\\n   b\";\nx;\n}\n", blanks(),
         "{\n    s = \"a\\\n   b\";\n    x;\n}\n", true},
        {"brace in a char literal", "c = '{';\nx;\n", blanks(), "c = '{';\nx;\n", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        expect_format(r.input, r.opts, r.expected, "", r.stable);
    }
}

// A raw string ends only at ) followed by its own delimiter and a quote, so )" inside R"x( is
// content. An unknown prefix, a blank in the delimiter or a delimiter of 17 characters makes it an
// ordinary string that ends at the next quote; 16 are still allowed.
TEST(Literals, RawStrings) {
    const Row rows[] = {
        {"quote inside", "s = R\"(a \" {)\";\n{\nx;\n}\n", blanks(),
         "s = R\"(a \" {)\";\n{\n    x;\n}\n", true},
        {"lines inside keep their whitespace", "{\ns = R\"x(\n  {\n\t)\" )x\";\ny;\n}\n", blanks(),
         "{\n    s = R\"x(\n  {\n\t)\" )x\";\n    y;\n}\n", true},
        {"u8R prefix", "s = u8R\"--(a)\" b)--\";\n{\nx;\n}\n", blanks(),
         "s = u8R\"--(a)\" b)--\";\n{\n    x;\n}\n", true},
        {"LR uR UR prefixes", "a = LR\"(\")\"; b = uR\"(\")\"; c = UR\"(\")\";\n{\nx;\n}\n",
         blanks(), "a = LR\"(\")\"; b = uR\"(\")\"; c = UR\"(\")\";\n{\n    x;\n}\n", true},
        {"other prefixes are ordinary strings", "s = xR\"(\";\n{\nx;\n}\n", blanks(),
         "s = xR\"(\";\n{\n    x;\n}\n", true},
        {"bad delimiter character", "s = R\"a b(\";\n{\nx;\n}\n", blanks(),
         "s = R\"a b(\";\n{\n    x;\n}\n", true},
        {"delimiter too long", "s = R\"12345678901234567(\";\n{\nx;\n}\n", blanks(),
         "s = R\"12345678901234567(\";\n{\n    x;\n}\n", true},
        {"sixteen character delimiter", "s = R\"1234567890123456(\")1234567890123456\";\n{\nx;\n}\n",
         blanks(), "s = R\"1234567890123456(\")1234567890123456\";\n{\n    x;\n}\n", true},
        {"unterminated runs to the end", "s = R\"(\n  {\n", blanks(), "s = R\"(\n  {\n", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        expect_format(r.input, r.opts, r.expected, "", r.stable);
    }
}

// The single apostrophe in 1'000 has no partner, so taking it for a quote would hide the code
// after it, such as the colon of the case label. A digit before the apostrophe does not settle it:
// u8'{' is a literal, and its brace must not open a block.
TEST(Literals, DigitSeparators) {
    const Row rows[] = {
        {"thousands", "x = 1'000;\n{\ny;\n}\n", blanks(), "x = 1'000;\n{\n    y;\n}\n", true},
        {"two separators in a hex number", "x = 0xFFFF'FFFF'FFFF;\n{\ny;\n}\n", blanks(),
         "x = 0xFFFF'FFFF'FFFF;\n{\n    y;\n}\n", true},
        {"suffix", "x = 0x8000'0000u;\n{\ny;\n}\n", blanks(), "x = 0x8000'0000u;\n{\n    y;\n}\n",
         true},
        {"in a case label", "switch (x) {\ncase 1'000:\ny;\n}\n", blanks(),
         "switch (x) {\ncase 1'000:\n    y;\n}\n", true},
        {"prefixed character literals stay literals", "c = u8'{'; d = L'{'; e = '{';\n{\ny;\n}\n",
         blanks(), "c = u8'{'; d = L'{'; e = '{';\n{\n    y;\n}\n", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        expect_format(r.input, r.opts, r.expected, "", r.stable);
    }
}

}  // namespace
