// tests/cli_style_test.cpp - /x on trees whose best options are known: the set
// it prints with its share and .editorconfig section, a large tree sampled,
// and nothing written.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

static const std::string banner = kolv_banner();

// A C++ tree in two columns with flat namespaces, flat else-if chains and
// access labels one step left.
static const std::map<std::string, std::string> cxx_tree = {
    {"a.cc", "namespace app {\n"
             "class Item {\n"
             "public:\n"
             "  int f(int a) {\n"
             "    if (a)\n"
             "      return 1;\n"
             "    else if (a > 2)\n"
             "      return 2;\n"
             "    return 0;\n"
             "  }\n"
             "};\n"
             "}\n"},
    {"sub/b.h", "namespace app {\n"
                "int g(int b);\n"
                "\n"
                "struct Pair {\n"
                "  int x;\n"
                "  int y;\n"
                "};\n"
                "}\n"},
};

// Tabs of eight, goto labels in column 0 and the stars of a comment under
// each other (its layout kept, which comes first among the options that
// give it).
static const std::map<std::string, std::string> c_tree = {
    {"k.c", "/*\n"
            " * f - the one function.\n"
            " */\n"
            "int f(int a)\n"
            "{\n"
            "\tif (!a)\n"
            "\t\tgoto out;\n"
            "\tswitch (a) {\n"
            "\tcase 1:\n"
            "\t\treturn g(a,\n"
            "\t\t\t 2);\n"
            "\t}\n"
            "out:\n"
            "\treturn 0;\n"
            "}\n"},
};

// GNU braces at a step of 2: the default step puts the braces of a keyword's
// body where they stand, a step of 2 alone or GNU braces alone change more
// lines than no options, so no single change leads to the step and the
// braces that fit every line.
static const std::map<std::string, std::string> gnu_tree = {
    {"g.c", "int\n"
            "f (int a, int b)\n"
            "{\n"
            "  if (a)\n"
            "    {\n"
            "      g (a);\n"
            "    }\n"
            "  else\n"
            "    {\n"
            "      h (b);\n"
            "    }\n"
            "  while (b)\n"
            "    {\n"
            "      b--;\n"
            "    }\n"
            "  return a;\n"
            "}\n"},
};

// Makes the directory path and those above it that are missing.
static void make_dirs(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !is_dir(path.substr(0, slash))) {
        make_dirs(path.substr(0, slash));
    }
    make_dir(path);
}

static void make_tree(const TempDir& dir, const std::map<std::string, std::string>& files) {
    for (const auto& f : files) {
        std::string path = dir / f.first;
        size_t slash = path.rfind('/');
        make_dirs(path.substr(0, slash));
        write_file(path, f.second);
    }
}

TEST(CliStyle, FindsTheOptionsOfTheTree) {
    struct Case {
        const char* name;
        const std::map<std::string, std::string>* files;
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {"c++", &cxx_tree, {"*.*", "/s:1", "/x"},
         "/i:2 /e /n /p        0.0 % of 19 lines change (no options: 78.9 %)\n"
         "\n"
         "[*.{cc,h}]\n"
         "indent_style = tab\n"
         "indent_size = 2\n"
         "tab_width = 8\n"
         "kolv_options = /e /n /p\n"},
        // The later of /l, /d and /x counts; the run's own layout options do
        // not bend the search.
        {"c", &c_tree, {"/l", "/i:3", "*.c", "/X", "/e"},
         "/i:8 /cn /g        0.0 % of 15 lines change (no options: 73.3 %)\n"
         "\n"
         "[*.c]\n"
         "indent_style = tab\n"
         "indent_size = 8\n"
         "tab_width = 8\n"
         "kolv_options = /cn /g\n"},
        {"step and braces together", &gnu_tree, {"*.c", "/x"},
         "/i:2 /k        0.0 % of 17 lines change (no options: 41.2 %)\n"
         "\n"
         "[*.c]\n"
         "indent_style = tab\n"
         "indent_size = 2\n"
         "tab_width = 8\n"
         "kolv_options = /k\n"},
        // Without its subdirectory, the tree is one file, whose other lines fit.
        {"one file", &cxx_tree, {"*.cc", "/x"},
         "/i:2 /e /n /p        0.0 % of 12 lines change (no options: 83.3 %)\n"
         "\n"
         "[*.cc]\n"
         "indent_style = tab\n"
         "indent_size = 2\n"
         "tab_width = 8\n"
         "kolv_options = /e /n /p\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        make_tree(dir, *c.files);
        const auto before = snapshot_tree(dir.path());
        RunOptions opts;
        opts.cwd = dir.path();
        RunResult r = run_program(KOLV_BIN, c.args, opts);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, banner);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(snapshot_tree(dir.path()), before);
    }
}

// The tree's own layout leaves nothing to change: no option is the best, and
// the section says what the defaults are. Without files, the run says so.
TEST(CliStyle, DefaultLayoutAndNoFiles) {
    TempDir dir;
    write_file(dir / "m.c", "{\n    x;\n    if (a)\n\ty;\n}\n");
    RunOptions opts;
    opts.cwd = dir.path();
    RunResult r = run_program(KOLV_BIN, {"*.c", "/x"}, opts);
    EXPECT_EQ(r.out,
              "(no options)        0.0 % of 5 lines change (no options: 0.0 %)\n"
              "\n"
              "[*.c]\n"
              "indent_style = tab\n"
              "indent_size = 4\n"
              "tab_width = 8\n");
    EXPECT_EQ(r.status, 0);
    r = run_program(KOLV_BIN, {"*.h", "/x"}, opts);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, banner + "\nno files found for: *.h\n");
    EXPECT_EQ(r.status, 1);  // as with /l and /d: a search that finds nothing fails
}

// A tree of more files than the search formats is sampled, every second file
// here, and the run says so.
TEST(CliStyle, LargeTreeIsSampled) {
    TempDir dir;
    for (int d = 0; d < 5; d++) {
        make_dir(dir / ("d" + std::to_string(d)));
        for (int i = 0; i < 500; i++) {
            write_file(dir / ("d" + std::to_string(d) + "/f" + std::to_string(i) + ".c"),
                       "{\n  x;\n}\n");
        }
    }
    RunOptions opts;
    opts.cwd = dir.path();
    RunResult r = run_program(KOLV_BIN, {"*.c", "/s:1", "/x"}, opts);
    EXPECT_EQ(r.out,
              "/i:2        0.0 % of 3,750 lines change (no options: 33.3 %)\n"
              "(a sample of 1,250 of the 2,500 files, spread over the tree)\n"
              "\n"
              "[*.c]\n"
              "indent_style = tab\n"
              "indent_size = 2\n"
              "tab_width = 8\n");
    EXPECT_EQ(r.status, 0);
}

// The filter's text is the whole sample; it does not come back.
TEST(CliStyle, FilterFindsTheStyleOfItsText) {
    RunOptions opts;
    opts.input = "namespace a {\nint x;\nint f() {\n  return 1;\n}\n}\n";
    RunResult r = run_program(KOLV_BIN, {"-", "/x"}, opts);
    EXPECT_EQ(r.out,
              "/i:2 /n        0.0 % of 6 lines change (no options: 66.7 %)\n"
              "\n"
              "[*]\n"
              "indent_style = tab\n"
              "indent_size = 2\n"
              "tab_width = 8\n"
              "kolv_options = /n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}
