// tests/search_test.cpp - the file search: name order, the walk over the
// subdirectories, and the entries it must never process.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/messages.h"
#include "driver/options.h"
#include "driver/search.h"
#include "platform/dos_path.h"
#include "tests/test_support.h"
#include "tests/update_support.h"

TEST(Search, CompareNamesIsUnsignedByteOrder) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"AB.C", "A_B.C", -1},   // 'B' 0x42 before '_' 0x5F
        {"A.C", "A1.C", -1},     // '.' before '1'
        {"Z.C", "_A.C", -1},
        {"A", "AB", -1},         // a name that begins the other sorts first
        {"AB", "A", 1},
        {"X.C", "X.C", 0},
        {"", "", 0},
        {"\xe4.C", "Z.C", 1},    // bytes compare unsigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(compare_names(c.a, c.b), c.expected);
    }
}

// A tree of already formatted files in a fresh directory that becomes the
// working directory; every walk below updates them to the same text.
class SearchWalk : public ::testing::Test {
protected:
    void SetUp() override {
        reset_options();
        options.opt_backup = 0;
        error_count = 0;
        old_cwd_ = current_dir();
        ASSERT_TRUE(change_dir(dir_.path()));
        for (const char* name : {"AB.C", "A_B.C", "A1.C", "a.c", "Z.C", "_A.C", "x.h"}) {
            write_file(dir_ / name, "x;\n");
        }
        write_file(dir_ / hidden_c_, "x;\n");
        hide(dir_ / hidden_c_, false);
        if (!host_is_windows()) {  // no symbolic links or FIFOs there
            ASSERT_TRUE(make_link("a.c", dir_ / "link.c", true));
            ASSERT_TRUE(make_fifo(dir_ / "fifo.c"));
        }
        for (const std::string& sub : {std::string("dir.c"), std::string("dir.c/deep"),
                                       std::string("dir.c/deep/deeper"), hdir_}) {
            make_dir(dir_ / sub);
        }
        hide(dir_ / hdir_, false);
        write_file(dir_ / "dir.c/s.c", "x;\n");
        write_file(dir_ / "dir.c/deep/d.c", "x;\n");
        write_file(dir_ / "dir.c/deep/deeper/e.c", "x;\n");
        write_file(dir_ / (hdir_ + "/h.c"), "x;\n");
    }
    void TearDown() override {
        ASSERT_TRUE(change_dir(old_cwd_));
    }
    std::string walk(const char* spec) {
        testing::internal::CaptureStdout();
        search_sources(run_.get(), spec);
        return testing::internal::GetCapturedStdout();
    }

    TempDir dir_;
    RunRecord run_;
    std::string old_cwd_;
    const std::string hidden_c_ = hidden_name("hidden.c");
    const std::string hdir_ = hidden_name("hdir");
};

TEST_F(SearchWalk, VisitsMatchingFilesInOrder) {
    const char* top = "a.c\na1.c\nab.c\na_b.c\nz.c\n_a.c\n";
    struct Case {
        const char* spec;
        int levels;
        std::string expected;
    };
    const Case cases[] = {
        {"*.c", 0, top},
        {"*.c", 1, std::string(top) + "dir.c\\s.c\n"},
        {"*.c", 2, std::string(top) + "dir.c\\s.c\ndir.c\\deep\\d.c\n"},
        {"*.c", 9, std::string(top) + "dir.c\\s.c\ndir.c\\deep\\d.c\ndir.c\\deep\\deeper\\e.c\n"},
        // On Windows a: is a drive of its own.
        {host_is_windows() ? "" : "a:*.c", 1, "a:a.c\na:a1.c\na:ab.c\na:a_b.c\na:z.c\na:_a.c\na:dir.c\\s.c\n"},
        {"?.c", 0, "a.c\nz.c\n"},
        {"*.h", 3, "x.h\n"},
        {"dir.c", 0, ""},          // a directory is never a source
        {"dir.c\\", 0, ""},        // empty name pattern
        {"dir.c\\*.*", 0, "dir.c\\s.c\n"},
        {"DIR.C/Deep/D.C", 0, "dir.c/deep/d.c\n"},
        {"nothing\\*.c", 2, ""},
        {hidden_c_.c_str(), 0, ""},
    };
    for (const Case& c : cases) {
        if (c.spec[0] == '\0') {
            continue;
        }
        SCOPED_TRACE(std::string(c.spec) + " /s:" + std::to_string(c.levels));
        options.opt_subdir_levels = c.levels;
        std::string out = walk(c.spec);
        EXPECT_EQ(out, c.expected);
        int lines = 0;
        for (char ch : c.expected) {
            lines += ch == '\n';
        }
        EXPECT_EQ(run_->files_processed, lines);
        EXPECT_EQ(run_->files_updated, lines);
    }
}

TEST_F(SearchWalk, LinksFifosAndHiddenEntriesStayAsTheyAre) {
    options.opt_subdir_levels = 9;
    walk("*.*");
    std::vector<std::string> names = {hdir_, hidden_c_, "A1.C", "AB.C", "A_B.C", "Z.C",
                                      "_A.C", "a.c", "dir.c", "x.h"};
    if (!host_is_windows()) {
        EXPECT_EQ(entry_kind(dir_ / "link.c"), 'l');
        EXPECT_EQ(entry_kind(dir_ / "fifo.c"), 'p');
        names.insert(names.end(), {"fifo.c", "link.c"});
    }
    std::sort(names.begin(), names.end());
    // Updated names keep their case; nothing but the sources is left behind.
    EXPECT_EQ(list_dir(dir_.path()), names);
    EXPECT_EQ(read_file(dir_ / hidden_c_), "x;\n");
    EXPECT_EQ(list_dir(dir_ / hdir_), std::vector<std::string>{"h.c"});
}
