// tests/style_test.cpp - the layout rules of the style options: flat namespace
// and linkage blocks, flat else-if chains, outdented access specifiers, goto
// labels in column 0, GNU braces, declarations one step in after their
// template heads, the blanks of lines indented with blanks, the step taken
// from the text, the continuation steps of brackets and statements and case
// labels one step in, alone and together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/formatter.h"
#include "tests/engine_harness.h"

namespace {

// Formats short texts under chosen layout rules and compares the result and the messages with
// expected ones. Tests fill rows of name, input, expected output and expected messages, and pair
// them with options from style, which sets blanks, a step and a mask of rule bits, or from steps,
// which adds the two continuation steps. Both start from fresh defaults, so a setting made in one
// test does not reach another. The rules are bits, so tests near the end join several with | to
// check that they work together.
EngineOptions style(int bits, int step = 4) {
    EngineOptions o;
    // The expected texts show columns as blanks. A test about tabs switches them back on in its
    // own copy.
    o.use_tabs = false;
    o.step = step;
    o.style = bits;
    return o;
}

// The two steps are set apart so that a test can switch on one alone. A bracket_step of 0 leaves
// lines inside brackets aligned with the text after the bracket, as the last row of StatementStep
// expects.
EngineOptions steps(int bits, int step, int bracket_step, int statement_step) {
    EngineOptions o = style(bits, step);
    o.bracket_step = bracket_step;
    o.statement_step = statement_step;
    return o;
}

// The content of a flat block keeps the column of the block itself: in "inside a block" the
// namespace stands at 4, and so do x and the closing brace. Only the namespace or linkage brace is
// flat, so a class or function inside still indents its body. A semicolon has to end the wait for
// that brace. Otherwise "using namespace std;" would make the next struct's brace flat. In extern
// "C" int f(void) the brace belongs to a function, so its body is indented.
TEST(Style, FlatNamespacesAndLinkageBlocks) {
    const std::vector<FormatRow> rows = {
        {"brace on the namespace line", "namespace a {\n  int x;\n  }\n", "namespace a {\nint x;\n}\n",
         ""},
        {"brace on the next line", "namespace a\n{\nint x;\n}\n", "namespace a\n{\nint x;\n}\n", ""},
        {"nested namespaces, a class inside",
         "namespace a {\nnamespace b {\nclass C {\nint x;\n};\nvoid f()\n{\ny();\n}\n}\n}\n",
         "namespace a {\nnamespace b {\nclass C {\n    int x;\n};\nvoid f()\n{\n    y();\n}\n}\n}\n",
         ""},
        {"anonymous, inline, qualified", "namespace {\ninline namespace v1 {\nnamespace a::b {\nx;\n}\n}\n}\n",
         "namespace {\ninline namespace v1 {\nnamespace a::b {\nx;\n}\n}\n}\n", ""},
        {"a macro call in the head", "namespace std _VISIBILITY(default)\n{\nint x;\n}\n",
         "namespace std _VISIBILITY(default)\n{\nint x;\n}\n", ""},
        {"inside a block", "{\nnamespace a {\nx;\n}\n}\n", "{\n    namespace a {\n    x;\n    }\n}\n", ""},
        {"extern C and C++", "extern \"C\" {\nvoid f(void);\n}\nextern \"C++\"\n{\nint g();\n}\n",
         "extern \"C\" {\nvoid f(void);\n}\nextern \"C++\"\n{\nint g();\n}\n", ""},
        {"extern C split over conditionals",
         "#ifdef __cplusplus\nextern \"C\" {\n#endif\nint f(void);\nstruct s {\nint a;\n};\n"
         "#ifdef __cplusplus\n}\n#endif\n",
         "#ifdef __cplusplus\nextern \"C\" {\n#endif\nint f(void);\nstruct s {\n    int a;\n};\n"
         "#ifdef __cplusplus\n}\n#endif\n",
         ""},
        {"function with linkage keeps its body", "extern \"C\" int f(void) {\nreturn 0;\n}\n",
         "extern \"C\" int f(void) {\n    return 0;\n}\n", ""},
        {"using and alias end at their semicolon",
         "using namespace std;\nstruct s {\nint a;\n};\nnamespace fs = std::fs;\nenum e {\nA\n};\n",
         "using namespace std;\nstruct s {\n    int a;\n};\nnamespace fs = std::fs;\nenum e {\n    A\n};\n",
         ""},
        {"after a macro call without a semicolon",
         "EXPORT_BEGIN(1)\nnamespace a {\nint x;\n}\nPUSH()\nextern \"C\" {\nint y;\n}\n",
         "EXPORT_BEGIN(1)\nnamespace a {\nint x;\n}\nPUSH()\nextern \"C\" {\nint y;\n}\n", ""},
        {"extern declaration", "extern int x;\nextern struct s {\nint a;\n} y;\n",
         "extern int x;\nextern struct s {\n    int a;\n} y;\n", ""},
    };
    expect_rows(rows, style(STYLE_FLAT_NAMESPACES));
}

// Only an if on the same line as its else, with nothing but blanks between, continues the chain.
// On the next line it is a body of the else, so the if stands at 4 and y at 8. A comment between
// the two words also breaks the link and puts y at 8. Other words after else open an ordinary
// body: in the block row, else is at 4, the for counts as 8 and v lands at 12.
TEST(Style, FlatElseIfChains) {
    const std::vector<FormatRow> rows = {
        {"single statements", "if (a)\nx;\nelse if (b)\ny;\nelse\nz;\n",
         "if (a)\n    x;\nelse if (b)\n    y;\nelse\n    z;\n", ""},
        {"blocks", "if (a) {\nx;\n} else if (b) {\ny;\n} else {\nz;\n}\n",
         "if (a) {\n    x;\n} else if (b) {\n    y;\n} else {\n    z;\n}\n", ""},
        {"if on the line after else is a body", "if (a)\nx;\nelse\nif (b)\ny;\n",
         "if (a)\n    x;\nelse\n    if (b)\n        y;\n", ""},
        {"else if after a comment", "if (a) x;\n// c\nelse if (b)\ny;\n",
         "if (a) x;\n// c\nelse if (b)\n    y;\n", ""},
        {"a comment between else and if", "if (a) x;\nelse /* c */ if (b)\ny;\n",
         "if (a) x;\nelse /* c */ if (b)\n        y;\n", ""},
        {"chain in a block, other else bodies",
         "{\nif (a)\nx;\nelse if (b)\ny;\nelse return;\nz;\nif (c) u;\nelse\tfor (;;)\nv;\nw;\n}\n",
         "{\n    if (a)\n        x;\n    else if (b)\n        y;\n    else return;\n    z;\n"
         "    if (c) u;\n    else\tfor (;;)\n            v;\n    w;\n}\n",
         ""},
        {"chain in a body", "while (a)\nif (b)\nx;\nelse if (c)\ny;\nz;\n",
         "while (a)\n    if (b)\n        x;\n    else if (c)\n        y;\nz;\n", ""},
        {"else at the end of input", "if (a) x;\nelse ", "if (a) x;\nelse ",
         "\tmissing brackets/braces at end of file\n"},
    };
    expect_rows(rows, style(STYLE_FLAT_ELSE_IF));
}

// The chain is followed link by link, so a long one is no deep nesting.
TEST(Style, LongElseIfChainIsNotNesting) {
    std::string in = "if (a)\nx;\n";
    std::string out = "if (a)\n    x;\n";
    // With 5000 links the text is far longer than the nesting the engine accepts, so a formatter
    // that went one level deeper per link would give up on it.
    for (int i = 0; i < 5000; i++) {
        in += "else if (b)\nx;\n";
        // Each link's body is expected at the same 4 columns as the first, which also shows that
        // no level is left open from one link to the next.
        out += "else if (b)\n    x;\n";
    }
    FormatResult r = format_text(in, style(STYLE_FLAT_ELSE_IF));
    EXPECT_FALSE(r.too_deep);
    EXPECT_EQ(out, r.out);
    // The counter-check: without the rule each link is one level deeper, and the same text must
    // hit the limit. If it did not, the checks above would prove nothing about nesting.
    EXPECT_TRUE(format_text(in, style(0)).too_deep);
}

// A specifier moves one step left, to the column of its class, only when a colon follows the word.
// Blanks before the colon are allowed, and text after it stays on the line. In ": private B" and
// "public slots:" another word follows, so those lines stay where the block puts them. A goto
// label is left at 4 too, because a different bit governs it.
TEST(Style, OutdentedAccessSpecifiers) {
    const std::vector<FormatRow> rows = {
        {"the three words", "class C {\npublic:\nC();\nprotected :\nint x;\nprivate:\tint y;\n};\n",
         "class C {\npublic:\n    C();\nprotected :\n    int x;\nprivate:\tint y;\n};\n", ""},
        {"base lists untouched", "class D : public B {\npublic:\nint x;\n};\nclass E\n: private B\n{\n};\n",
         "class D : public B {\npublic:\n    int x;\n};\nclass E\n: private B\n{\n};\n", ""},
        {"not followed by a colon", "class C {\npublic slots:\nvoid f();\n};\n",
         "class C {\n    public slots:\n    void f();\n};\n", ""},
        {"a goto label is not moved", "void f()\n{\nout:\n;\n}\n", "void f()\n{\n    out:\n    ;\n}\n",
         ""},
    };
    expect_rows(rows, style(STYLE_OUTDENT_ACCESS));
}

// A label goes to column 0 however deep it stands: "again :" sits two blocks in and still loses
// its whole indentation, while the next line returns to its block's column. A word and a colon are
// not enough, since "unsigned : 4" is a bit-field and must stay at 4. The row with 17 blanks shows
// that the look ahead for the colon is bounded. At the end of input a word that was held back for
// this look must still be written, with its blanks.
TEST(Style, LabelsInColumnZero) {
    const std::vector<FormatRow> rows = {
        {"label before a statement", "void f()\n{\nif (x)\n{\ngoto out;\n}\nout:\nreturn;\n}\n",
         "void f()\n{\n    if (x)\n    {\n        goto out;\n    }\nout:\n    return;\n}\n", ""},
        {"label before a brace", "void f()\n{\n{\nx;\nagain :\n}\nerr:\n}\n",
         "void f()\n{\n    {\n        x;\nagain :\n    }\nerr:\n}\n", ""},
        {"statement after the label", "{\nretry:\tx++;\ny;\n}\n", "{\nretry:\tx++;\n    y;\n}\n", ""},
        {"bit-fields", "struct s {\nunsigned : 4;\nint a : 3;\n};\n",
         "struct s {\n    unsigned : 4;\n    int a : 3;\n};\n", ""},
        {"scope and conditional operators",
         "{\nstd::cout << x;\nstd :: cout << y;\na ? b : c;\nx = a ? b : c;\n}\n",
         "{\n    std::cout << x;\n    std :: cout << y;\n    a ? b : c;\n    x = a ? b : c;\n}\n", ""},
        {"not at the start of its line", "{\nx; y: z;\n}\n", "{\n    x; y: z;\n}\n", ""},
        {"case labels and access specifiers keep their place",
         "switch (x) {\ncase 1:\nretry:\nf();\n}\nclass C {\npublic:\nint a;\n};\n",
         "switch (x) {\ncase 1:\nretry:\n    f();\n}\nclass C {\n    public:\n    int a;\n};\n", ""},
        {"too many blanks before the colon", "{\nout" + std::string(17, ' ') + ":;\n}\n",
         "{\n    out" + std::string(17, ' ') + ":;\n}\n", ""},
        {"label at the end of input", "{\nout:", "{\nout:", "\tmissing brackets/braces at end of file\n"},
        {"word at the end of input", "{\nout  ", "{\n    out  ", "\tmissing brackets/braces at end of file\n"},
    };
    expect_rows(rows, style(STYLE_LABELS_LEFT));
}

// Only a brace that opens the body of a keyword moves, one step in from the keyword, and its
// content goes one step further. In main the for is at 2, its brace at 4, the while at 6, its
// brace at 8 and y at 10. Braces of functions, structs, initializers and bare blocks stay at the
// column of their surroundings.
TEST(Style, GnuBraces) {
    const std::vector<FormatRow> rows = {
        {"if and else", "if (a)\n{\nx;\n}\nelse\n{\ny;\n}\n",
         "if (a)\n  {\n    x;\n  }\nelse\n  {\n    y;\n  }\n", ""},
        {"do", "do\n{\nx;\n}\nwhile (a);\n", "do\n  {\n    x;\n  }\nwhile (a);\n", ""},
        {"switch", "switch (c)\n{\ncase 1:\nf();\nbreak;\ndefault:\ng();\n}\n",
         "switch (c)\n  {\n  case 1:\n    f();\n    break;\n  default:\n    g();\n  }\n", ""},
        {"function, loops and a comment before the brace",
         "int\nmain (void)\n{\nfor (;;)\n/* c */\n{\nwhile (x)\n{\ny ();\n}\n}\n}\n",
         "int\nmain (void)\n{\n  for (;;)\n    /* c */\n    {\n      while (x)\n        {\n          y ();\n"
         "        }\n    }\n}\n",
         ""},
        {"other braces as before", "struct s {\nint x;\n};\nint a[] = {\n1,\n};\n{\nz;\n}\n",
         "struct s {\n  int x;\n};\nint a[] = {\n  1,\n};\n{\n  z;\n}\n", ""},
    };
    expect_rows(rows, style(STYLE_GNU_BRACES, 2));
}

// The declaration on the line after a template head goes one step in, and a second head adds
// another: with a step of 2, S<A>::f and its braces stand at 4 and x at 6. The extra steps end
// with the declaration, at its semicolon or closing brace, so int z is back at 0. Heads in the two
// branches of a conditional count once: both stand at 2 and f at 4, not 6.
TEST(Style, TemplateBodies) {
    // Finding the end of a head means counting angle brackets, and ">>>" closes three at once. A >
    // inside parentheses or a literal does not count. Without an opening < after the word, or when
    // a semicolon comes before the close, there is no head and nothing moves. Lines inside an open
    // head align after the <, at column 10 for "template <".
    const std::vector<FormatRow> rows = {
        {"class and function", "template <typename T>\nstruct X\n{\nint a;\n};\ntemplate<typename T>\ninline T\nf(T a,\nT b)\n{ return a; }\nint z;\n",
         "template <typename T>\n  struct X\n  {\n    int a;\n  };\ntemplate<typename T>\n  inline T\n  f(T a,\n    T b)\n  { return a; }\nint z;\n",
         ""},
        {"declaration, then the next statement", "template<typename...>\nclass tuple;\nint z;\n",
         "template<typename...>\n  class tuple;\nint z;\n", ""},
        {"nested heads, an empty one",
         "template <class A>\ntemplate <class B>\nvoid S<A>::f(B)\n{\nx;\n}\ntemplate <>\nstruct S<int>;\n",
         "template <class A>\n  template <class B>\n    void S<A>::f(B)\n    {\n      x;\n    }\ntemplate <>\n  struct S<int>;\n",
         ""},
        {"requires clause on the head line and below",
         "template <class T> requires C<T> && D<T>\nvoid f(T);\ntemplate <class T>\nrequires (C<T>)\nvoid g(T);\n",
         "template <class T> requires C<T> && D<T>\n  void f(T);\ntemplate <class T>\n  requires (C<T>)\n  void g(T);\n",
         ""},
        {"head over lines, closers in one token",
         "template <class A,\nclass B = X<Y<A>>>\nclass C;\ntemplate <template <class> class T, class = E<T<int>>>\nstruct S;\n",
         "template <class A,\n          class B = X<Y<A>>>\n  class C;\ntemplate <template <class> class T, class = E<T<int>>>\n  struct S;\n",
         ""},
        {"closers inside brackets and literals count not",
         "template <int N = (1 > 2), char C = '>'>\nstruct S;\n",
         "template <int N = (1 > 2), char C = '>'>\n  struct S;\n", ""},
        {"comments after the head", "template <class T> // c\nstruct S;\ntemplate <class T>\n// c\nstruct U;\n",
         "template <class T> // c\n  struct S;\ntemplate <class T>\n  // c\n  struct U;\n", ""},
        {"declaration on the head line as before",
         "template <class T> struct S {\nint a;\n};\ntemplate <class T> using V = W<T>;\nint z;\n",
         "template <class T> struct S {\n  int a;\n};\ntemplate <class T> using V = W<T>;\nint z;\n", ""},
        {"no head", "{\nx = a < b > c;\nt.template f<0>();\ntemplate class V<int>;\ntemplate < n;\nz;\n}\n",
         "{\n  x = a < b > c;\n  t.template f<0>();\n  template class V<int>;\n  template < n;\n  z;\n}\n", ""},
        {"member templates, after a macro without a semicolon",
         "class C {\ntemplate <class T>\nvoid f(T);\nint x;\n};\nBEGIN_VERSION\ntemplate <class T>\nstruct S;\nint z;\n",
         "class C {\n  template <class T>\n    void f(T);\n  int x;\n};\nBEGIN_VERSION\ntemplate <class T>\n  struct S;\nint z;\n",
         ""},
        {"heads in the branches of a conditional",
         "struct C {\n#if X\ntemplate <class A, class B>\n#else\ntemplate <class A>\n#endif\nvoid f()\n{\nx;\n}\nint z;\n};\n",
         "struct C {\n#if X\n  template <class A, class B>\n#else\n  template <class A>\n#endif\n    void f()\n    {\n      x;\n    }\n  int z;\n};\n",
         ""},
        {"head at the end of input", "template <class T>\n", "template <class T>\n", ""},
        {"open head at the end of input", "template <class T,\nclass U", "template <class T,\n          class U", ""},
        {"open declaration at the end of input", "template <class T>\nstruct S {\nint a;\n",
         "template <class T>\n  struct S {\n    int a;\n", "\tmissing brackets/braces at end of file\n"},
    };
    expect_rows(rows, style(STYLE_TEMPLATE_BODIES, 2));
}

// Tabs of 8 and steps of 8, so that every indentation could be written as tabs.
TEST(Style, BlankLinesKeepBlanks) {
    // The rule keeps the kind of indentation, not its width. A line indented only with blanks gets
    // its new indentation in blanks, so "  a;" comes out with 8 of them. A line with a tab in its
    // indentation, or with none at all, gets tabs: "  \td" becomes one tab and d.
    EngineOptions o = style(STYLE_KEEP_BLANKS, 8);
    o.use_tabs = true;
    const std::vector<FormatRow> rows = {
        {"blanks, a tab, none, both", "{\n  a;\n\tb;\nc;\n  \td;\n{\n    e;\n}\n}\n",
         "{\n        a;\n\tb;\n\tc;\n\td;\n\t{\n                e;\n\t}\n}\n", ""},
        {"deeper, with the rest of the step in blanks", "{\n{\n    x;\n\tf(a,\n\t  b);\n}\n}\n",
         "{\n\t{\n                x;\n\t\tf(a,\n\t\t  b);\n\t}\n}\n", ""},
        {"continuation line and comment line", "{\nf(a,\n      b);\n/* c\n    d */\n}\n",
         "{\n\tf(a,\n          b);\n\t/* c\n           d */\n}\n", ""},
        {"lines read ahead by the else check", "{\nif (a) x;\n        // c\n        else\n  y;\n}\n",
         "{\n\tif (a) x;\n        // c\n        else\n                y;\n}\n", ""},
    };
    expect_rows(rows, o);
    // A comment that keeps its column (/cn) on the first line as on any other.
    o.indent_comments = false;
    // One comment is on the first line of the text, the other inside a block. Both must come out
    // with the blanks they had, not with a tab and a few blanks.
    expect_rows({{"the first line", "             /* x */\n{\n             /* y */\n}\n",
                  "             /* x */\n{\n             /* y */\n}\n", ""}},
                o);
    // With tabs switched off, a line that was indented with a tab must still come out in blanks:
    // the rule can hold tabs back but not bring them in.
    o.indent_comments = true;
    o.use_tabs = false;
    expect_rows({{"no tabs at all", "{\n\tx;\n}\n", "{\n        x;\n}\n", ""}}, o);
}

// The first line inside a block sets the step for the whole text, here 4, 8 for a tab, 3 or 6
// columns. If that line has no indentation or more than eight columns, the given step of 2 stays,
// and later lines do not change it: blocks indented by 4 and 10 still come out at 2. A bracket's
// continuation line at file level is not measured, so in "a continuation line first" b is aligned
// at 2 and x then sets 3.
TEST(Style, StepFromTheText) {
    const std::vector<FormatRow> rows = {
        {"four columns", "int f()\n{\n    x;\n  if (a)\n y;\n}\nint g()\n{\nz;\n}\n",
         "int f()\n{\n    x;\n    if (a)\n        y;\n}\nint g()\n{\n    z;\n}\n", ""},
        {"tabs", "struct s {\n\tint a;\n\tunion {\n\tint b;\n\t};\n};\n",
         "struct s {\n        int a;\n        union {\n                int b;\n        };\n};\n", ""},
        {"the first line decides, also for the step given",
         "{\nx;\n}\n{\n    y;\n}\n{\n          z;\n}\n", "{\n  x;\n}\n{\n  y;\n}\n{\n  z;\n}\n", ""},
        {"more than eight columns keep the step given", "{\n          x;\n    y;\n}\n",
         "{\n  x;\n  y;\n}\n", ""},
        {"a continuation line first", "f(a,\n   b);\n{\n   x;\n}\n", "f(a,\n  b);\n{\n   x;\n}\n", ""},
        {"a case label", "void f()\n{\n      switch (a) {\ncase 1:\nx;\n}\n}\n",
         "void f()\n{\n      switch (a) {\n      case 1:\n            x;\n      }\n}\n", ""},
    };
    EngineOptions o = style(STYLE_FILE_STEP, 2);
    // The rows share one options object but expect different steps, so a step measured in one text
    // must not carry over to the next.
    expect_rows(rows, o);
    // A continuation line stands the statement step right of its statement,
    // not at its block's column: a later line decides.
    expect_rows({{"a continuation line inside the block", "int f() { a =\nb;\nif (x)\nc;\n}\n",
                  "int f() { a =\n    b;\n  if (x)\n    c;\n}\n", ""},
                 {"the line after it decides", "int f() { a =\nb;\n   if (x)\nc;\n}\n",
                  "int f() { a =\n    b;\n   if (x)\n      c;\n}\n", ""}},
                steps(STYLE_FILE_STEP, 2, 0, 4));
    // In a flat namespace the struct line rightly stands at 0, so it says nothing about the step.
    // The measuring has to wait for x inside the struct, which gives 3. Taking the struct line as
    // the deciding one would leave the step at 2.
    o.style |= STYLE_FLAT_NAMESPACES;
    expect_rows({{"inside a flat namespace", "namespace a {\nstruct s {\n   int x;\n};\n}\n",
                  "namespace a {\nstruct s {\n   int x;\n};\n}\n", ""}},
                o);
}

// The namespace adds nothing, so C::f is at 0 and its if at 2. The GNU brace is then at 4, goto at
// 6 and the label out at 0. The else if stays at 2 because the chain is flat. STYLE_CASE_IN is not
// set, so case 1 shares column 4 with the switch's brace.
TEST(Style, RulesCombine) {
    const std::vector<FormatRow> all = {
        {"namespace, class, labels, chain",
         "namespace a {\nclass C {\npublic:\nint f();\n};\nint C::f()\n{\nif (x)\n{\ngoto out;\n}\n"
         "else if (y)\n{\nreturn 1;\n}\nout:\nswitch (z)\n{\ncase 1:\nbreak;\n}\nreturn 0;\n}\n}\n",
         "namespace a {\nclass C {\npublic:\n  int f();\n};\nint C::f()\n{\n  if (x)\n    {\n      goto out;\n"
         "    }\n  else if (y)\n    {\n      return 1;\n    }\nout:\n  switch (z)\n    {\n    case 1:\n"
         "      break;\n    }\n  return 0;\n}\n}\n",
         ""},
    };
    expect_rows(all, style(STYLE_FLAT_NAMESPACES | STYLE_FLAT_ELSE_IF | STYLE_OUTDENT_ACCESS |
                               STYLE_LABELS_LEFT | STYLE_GNU_BRACES,
                           2));
}

// A control byte is an ordinary character of the statement, whichever way
// the runs of plain code are found.
TEST(Style, ControlBytesBeginAStatement) {
    // The form feed is the first character of the statement, so the word template after it does
    // not begin one and opens no head. int f() therefore gets the 2 columns of its block without a
    // further step.
    expect_rows({{"before a template head", std::string("{ \ftemplate <class T>\nint f();\n}\n"),
                  std::string("{ \ftemplate <class T>\n  int f();\n}\n"), ""}},
                style(STYLE_TEMPLATE_BODIES, 2));
    // The lengths are needed because a string built from a plain literal would stop at the zero
    // byte. The output is 16 bytes plus two indentations of 4, which makes 24. The zero byte has
    // already begun a statement on the line before, so label: does not start one and stays at 4.
    expect_rows({{"on the line before a label", std::string("{ \0\nlabel:\nx;\n}\n", 16),
                  std::string("{ \0\n    label:\n    x;\n}\n", 24), ""}},
                style(STYLE_LABELS_LEFT));
}

// A bracket that ends its line indents what follows by the bracket step, counted from the line's
// own column: call( at 4 puts a at 6, and the nested h( at 6 puts 1 at 8. A closer alone on its
// line returns to the column of the line that opened it. A comment after the bracket does not
// count as text. Real text does, so in q(a, the b aligns at 10. The lambda starts at 6 and its
// body adds a normal step, which gives 10.
TEST(Style, BracketStep) {
    const std::vector<FormatRow> rows = {
        {"call, nested call, closer on its own line",
         "void f()\n{\nx = call(\na, b,\nc);\ny = g(\nh(\n1),\n2\n);\n}\n",
         "void f()\n{\n    x = call(\n      a, b,\n      c);\n    y = g(\n      h(\n        1),\n"
         "      2\n    );\n}\n",
         ""},
        {"text after the bracket keeps the alignment", "{\nz = q(a,\nb);\nw = q(a, [\n1]);\n}\n",
         "{\n    z = q(a,\n          b);\n    w = q(a, [\n      1]);\n}\n", ""},
        {"a comment after the bracket", "{\nu = call( // note\na);\nt = call( /* n */\nb);\n}\n",
         "{\n    u = call( // note\n      a);\n    t = call( /* n */\n      b);\n}\n", ""},
        {"a condition and a prototype at the file level",
         "int g(\nint a,\nint b);\nvoid f()\n{\nif (\na &&\nb)\nw();\n}\n",
         "int g(\n  int a,\n  int b);\nvoid f()\n{\n    if (\n      a &&\n      b)\n        w();\n}\n",
         ""},
        {"a lambda argument", "{\nrun(\n[] {\nx();\n});\n}\n",
         "{\n    run(\n      [] {\n          x();\n      });\n}\n", ""},
    };
    // The bracket step of 2 differs from the block step of 4, so a mix-up of the two would show in
    // the columns.
    expect_rows(rows, steps(0, 4, 2, 0));
}

// Inside a block of code, the later lines of a statement go one statement step right of its first
// line: x at 4 puts value at 8, and q in an if body at 8 puts 2 at 12. At file level, in a class
// and in a brace list they stay in place, so the formatter must know what kind of block it is in.
// Bodies of lambdas, const member functions and try count as code. A label ends its statement, so
// k() is not taken for a continuation.
TEST(Style, StatementStep) {
    const std::vector<FormatRow> rows = {
        {"assignment, return, stream, conditional, chained calls",
         "int f()\n{\nx =\nvalue;\nreturn a &&\nb;\nstd::cout << a\n<< b;\nr = c\n? d\n: e;\n"
         "obj.first()\n.second();\n}\n",
         "int f()\n{\n    x =\n        value;\n    return a &&\n        b;\n    std::cout << a\n"
         "        << b;\n    r = c\n        ? d\n        : e;\n    obj.first()\n        .second();\n}\n",
         ""},
        {"file, class and brace list levels stay",
         "int v =\n3;\nstruct s {\nint a =\n1;\n};\nvoid f()\n{\nint t[] = {\n1,\n2 };\nint u =\n{ 5 };\n}\n",
         "int v =\n3;\nstruct s {\n    int a =\n    1;\n};\nvoid f()\n{\n    int t[] = {\n        1,\n"
         "        2 };\n    int u =\n    { 5 };\n}\n",
         ""},
        {"keyword bodies, a label, a block of its own",
         "void f()\n{\nif (a)\nq = 1 +\n2;\nfor (;;) {\nlabel:\nk();\n}\n{\nm = n\n+ 1;\n}\n}\n",
         "void f()\n{\n    if (a)\n        q = 1 +\n            2;\n    for (;;) {\n        label:\n"
         "        k();\n    }\n    {\n        m = n\n            + 1;\n    }\n}\n",
         ""},
        {"lambda bodies, a member function, a try block",
         "struct s {\nint g() const {\nreturn a\n+ b;\n}\n};\nvoid f()\n{\nauto l = [](int z) {\n"
         "return z +\n1;\n};\ncall([&] {\nm =\n0;\n});\ntry {\nn =\n1;\n} catch (...) {\n}\n}\n",
         "struct s {\n    int g() const {\n        return a\n            + b;\n    }\n};\nvoid f()\n{\n"
         "    auto l = [](int z) {\n        return z +\n            1;\n    };\n    call([&] {\n"
         "        m =\n            0;\n    });\n    try {\n        n =\n            1;\n    } catch (...) {\n"
         "    }\n}\n",
         ""},
        {"a word right after a control character", "void f()\n{\nx(); \ftry {\ny =\n1;\n} catch (...) {\n}\n}\n",
         "void f()\n{\n    x(); \ftry {\n        y =\n            1;\n    } catch (...) {\n    }\n}\n", ""},
        {"brackets inside the statement align as they do",
         "void f()\n{\nx = g(a,\nb)\n+ h;\n}\n",
         "void f()\n{\n    x = g(a,\n          b)\n        + h;\n}\n", ""},
    };
    // With a bracket step of 0, b in the last row aligns at 10 after g(, while + h, outside the
    // bracket, takes the statement step and lands at 8.
    expect_rows(rows, steps(0, 4, 0, 4));
}

// Labels go one step right of the switch and their statements one step more: switch at 4, case 1
// at 8, x() at 12, with the closing brace back at 4. A brace on the label's line opens a block at
// the statements' level, so after default: { at 8 the y() is at 16 and the closing brace at 12.
TEST(Style, CaseLabelsOneStepIn) {
    const std::string in =
        "void f()\n{\nswitch (a) {\ncase 1:\nx();\nbreak;\ndefault: {\ny();\n}\n}\nswitch (b)\n{\n"
        "case 2:\nswitch (c) {\ncase 3:\nz();\n}\n}\n}\n";
    expect_rows({{"blocks, nested switches, a braced label", in,
                  "void f()\n{\n    switch (a) {\n        case 1:\n            x();\n            break;\n"
                  "        default: {\n                y();\n            }\n    }\n    switch (b)\n"
                  "    {\n        case 2:\n            switch (c) {\n                case 3:\n"
                  "                    z();\n            }\n    }\n}\n",
                  ""}},
                style(STYLE_CASE_IN));
    // Here the label is counted from the brace, not from the switch: with a step of 2 the switch
    // is at 2, the brace at 4, the label at 6 and x() at 8.
    expect_rows({{"GNU braces", "void f()\n{\nswitch (a)\n{\ncase 1:\nx();\n}\n}\n",
                  "void f()\n{\n  switch (a)\n    {\n      case 1:\n        x();\n    }\n}\n", ""}},
                style(STYLE_CASE_IN | STYLE_GNU_BRACES, 2));
}

// With both bits set, the first label of the text decides for the later switches too. In the first
// row it stands at its switch, so case 2 is pulled back from 6 to 2; in the second row it stands
// further right, so case 2 moves from 2 to 4. In the tab row the step is 8, and the comment before
// the label is placed at the statements' column 24, while the label itself goes to 16.
TEST(Style, CaseLabelsFromTheFile) {
    const std::vector<FormatRow> rows = {
        {"the first label at its switch: no step in",
         "void f()\n{\n  switch (a) {\n  case 1:\n      x();\n  }\n  switch (b) {\n      case 2:\n"
         "    y();\n  }\n}\n",
         "void f()\n{\n  switch (a) {\n  case 1:\n    x();\n  }\n  switch (b) {\n  case 2:\n    y();\n"
         "  }\n}\n",
         ""},
        {"the first label right of its switch: one step in",
         "void f()\n{\n  switch (a) {\n    case 1:\n      x();\n  }\n  switch (b) {\n  case 2:\n"
         "  y();\n  }\n}\n",
         "void f()\n{\n  switch (a) {\n    case 1:\n      x();\n  }\n  switch (b) {\n    case 2:\n"
         "      y();\n  }\n}\n",
         ""},
        {"a comment before the first label, the step from the text",
         "void f()\n{\n\tswitch (a)\n\t{\n\t\t// first\n\t\tcase 1:\n\t\t\tx();\n\t}\n}\n",
         "void f()\n{\n        switch (a)\n        {\n                        // first\n"
         "                case 1:\n                        x();\n        }\n}\n",
         ""},
    };
    expect_rows(rows, style(STYLE_CASE_IN | STYLE_FILE_STEP, 2));
    // With GNU braces the labels are measured from the brace.
    expect_rows({{"GNU braces, the first label at the brace",
                  "void f()\n{\nswitch (a)\n  {\n  case 1:\nx;\n}\n}\n",
                  "void f()\n{\n  switch (a)\n    {\n    case 1:\n      x;\n    }\n}\n", ""},
                 {"GNU braces, the first label right of the brace",
                  "void f()\n{\nswitch (a)\n  {\n    case 1:\nx;\n}\n}\n",
                  "void f()\n{\n  switch (a)\n    {\n      case 1:\n        x;\n    }\n}\n", ""},
                 {"GNU braces, the brace on the switch line, the label under its block",
                  "void f()\n{\n  switch (a) {\n  case 1:\nx;\n}\n}\n",
                  "void f()\n{\n  switch (a) {\n    case 1:\n      x;\n    }\n}\n", ""},
                 {"GNU braces, the brace on the switch line, the label right of its block",
                  "void f()\n{\n  switch (a) {\n      case 1:\nx;\n}\n}\n",
                  "void f()\n{\n  switch (a) {\n      case 1:\n        x;\n    }\n}\n", ""}},
                style(STYLE_CASE_IN | STYLE_FILE_STEP | STYLE_GNU_BRACES, 2));
}

// Every new layout option with every older rule, and with each other.
TEST(Style, LayoutStepsCombine) {
    // The input has no indentation, so the expected columns follow from the options alone: a step
    // of 2, a bracket step of 4 and a statement step of 2.
    const std::string in =
        "namespace a {\nclass C {\npublic:\nint f(\nint x);\n};\nint C::f(int x)\n{\nif (x)\n{\n"
        "goto out;\n}\nelse if (y)\n{\nreturn g(\nx) +\n1;\n}\nout:\nswitch (z)\n{\ncase 1:\n"
        "w = 2 *\nx;\nbreak;\n}\nreturn 0;\n}\n}\n";
    // The steps add up from the line that opens them. return g( is at 6, so x inside the bracket
    // is at 10 and the 1 after it, only a continuation, at 8. The switch's brace is at 4, case 1
    // at 6, w at 8 and its second line at 10.
    expect_rows({{"every rule",
                  in,
                  "namespace a {\nclass C {\npublic:\n  int f(\n      int x);\n};\nint C::f(int x)\n{\n"
                  "  if (x)\n    {\n      goto out;\n    }\n  else if (y)\n    {\n      return g(\n"
                  "          x) +\n        1;\n    }\nout:\n  switch (z)\n    {\n      case 1:\n"
                  "        w = 2 *\n          x;\n        break;\n    }\n  return 0;\n}\n}\n",
                  ""}},
                steps(STYLE_FLAT_NAMESPACES | STYLE_FLAT_ELSE_IF | STYLE_OUTDENT_ACCESS |
                          STYLE_LABELS_LEFT | STYLE_GNU_BRACES | STYLE_CASE_IN,
                      2, 4, 2));
}

}  // namespace
