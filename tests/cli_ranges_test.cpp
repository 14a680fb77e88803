// tests/cli_ranges_test.cpp - the built kolv with line ranges (/r): the forms it
// takes and refuses, ranges joined whatever their order, and the ranges in every
// mode: the filter, a search over several files, /l, /d and /u.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

const std::string banner = kolv_banner();
const std::string usage = kolv_usage();

// Lines 3 to 5 and 7 need new indentation.
const std::string src = "int f()\n{\n  a;\n      b;\nif (x)\n  c;\nd;\n}\n";

RunResult run_in(const TempDir& dir, const std::vector<std::string>& args,
                 const std::string& input = "") {
    RunOptions opts;
    opts.cwd = dir.path();
    opts.input = input;
    return run_program(KOLV_BIN, args, opts);
}

TEST(CliRanges, FormsTakenAndRefused) {
    struct Case {
        std::vector<std::string> ranges;
        std::string out;
    };
    const Case taken[] = {
        {{"/r:4"}, "int f()\n{\n  a;\n    b;\nif (x)\n  c;\nd;\n}\n"},
        {{"/R:3-4"}, "int f()\n{\n    a;\n    b;\nif (x)\n  c;\nd;\n}\n"},
        {{"/r:2-4", "/r:3-5"}, "int f()\n{\n    a;\n    b;\n    if (x)\n  c;\nd;\n}\n"},
        {{"/r:5", "/r:3", "/r:4"}, "int f()\n{\n    a;\n    b;\n    if (x)\n  c;\nd;\n}\n"},
        {{"/r:7", "/r:1-3", "/r:2"}, "int f()\n{\n    a;\n      b;\nif (x)\n  c;\n    d;\n}\n"},
        {{"/r:6-99999999999999999999999"},
         "int f()\n{\n  a;\n      b;\nif (x)\n\tc;\n    d;\n}\n"},
        {{"/r:100-200"}, src},
    };
    for (const Case& c : taken) {
        SCOPED_TRACE(c.ranges.front());
        TempDir dir;
        std::vector<std::string> args = {"-"};
        args.insert(args.end(), c.ranges.begin(), c.ranges.end());
        RunResult r = run_in(dir, args, src);
        EXPECT_EQ(c.out, r.out);
        EXPECT_EQ("", r.err);
        EXPECT_EQ(0, r.status);
    }
    for (const char* bad : {"/r", "/r:", "/r:0", "/r:0-3", "/r:5-2", "/r:x", "/r:3-", "/r:-3",
                            "/r:3x", "/r:1-2-3", "/r:3-4x", "/r:+3", "/r: 3", "/r3"}) {
        SCOPED_TRACE(bad);
        TempDir dir;
        write_file(dir / "f.c", src);
        RunResult r = run_in(dir, {"f.c", bad});
        EXPECT_EQ("", r.out);
        EXPECT_EQ(banner + "invalid parameter: " + bad + "\n" + usage, r.err);
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(std::vector<std::string>{"f.c"}, list_dir(dir.path()));
        EXPECT_EQ(src, read_file(dir / "f.c"));
    }
}

// The same ranges apply to every file of a run; a file whose lines in the ranges
// are formatted already counts as one that would not change.
TEST(CliRanges, EveryModeSeesOnlyTheRanges) {
    const std::string inside_done = "int f()\n{\n    a;\n    b;\nif (x)\n  c;\nd;\n}\n";
    TempDir dir;
    write_file(dir / "a.c", src);
    write_file(dir / "b.c", inside_done);
    write_file(dir / "c.c", "{\r\n  x;\r\n y;\r\n}\r\n");

    RunResult list = run_in(dir, {"*.c", "/r:3-4", "/l"});
    EXPECT_EQ("a.c\nc.c\n", list.out);
    EXPECT_EQ(2, list.status);

    RunResult diff = run_in(dir, {"*.c", "/r:3-4", "/d", "/tn"});
    EXPECT_EQ("--- a.c\n+++ a.c\n@@ -1,7 +1,7 @@\n int f()\n {\n-  a;\n-      b;\n+    a;\n"
              "+    b;\n if (x)\n   c;\n d;\n"
              "--- c.c\n+++ c.c\n@@ -1,4 +1,4 @@\n {\r\n   x;\r\n- y;\r\n+    y;\r\n }\r\n",
              diff.out);
    EXPECT_EQ(2, diff.status);

    RunResult upd = run_in(dir, {"*.c", "/r:3-4", "/u", "/bn"});
    EXPECT_EQ(0, upd.status);
    EXPECT_EQ("\n2 file(s) updated\n\n1 file(s) unchanged\n", upd.err.substr(banner.size()));
    EXPECT_EQ(inside_done, read_file(dir / "a.c"));
    EXPECT_EQ(inside_done, read_file(dir / "b.c"));
    EXPECT_EQ("{\r\n  x;\r\n    y;\r\n}\r\n", read_file(dir / "c.c"));
    EXPECT_EQ((std::vector<std::string>{"a.c", "b.c", "c.c"}), list_dir(dir.path()));
}

// The markers need no option, and the messages are those of the whole text.
TEST(CliRanges, MarkersInAFile) {
    TempDir dir;
    const std::string text = "{\n// kolv off\n   a(\n );\n// kolv on\nb;\n)\n";
    write_file(dir / "m.c", text);
    RunResult r = run_in(dir, {"m.c", "/bn"});
    EXPECT_EQ("m.c\n\tnon matching brackets/braces at line 7\n"
              "\tmissing brackets/braces at end of file\n",
              r.out);
    EXPECT_EQ(banner + "\n1 file(s) updated\n\n2 error(s) found\n", r.err);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("{\n    // kolv off\n   a(\n );\n    // kolv on\n    b;\n    )\n",
              read_file(dir / "m.c"));
}

}  // namespace
