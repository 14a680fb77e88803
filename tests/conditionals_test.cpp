// tests/conditionals_test.cpp - directive lines and the indentation of the
// branches of preprocessor conditionals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine_harness.h"

namespace {

// Each row gives a name, the input, the expected text and the expected messages. Where both
// branches open a brace, only one may count after #endif: in the first row "x = 1;" is indented by
// 4 and not 8, and a single "}" brings the depth back to 0.
TEST(Conditionals, Rows) {
    // With tabs off the expected indentation can be written as plain blanks, four for each level.
    EngineOptions blanks;
    blanks.use_tabs = false;
    std::string eleven = "";
    for (int i = 0; i < 11; i++)
        eleven += "x;\n";
    // Builds twenty #if lines and as many #endif lines to go around one statement. The statement
    // stays in column 0, since conditionals add no depth of their own.
    std::string nested, closed;
    for (int i = 0; i < 20; i++) {
        nested += "#if A\n";
        closed += "#endif\n";
    }
    // Directive lines are expected back unchanged, with the blanks after the hash and the layout
    // of continued lines kept. An apostrophe in an #error line must not open a character constant
    // that swallows the code below.
    const std::vector<FormatRow> rows = {
        {"branches start from the #if",
         "#ifdef A\nif (a) {\n#else\nif (b) {\n#endif\nx = 1;\n}\n",
         "#ifdef A\nif (a) {\n#else\nif (b) {\n#endif\n    x = 1;\n}\n", ""},
        {"elif too", "#if A\n{\n#elif B\n{\n#else\n{\n#endif\nx;\n}\n",
         "#if A\n{\n#elif B\n{\n#else\n{\n#endif\n    x;\n}\n", ""},
        {"directive in a block starts in column 0", "{\n{\n    #define X 1\nx;\n}\n}\n",
         "{\n    {\n#define X 1\n        x;\n    }\n}\n", ""},
        {"blanks after the hash, copied as they are",
         "# if A\n{\n#  elif B\n{\n#\telse\n{\n# endif\nx;\n}\n",
         "# if A\n{\n#  elif B\n{\n#\telse\n{\n# endif\n    x;\n}\n", ""},
        {"blanks after the hash in a nested conditional",
         "#if A\nif (a) {\n# ifdef B\nb();\n# endif\n#  else\nif (c) {\n#endif\nd();\n}\n",
         "#if A\nif (a) {\n# ifdef B\n    b();\n# endif\n#  else\nif (c) {\n#endif\n    d();\n}\n",
         ""},
        {"else without if", eleven + "#else\n", eleven + "#else\n",
         "\tnon matching #else / #endif at line 12\n"},
        {"endif without if", "#endif\n", "#endif\n", "\tnon matching #else / #endif at line 1\n"},
        {"twenty nested", nested + "x;\n" + closed, nested + "x;\n" + closed, ""},
        {"continued define", "#define M(a) \\\n    do { a; } \\\n  while (0)\nx;\n",
         "#define M(a) \\\n    do { a; } \\\n  while (0)\nx;\n", ""},
        {"apostrophe in an error line", "#error don't\n{\nx;\n}\n'\ny;\n",
         "#error don't\n{\nx;\n}\n'\ny;\n", ""},
        {"comment in a directive", "#if A /* {\n(\n*/ B\n{\nx;\n}\n#endif\n",
         "#if A /* {\n         (\n         */ B\n{\n    x;\n}\n#endif\n", ""},
        {"open at the end", "#if A\nx;\n", "#if A\nx;\n", "\tmissing #endif at end of file\n"},
        {"last line without newline", "#include foo", "#include foo", ""},
        {"keywords in directives do nothing", "#define IF if (x)\ny;\n", "#define IF if (x)\ny;\n",
         ""},
    };
    expect_rows(rows, blanks);
}

}  // namespace
