// tests/diff_test.cpp - the unified diff: exact hunks for the cases where its
// layout matters, and patch -p0 turning the old text into the new one for many
// pairs of texts, line ends, last lines and names.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "driver/diff.h"
#include "tests/test_support.h"

// Passes lengths along with the data, so texts holding NUL bytes are compared in full. Callers
// that need the return value, 0 for equal texts and 1 for different ones, hand in a pointer.
static std::string diff_of(const std::string& path, const std::string& a, const std::string& b,
                           int* result = nullptr) {
    std::string out;
    int rc = append_unified_diff(path.c_str(), a.data(), a.size(), b.data(), b.size(), &out);
    if (result != nullptr) {
        *result = rc;
    }
    return out;
}

// n numbered lines "L1\n" to "Ln\n", line k indented when k is in changed.
static std::string numbered(int n, std::initializer_list<int> changed = {}) {
    std::string s;
    for (int k = 1; k <= n; k++) {
        bool indent = false;
        for (int c : changed) {
            // The list may be in any order, since each line number is looked up in the whole of
            // it.
            indent = indent || c == k;
        }
        s += (indent ? "    L" : "L") + std::to_string(k) + "\n";
    }
    return s;
}

TEST(Diff, EqualTextsGiveNothing) {
    // The last text needs its explicit length of 4, as the constructor without one would stop at
    // the NUL.
    const std::string texts[] = {"", "a\n", "a\r\nb", std::string("x\0y\n", 4)};
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        // Starts at a value that neither outcome returns, so a result that is never stored cannot
        // pass for 0.
        int rc = -1;
        EXPECT_EQ(diff_of("f.c", t, t, &rc), "");
        EXPECT_EQ(rc, 0);
    }
}

TEST(Diff, HunksHaveThreeLinesOfContextAndMergeAcrossSix) {
    struct Case {
        const char* name;
        std::string old_text;
        std::string new_text;
        std::string hunks;  // what follows the two file lines
    };
    const Case cases[] = {
        {"one line, no context", "a\n", "  a\n", "@@ -1,1 +1,1 @@\n-a\n+  a\n"},
        {"middle line", numbered(9), numbered(9, {5}),
         "@@ -2,7 +2,7 @@\n L2\n L3\n L4\n-L5\n+    L5\n L6\n L7\n L8\n"},
        {"six equal lines between: one hunk", numbered(12, {3, 10}), numbered(12),
         "@@ -1,12 +1,12 @@\n L1\n L2\n-    L3\n+L3\n L4\n L5\n L6\n L7\n L8\n L9\n"
         "-    L10\n+L10\n L11\n L12\n"},
        {"seven equal lines between: two hunks", numbered(13, {3, 11}), numbered(13),
         "@@ -1,6 +1,6 @@\n L1\n L2\n-    L3\n+L3\n L4\n L5\n L6\n"
         "@@ -8,6 +8,6 @@\n L8\n L9\n L10\n-    L11\n+L11\n L12\n L13\n"},
        {"removed lines before added ones", numbered(3), numbered(3, {1, 2}),
         "@@ -1,3 +1,3 @@\n-L1\n-L2\n+    L1\n+    L2\n L3\n"},
        {"no newline at the end of both", "a\nb", " a\nb",
         "@@ -1,2 +1,2 @@\n-a\n+ a\n b\n\\ No newline at end of file\n"},
        {"no newline at the end of the old text", "a\nb", "a\nb\n",
         "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
        {"CR LF kept", "a\r\nb\r\n", "a\r\n\tb\r\n", "@@ -1,2 +1,2 @@\n a\r\n-b\r\n+\tb\r\n"},
        {"from an empty text", "", "a\n", "@@ -0,0 +1,1 @@\n+a\n"},
        {"to an empty text", "a\nb\n", "", "@@ -1,2 +0,0 @@\n-a\n-b\n"},
        {"lines added at the end", numbered(5), numbered(5) + "x\n",
         "@@ -3,3 +3,4 @@\n L3\n L4\n L5\n+x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int rc = -1;
        EXPECT_EQ(diff_of("f.c", c.old_text, c.new_text, &rc), "--- f.c\n+++ f.c\n" + c.hunks);
        EXPECT_EQ(rc, 1);
    }
}

TEST(Diff, NamesThatPatchWouldMisreadAreQuoted) {
    struct Case {
        std::string path;
        std::string header;
    };
    // A blank, a quote, a backslash or a control character puts the name in quotes, with escapes
    // such as \t or the octal \001. The bytes from 128 up in the sixth name stay as they are,
    // without quotes.
    const Case cases[] = {
        {"src/Main.C", "src/Main.C"},
        {"/abs/x.c", "/abs/x.c"},
        {"my file.c", "\"my file.c\""},
        {"a\"b\\c.c", "\"a\\\"b\\\\c.c\""},
        {"t\tn\nx\x01.c", "\"t\\tn\\nx\\001.c\""},
        {"caf\xc3\xa9.c", "caf\xc3\xa9.c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(diff_of(c.path, "a\n", "b\n"),
                  "--- " + c.header + "\n+++ " + c.header + "\n@@ -1,1 +1,1 @@\n-a\n+b\n");
    }
}

// patch -p0, run in a fresh directory, must turn the old text into the new one.
static void expect_patch_applies(const std::string& path, const std::string& old_text,
                                 const std::string& new_text) {
    TempDir dir;
    size_t slash = path.rfind('/');
    // Only a name with a directory part, such as "sub/Main.C", needs a directory made before the
    // file can be written.
    if (slash != std::string::npos) {
        make_dir(dir / path.substr(0, slash));
    }
    write_file(dir / path, old_text);
    RunOptions opts;
    // The names in the diff are relative, and -p0 strips nothing from them, so patch has to run
    // inside the directory that holds the file.
    opts.cwd = dir.path();
    opts.input = diff_of(path, old_text, new_text);
    RunResult r = run_program("/usr/bin/patch", {"-p0", "--quiet", "--no-backup-if-mismatch"},
                              opts);
    // The exit status alone is not enough, so the file is read back and compared byte for byte. On
    // failure the diff is printed along with it.
    EXPECT_EQ(r.status, 0) << r.out << r.err << opts.input;
    EXPECT_EQ(read_file(dir / path), new_text) << opts.input;
}

TEST(Diff, PatchTurnsTheOldTextIntoTheNewOne) {
    if (host_is_windows()) {
        GTEST_SKIP() << "no patch program on Windows";
    }
    struct Case {
        std::string path;
        std::string old_text;
        std::string new_text;
    };
    // The literal is split after \x1a because the "e" of "end" would otherwise be read as one more
    // hex digit. The texts with a NUL carry their lengths for the same reason as above.
    const Case cases[] = {
        {"f.c", numbered(40, {1, 2, 9, 17, 25, 26, 40}), numbered(40, {5, 16, 33})},
        {"sub/Main.C", "{\r\nx;\r\n}\r\n", "{\r\n    x;\r\n}\r\n"},
        {"my file.c", "a\nb", "a\n  b"},
        {"t\tab.c", "a\n", "\ta\n"},
        {"tail.c", "{\nx;\n}\n\x1a" "end\r\n", "{\n    x;\n}\n\x1a" "end\r\n"},
        {"nul.c", std::string("a\0\n", 3), std::string("  a\0\n", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        expect_patch_applies(c.path, c.old_text, c.new_text);
    }
}

// Texts of random lines with random indentation, line ends and last lines; the
// new text may also have a different number of lines.
TEST(Diff, PatchAppliesToRandomPairs) {
    if (host_is_windows()) {
        GTEST_SKIP() << "no patch program on Windows";
    }
    // A fixed seed makes a failing pair come back when the same build is run again.
    std::mt19937 rng(12345);
    auto text = [&rng](int lines) {
        static const char* const pieces[] = {"x;", "{", "}", "if (a)", "", "/* c */"};
        std::string s;
        for (int i = 0; i < lines; i++) {
            // About one line in three gets an indentation of 0 to 8 characters, all blanks or all
            // tabs.
            s += std::string(rng() % 3 == 0 ? rng() % 9 : 0, rng() % 2 ? ' ' : '\t');
            s += pieces[rng() % 6];
            s += rng() % 5 == 0 ? "\r\n" : "\n";
        }
        if (!s.empty() && rng() % 4 == 0) {
            // Takes away the final newline only, so a text that ended in CR LF now ends in a lone
            // CR.
            s.pop_back();
        }
        return s;
    };
    for (int i = 0; i < 40; i++) {
        SCOPED_TRACE(i);
        int lines = static_cast<int>(rng() % 30);
        std::string old_text = text(lines);
        // One new text in four is unrelated to the old one; the others start as a copy and differ
        // only by the blanks put in below.
        std::string new_text = rng() % 4 == 0 ? text(static_cast<int>(rng() % 30)) : old_text;
        for (size_t p = 0; p < new_text.size(); p++) {
            // A blank can go in only at the start of a line. After the insertion the next
            // character has that blank before it and not a newline, so a line gains at most one.
            if (rng() % 7 == 0 && (p == 0 || new_text[p - 1] == '\n')) {
                new_text.insert(p, " ");
            }
        }
        expect_patch_applies("r.c", old_text, new_text);
    }
}
