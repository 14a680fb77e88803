// tests/formatter_test.cpp - the pass and the block indenter: braces, blank
// lines, unbalanced structure, the end of input and deep nesting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/formatter.h"
#include "platform/dos_memory.h"
#include "tests/engine_harness.h"

namespace {

const char kNonMatching[] = "\tnon matching brackets/braces at line ";
const char kMissing[] = "\tmissing brackets/braces at end of file\n";

TEST(Formatter, BlockRows) {
    EngineOptions blanks;
    blanks.use_tabs = false;
    const std::vector<FormatRow> rows = {
        {"empty input", "", "", ""},
        {"blank line becomes empty", "  \t \nx;\n\n", "\nx;\n\n", ""},
        {"inner and trailing blanks kept", "a  =\tb;  \t\n", "a  =\tb;  \t\n", ""},
        {"nested blocks", "void f(void)\n{\nif (x) {\ny();\n}\n}\n",
         "void f(void)\n{\n    if (x) {\n        y();\n    }\n}\n", ""},
        {"old indentation replaced", "{\n\t\t  x;\n        }\n", "{\n    x;\n}\n", ""},
        {"brace without open level", "a;\nb;\nc;\nd;\ne;\nf;\n   }\ng;\n",
         "a;\nb;\nc;\nd;\ne;\nf;\n}\ng;\n", std::string(kNonMatching) + "7\n"},
        {"closer outside a run", "{\nx);\ny];\n}\n", "{\n    x);\n    y];\n}\n",
         std::string(kNonMatching) + "2\n" + kNonMatching + "3\n"},
        {"three open blocks, one message", "{\n{\n{\nx;\n", "{\n    {\n        {\n            x;\n",
         kMissing},
        {"initializer", "int a[] = {\n1,\n2,\n};\nint b;\n",
         "int a[] = {\n    1,\n    2,\n};\nint b;\n", ""},
        {"ends with a word", "x = y", "x = y", ""},
        {"ends after a statement", "if (x) y; z", "if (x) y; z", ""},
        {"eight nested blocks grow the stack", "{{{{{{{{\nx;\n}}}}}}}}\n",
         "{{{{{{{{\n" + std::string(32, ' ') + "x;\n" + std::string(28, ' ') + "}}}}}}}}\n", ""},
        {"byte 0xFF is ordinary", "a\xFF{\nb;\n}\n", "a\xFF{\n    b;\n}\n", ""},
    };
    expect_rows(rows, blanks);
}

// A backslash at the end of a line of code splices the next line on, which
// may split a token: that line keeps its leading whitespace. A line comment's
// backslash is no splice of code.
TEST(Formatter, SplicedLinesKeepTheirWhitespace) {
    EngineOptions blanks;
    blanks.use_tabs = false;
    const std::vector<FormatRow> rows = {
        {"a split word, a call, after a line comment",
         "{\nreturn spliced_na\\\n  me;\nf(a, \\\n\tb);\nx = 1; // c \\\n  y;\n}\n",
         "{\n    return spliced_na\\\n  me;\n    f(a, \\\n\tb);\n    x = 1; // c \\\n    y;\n}\n", ""},
        {"the first line of the input, a spliced blank line", "\\\n  x;\n{\ny \\\n\n  z;\n}\n",
         "\\\n  x;\n{\n    y \\\n\n    z;\n}\n", ""},
    };
    expect_rows(rows, blanks);
}

TEST(Formatter, DefaultOptionsIndentWithTabs) {
    expect_format("{\n{\n{\nx;\n}\n}\n}\n", EngineOptions(),
                  "{\n    {\n\t{\n\t    x;\n\t}\n    }\n}\n");
}

TEST(Formatter, WorkedExamples) {
    expect_format("if (a)\n{\nb;\n}\nelse c;\n", EngineOptions(),
                  "if (a)\n{\n    b;\n}\nelse c;\n");
    expect_format("if (x)\ny = f(a,\nb);\n", EngineOptions(), "if (x)\n    y = f(a,\n\t  b);\n");
}

// The memory streams are text streams like the files of a run.
TEST(Formatter, LineEndsKeptLineByLine) {
    FormatResult r = format_text("{\r\nx;\n  y;\r\n}\r\n");
    EXPECT_EQ("{\r\n    x;\n    y;\r\n}\r\n", r.out);
}

TEST(Formatter, EachFileStartsAfresh) {
    std::string alone = format_text("/* a\nb */\n{\nx;\n}\n").out;
    format_text("{\n(\n#if X\nint x");
    EXPECT_EQ(alone, format_text("/* a\nb */\n{\nx;\n}\n").out);
}

TEST(Formatter, ErrorsAddUpAndDoNotStopTheText) {
    FormatResult r = format_text("}\n}\n{\n");
    EXPECT_EQ(3, r.errors);
    EXPECT_EQ("}\n}\n{\n", r.out);
}

// Deep nesting in each of its forms either formats or ends the pass with one
// message; it never exhausts the call stack.
TEST(Formatter, DeepNesting) {
    struct Deep {
        const char* name;
        std::string input;
        bool too_deep;
    };
    std::string else_chain = "if (a) x;\n";
    for (int i = 0; i < 100000; i++)
        else_chain += "else if (a) x;\n";
    std::string ifdefs;
    for (int i = 0; i < 100000; i++)
        ifdefs += "#if A\n";
    const Deep rows[] = {
        {"a million braces", std::string(1000000, '{'), true},
        {"if chain", [] {
             std::string s;
             for (int i = 0; i < 200000; i++)
                 s += "if (a) ";
             return s + "x;\n";
         }(),
         true},
        {"else if chain", else_chain, true},
        {"a million brackets", std::string(1000000, '('), true},
        {"conditionals", ifdefs, true},
        {"brackets as deep as allowed", std::string(999, '(') + "\nx" + std::string(999, ')'),
         false},
        {"braces in a block inside a call", "f([] {" + std::string(1000000, '{'), true},
        {"lambdas in lambdas", [] {
             std::string s;
             for (int i = 0; i < 200000; i++)
                 s += "f([] {\n";
             return s;
         }(),
         true},
        {"a block in a call as deep as allowed",
         "f([] {" + std::string(990, '{') + "\nx;\n" + std::string(990, '}') + "});\n", false},
    };
    for (const Deep& d : rows) {
        SCOPED_TRACE(d.name);
        FormatResult r = format_text(d.input);
        EXPECT_EQ(d.too_deep, r.too_deep);
        if (d.too_deep) {
            EXPECT_NE(std::string::npos, r.messages.find("\tnesting too deep at line "));
        } else {
            EXPECT_EQ(strip_leading_blanks(d.input), strip_leading_blanks(r.out));
        }
    }
}

// Out of memory ends the pass at once, naming the line of this file: line 1
// for the stacks of a new pass, the line of the brace whose level did not fit
// for a growth. Nothing is reported after it (the caller ends the program).
TEST(Formatter, OutOfMemoryStopsThePassNamingTheLine) {
    std::string eight_ifs;  // the eighth outgrows the first room of the stack
    for (int i = 0; i < 8; i++)
        eight_ifs += "#if A\n";
    const struct {
        const char* name;
        int allowed;  // allocations that succeed before the failing one
        std::string input;
        const char* message;
    } rows[] = {
        {"stacks of a pass", 0, "x;\n", "\tmemory allocation error at line 1\n"},
        {"growth", 2, "{\n{\n{\n{\n{\n{\n{\n{\n", "\tmemory allocation error at line 8\n"},
        {"snapshot", 3, "{\n#if A\n{\n#if B\n", "\tmemory allocation error at line 4\n"},
        {"conditional growth", 9, eight_ifs, "\tmemory allocation error at line 8\n"},
        {"snapshot after a growth", 10, eight_ifs,
         "\tmemory allocation error at line 8\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        format_text("a;\nb;\nc;\n");
        dos_fail_alloc_after(r.allowed);
        FormatResult res = format_text(r.input);
        dos_fail_alloc_after(-1);
        EXPECT_TRUE(res.no_memory);
        EXPECT_EQ(r.message, res.messages);
    }
}

TEST(Formatter, LineNumbersPastSixteenBits) {
    std::string input;
    for (int i = 0; i < 40000; i++)
        input += "x;\n";
    input += "}\n";
    EXPECT_EQ(std::string(kNonMatching) + "40001\n", format_text(input).messages);
}

}  // namespace
