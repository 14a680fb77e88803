// tests/cli_config_test.cpp - the built kolv with .editorconfig files: the
// lookup up the tree to root = true, sections by glob, the command line over
// the files, /v, bad lines, files that cannot be read, and the filter's PATH.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

static const std::string banner = kolv_banner();
static const std::string usage = kolv_usage();

// One block whose body shows the step and the tabs kolv wrote.
static const std::string src = "int f()\n{\nif (a)\nx();\n}\n";

static std::string indented(const std::string& one, const std::string& two) {
    return "int f()\n{\n" + one + "if (a)\n" + two + "x();\n}\n";
}

static RunResult run_in(const std::string& cwd, const std::vector<std::string>& args,
                        const std::string& input = "") {
    RunOptions opts;
    opts.cwd = cwd;
    opts.input = input;
    return run_program(KOLV_BIN, args, opts);
}

// top/ has a file that proj/'s root = true hides; proj/ gives the C files
// two blanks and the headers below lib/ three; lib/sub/ adds kolv_options.
class ConfigTree : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(top / ".editorconfig", "[*]\nkolv_options = /i:7\n");
        ASSERT_EQ(mkdir_p("proj/lib/sub"), 0);
        write_file(top / "proj/.editorconfig",
                   "root = true\n"
                   "[*]\nindent_style = space\nindent_size = 2\n"
                   "[lib/**.h]\nindent_size = 3\n"
                   "[*.md]\nindent_size = 5\n");
        write_file(top / "proj/lib/sub/.editorconfig", "[{d,e}.c]\nkolv_options = /i:6 /t:4\n");
        for (const char* f : {"proj/a.c", "proj/lib/b.h", "proj/lib/c.c", "proj/lib/sub/d.c",
                              "proj/lib/sub/x.h"}) {
            write_file(top / f, src);
        }
    }
    int mkdir_p(const std::string& rel) {
        std::string path = top.path();
        size_t from = 0;
        while (from <= rel.size()) {
            size_t slash = rel.find('/', from);
            if (slash == std::string::npos) {
                slash = rel.size();
            }
            path += "/" + rel.substr(from, slash - from);
            make_dir(path);
            from = slash + 1;
        }
        return 0;
    }
    std::map<std::string, std::string> texts() {
        std::map<std::string, std::string> t;
        for (const char* f : {"proj/a.c", "proj/lib/b.h", "proj/lib/c.c", "proj/lib/sub/d.c",
                              "proj/lib/sub/x.h"}) {
            t[f] = read_file(top / f);
        }
        return t;
    }
    TempDir top;
};

// The walk starts above the root file, the filter below it.
TEST_F(ConfigTree, NearestSectionsWinUpToTheRootFile) {
    RunResult r = run_in(top.path(), {"*.*", "/s:9", "/bn"});
    EXPECT_EQ(r.err, banner + "\n5 file(s) updated\n");
    EXPECT_EQ(r.status, 0);
    std::map<std::string, std::string> want = {
        {"proj/a.c", indented("  ", "    ")},
        {"proj/lib/b.h", indented("   ", "      ")},
        {"proj/lib/c.c", indented("  ", "    ")},
        {"proj/lib/sub/d.c", indented("      ", "            ")},
        {"proj/lib/sub/x.h", indented("   ", "      ")},
    };
    EXPECT_EQ(texts(), want);
    r = run_in(top / "proj/lib", {"-", "c.c"}, src);
    EXPECT_EQ(r.out, indented("  ", "    "));
}

// Each option of the command line replaces its setting alone: /i:4 the steps,
// while the blanks of indent_style stay; /tn over a file that asks for tabs.
TEST_F(ConfigTree, CommandLineWinsOneOptionAtATime) {
    write_file(top / "proj/lib/sub/.editorconfig", "[*.c]\nindent_style = tab\nindent_size = 8\n");
    RunResult r = run_in(top / "proj", {"*.c", "/s:9", "/bn", "/i:4"});
    EXPECT_EQ(r.status, 0);
    std::map<std::string, std::string> t = texts();
    EXPECT_EQ(t["proj/a.c"], indented("    ", "        "));
    EXPECT_EQ(t["proj/lib/sub/d.c"], indented("    ", "\t"));
    write_file(top / "proj/lib/sub/d.c", src);
    r = run_in(top / "proj", {"lib\\sub\\d.c", "/bn", "/tn"});
    EXPECT_EQ(read_file(top / "proj/lib/sub/d.c"), indented("        ", "                "));
}

// /v reads no file: the run is the run of the command line alone, and a bad
// file is not even looked at.
TEST_F(ConfigTree, SlashVReadsNoFile) {
    write_file(top / "proj/.editorconfig", "root = true\nnot a setting\n[*]\nindent_size = 2\n");
    RunResult r = run_in(top / "proj", {"*.c", "/s:9", "/bn", "/v"});
    EXPECT_EQ(r.err, banner + "\n3 file(s) updated\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(top / "proj/lib/sub/d.c"), indented("    ", "\t"));
    r = run_in(top / "proj", {"a.c", "/vx"});
    EXPECT_EQ(r.err, banner + "invalid parameter: /vx\n" + usage);
}

// A bad line and a bad value are told with the file and the line, in line
// order and once however many sources the file governs, named as the run
// names its files; they are left out, the file's other settings apply and the
// run ends with status 1.
TEST_F(ConfigTree, BadLinesAreToldOnceAndLeftOut) {
    std::string cfg = ".editorconfig";
    write_file(top / ("proj/" + cfg),
               "root = true\n"
               "[*]\n"
               "indent_size = 2\n"
               "kolv_options = /e /q\n"
               "just words\n"
               "indent_style = blanks\n"
               "tab_width = 0\n"
               "[*.c]\n"
               "kolv_options = /zz\n");
    RunResult r = run_in(top / "proj", {"*.*", "/s:9", "/bn", "/j:4"});
    EXPECT_EQ(r.err, banner + cfg + ":4: invalid kolv_options: /q\n" + cfg +
                         ":5: invalid line\n" + cfg + ":6: invalid indent_style: blanks\n" +
                         cfg + ":7: invalid tab_width: 0\n" + cfg +
                         ":9: invalid kolv_options: /zz\n\n5 file(s) updated\n");
    EXPECT_EQ(r.status, 1);
    // tab_width 0 is left out, so it follows indent_size, and the tabs stay on.
    EXPECT_EQ(read_file(top / "proj/a.c"), indented("\t", "\t\t"));
}

// The layout steps and case labels are layout options too.
TEST_F(ConfigTree, KolvOptionsTakeTheLayoutSteps) {
    write_file(top / "proj/.editorconfig", "root = true\n[*]\nkolv_options = /o:4 /z:4 /y\n");
    write_file(top / "proj/a.c", "int f()\n{\nx = call(\na);\nswitch (x) {\ncase 1:\nbreak;\n}\n}\n");
    RunResult r = run_in(top / "proj", {"a.c", "/bn", "/tn"});
    EXPECT_EQ(r.err, banner + "\n1 file(s) updated\n");
    EXPECT_EQ(read_file(top / "proj/a.c"),
              "int f()\n{\n    x = call(\n        a);\n    switch (x) {\n        case 1:\n"
              "            break;\n    }\n}\n");
}

// A file that cannot be read whole (a link, more than 256 KiB) is told, and
// the sources it governs are left as they are; the others are updated.
TEST_F(ConfigTree, FileNotReadWholeLeavesItsSourcesAlone) {
    std::string sub = top / "proj/lib/sub/.editorconfig";
    ASSERT_EQ(std::remove(sub.c_str()), 0);
    if (make_link("../../.editorconfig", sub, true)) {  // none on Windows
        RunResult r = run_in(top / "proj", {"*.c", "/s:9", "/bn"});
        EXPECT_EQ(r.out, "a.c\nlib\\c.c\nlib\\sub\\d.c\nfile lib\\sub\\d.c not updated\n\n");
        EXPECT_EQ(r.err,
                  banner + "access error on file: lib/sub/.editorconfig\n\n2 file(s) updated\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(read_file(top / "proj/lib/sub/d.c"), src);
        ASSERT_EQ(std::remove(sub.c_str()), 0);
    }
    write_file(sub, "; " + std::string(262144, 'x') + "\n");
    RunResult r = run_in(top / "proj", {"lib\\sub\\*.c", "/bn", "/l"});
    EXPECT_EQ(r.err, banner +
                         "lib/sub/.editorconfig: file too large\nfile lib/sub/d.c not updated\n\n\n"
                         "0 file(s) would be updated\n");
    EXPECT_EQ(r.status, 1);
}

// The filter formats for the file that PATH names, which need not exist, and
// names it in its messages; with a bad file the text comes back as it was.
TEST_F(ConfigTree, FilterTakesTheNameItFormatsFor) {
    RunResult r = run_in(top / "proj", {"-", "lib/new.h"}, src + "}\n");
    EXPECT_EQ(r.out, indented("   ", "      ") + "}\n");
    EXPECT_EQ(r.err, "lib/new.h:6: non matching brackets/braces\n");
    EXPECT_EQ(r.status, 0);
    r = run_in(top / "proj", {"-", "lib\\sub\\d.c", "/l"}, src);
    EXPECT_EQ(r.out, "lib/sub/d.c\n");
    EXPECT_EQ(r.status, 2);
    // After "--" the name may be a host path as it stands; the ranges of /r
    // still hold with the file's style.
    r = run_in(top / "proj", {"-", "/r:4", "--", top / "proj/a.c"}, src);
    EXPECT_EQ(r.out, "int f()\n{\nif (a)\n    x();\n}\n");
    EXPECT_EQ(r.status, 0);
    write_file(top / "proj/lib/.editorconfig", "[*]\nkolv_options = /help\n");
    r = run_in(top / "proj", {"-", "lib/c.c"}, src);
    EXPECT_EQ(r.out, src);
    EXPECT_EQ(r.err, "lib/.editorconfig:2: invalid kolv_options: /help\n");
    EXPECT_EQ(r.status, 1);
}

// A run of several patterns, each of which reads the files above it again,
// tells a bad line once; the file is named as the patterns name their files:
// from the current directory, or whole after an absolute pattern.
TEST_F(ConfigTree, ProblemsAreToldOncePerRunAsThePatternsNameFiles) {
    write_file(top / "proj/.editorconfig", "root = true\n[*]\njust words\nindent_size = 2\n");
    RunResult r = run_in(top / "proj/lib", {"/bn", "--", "c.c", "../a.c", "sub/d.c", "b.h"});
    EXPECT_EQ(r.err, banner + "../.editorconfig:3: invalid line\n\n4 file(s) updated\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(top / "proj/a.c"), indented("\t", "\t\t"));  // tab_width follows
    r = run_in(top / "proj/lib", {"/l", "--", top / "proj/a.c", top / "proj/lib/c.c"});
    EXPECT_EQ(r.err, banner + top.path() + "/proj/.editorconfig:3: invalid line\n\n"
                                           "0 file(s) would be updated\n");
}

// What kolv --editorconfig prints for a path, as editors' cores print it.
TEST_F(ConfigTree, PrintsThePropertiesOfAPath) {
    RunResult r = run_in(top / "proj", {"--editorconfig", "lib/sub/d.c", "x.md"});
    EXPECT_EQ(r.out,
              "[lib/sub/d.c]\nindent_style=space\nindent_size=2\nkolv_options=/i:6 /t:4\n"
              "tab_width=2\n[x.md]\nindent_style=space\nindent_size=5\ntab_width=5\n");
    EXPECT_EQ(r.status, 0);
    r = run_in(top / "proj", {"--editorconfig", "-f"});
    EXPECT_EQ(r.status, 1);
}
