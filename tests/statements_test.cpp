// tests/statements_test.cpp - keyword bodies, the else check and case labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine_harness.h"

namespace {

// Checks how bodies of if, else, for, while, do and switch are indented, and when a word after a
// body counts as its else. Each test fills a table of rows with a name, the input, the expected
// output and the expected message text, empty when no message is due. The tests hand their tables
// to run_rows, which formats them under one set of options: the defaults with blanks for tabs. The
// input lines start in column 0, so the indentation in an expected text is the formatter's own
// work.
void run_rows(const std::vector<FormatRow>& rows) {
    EngineOptions blanks;
    blanks.use_tabs = false;
    expect_rows(rows, blanks);
}

// An if after else counts as a statement inside the else, so without a style rule the chain drifts
// right: in "else if moves right" y stands at 8 and the last else at 4. A directive after the body
// ends the search for an else, so the later else is a plain word and y stays in column 0.
TEST(Statements, Bodies) {
    const std::vector<FormatRow> rows = {
        {"brace body at the keyword's level", "if (a)\n{\nb;\n}\nelse c;\n",
         "if (a)\n{\n    b;\n}\nelse c;\n", ""},
        {"single statement bodies", "if (a)\nx;\nelse\ny;\n", "if (a)\n    x;\nelse\n    y;\n", ""},
        {"braces on the keyword lines", "if (a) {\nx;\n} else {\ny;\n}\n",
         "if (a) {\n    x;\n} else {\n    y;\n}\n", ""},
        {"else if moves right", "if (a)\nx;\nelse if (b)\ny;\nelse\nz;\n",
         "if (a)\n    x;\nelse if (b)\n        y;\n    else\n        z;\n", ""},
        {"else if with blocks", "if (a) {\nx;\n} else if (b) {\ny;\n} else {\nz;\n}\n",
         "if (a) {\n    x;\n} else if (b) {\n        y;\n    } else {\n        z;\n    }\n", ""},
        {"comment before else", "if (a) x;\n// c\nelse y;\n", "if (a) x;\n// c\nelse y;\n", ""},
        {"directive stops the else check", "#if A\nif (a) x;\n#endif\nelse\ny;\n",
         "#if A\nif (a) x;\n#endif\nelse\ny;\n", ""},
        {"do while", "do\nx;\nwhile (x < 5);\n", "do\n    x;\nwhile (x < 5);\n", ""},
        {"comment before a brace body", "if (a)\n// c\n{\nx;\n}\n",
         "if (a)\n    // c\n{\n    x;\n}\n", ""},
        {"empty statement body", "for (;;)\n;\n", "for (;;)\n    ;\n", ""},
        {"nested loops", "for (i = 0; i < n; i++)\nwhile (x)\nf();\ng();\n",
         "for (i = 0; i < n; i++)\n    while (x)\n        f();\ng();\n", ""},
        {"if without body at the end", "if (a)", "if (a)",
         "\tmissing brackets/braces at end of file\n"},
        {"else is an ordinary word elsewhere", "x;\nelse\ny;\n", "x;\nelse\ny;\n", ""},
    };
    run_rows(rows);
}

// The else check of an inner if may read a word ahead; the enclosing else check
// must not write anything in front of that word.
TEST(Statements, HeldWordAfterNestedIf) {
    // In "comment between" the inner else check reads past the comment to foo, so the comment is
    // written at the inner if's column 4, while foo goes back to 0 once both ifs have ended.
    const std::vector<FormatRow> rows = {
        {"return after nested if", "if (a)\nif (b)\nx;\nreturn 0;\n",
         "if (a)\n    if (b)\n        x;\nreturn 0;\n", ""},
        {"declaration after nested if", "if (a)\nif (b)\nx;\nint y = 1;\n",
         "if (a)\n    if (b)\n        x;\nint y = 1;\n", ""},
        {"three levels", "if (a)\nif (b)\nif (c)\nx;\nint y = 1;\n",
         "if (a)\n    if (b)\n        if (c)\n            x;\nint y = 1;\n", ""},
        {"comment between", "if (a)\nif (b)\nx;\n/* c */\nfoo();\n",
         "if (a)\n    if (b)\n        x;\n    /* c */\nfoo();\n", ""},
        {"else if chain in a loop", "while (a)\nif (b)\nx;\nelse if (c)\ny;\nz = 1;\n",
         "while (a)\n    if (b)\n        x;\n    else if (c)\n            y;\nz = 1;\n", ""},
        {"inner else taken", "if (a)\nif (b)\nx;\nelse\ny;\nint z;\n",
         "if (a)\n    if (b)\n        x;\n    else\n        y;\nint z;\n", ""},
        {"held word at the end of input", "if (a)\nif (b)\nx;\nend", "if (a)\n    if (b)\n        x;\nend",
         ""},
    };
    run_rows(rows);
}

// A label stands one step left of the statements in its block, but not left of column 0 at file
// level. Its colon is neither half of a double colon nor one inside a literal. The default in "=
// default;" has no colon, so the members after it keep column 4.
TEST(Statements, CaseLabels) {
    const std::vector<FormatRow> rows = {
        {"switch block", "switch (c)\n{\ncase 1:\nf();\nbreak;\ndefault:\ng();\n}\n",
         "switch (c)\n{\ncase 1:\n    f();\n    break;\ndefault:\n    g();\n}\n", ""},
        {"double colon", "switch (x) {\ncase A::B: y();\n}\n", "switch (x) {\ncase A::B: y();\n}\n",
         ""},
        {"label at file level", "case 1:\nx;\n", "case 1:\nx;\n", ""},
        {"label after the brace", "switch (x) { case 1: y();\n}\n",
         "switch (x) { case 1: y();\n}\n", ""},
        {"colon in a literal", "switch (x) {\ncase ':':\ny;\n}\n",
         "switch (x) {\ncase ':':\n    y;\n}\n", ""},
        {"defaulted member is no label", "struct X {\nX() = default;\nint y;\n};\nint z;\n",
         "struct X {\n    X() = default;\n    int y;\n};\nint z;\n", ""},
        {"deleted and defaulted", "struct X {\nX(const X&) = delete;\n~X() = default;\nvoid f();\n};\n",
         "struct X {\n    X(const X&) = delete;\n    ~X() = default;\n    void f();\n};\n", ""},
    };
    run_rows(rows);
}

}  // namespace
