// tests/search_test.cpp - the file search: name order, the walk over the
// subdirectories, and the entries it must never process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "driver/messages.h"
#include "driver/options.h"
#include "driver/search.h"
#include "platform/dos_path.h"
#include "tests/test_support.h"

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
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        for (const char* name : {"AB.C", "A_B.C", "A1.C", "a.c", "Z.C", "_A.C", "x.h",
                                 ".hidden.c"}) {
            write_file(dir_ / name, "x;\n");
        }
        ASSERT_EQ(symlink("a.c", (dir_ / "link.c").c_str()), 0);
        ASSERT_EQ(mkfifo((dir_ / "fifo.c").c_str(), 0644), 0);
        for (const char* sub : {"dir.c", "dir.c/deep", "dir.c/deep/deeper", ".hdir"}) {
            ASSERT_EQ(mkdir((dir_ / sub).c_str(), 0755), 0);
        }
        write_file(dir_ / "dir.c/s.c", "x;\n");
        write_file(dir_ / "dir.c/deep/d.c", "x;\n");
        write_file(dir_ / "dir.c/deep/deeper/e.c", "x;\n");
        write_file(dir_ / ".hdir/h.c", "x;\n");
    }
    void TearDown() override {
        ASSERT_EQ(chdir(old_cwd_), 0);
    }
    std::string walk(const char* spec) {
        testing::internal::CaptureStdout();
        search_sources(spec);
        return testing::internal::GetCapturedStdout();
    }

    TempDir dir_;
    char old_cwd_[4096];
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
        {"a:*.c", 1, "a:a.c\na:a1.c\na:ab.c\na:a_b.c\na:z.c\na:_a.c\na:dir.c\\s.c\n"},
        {"?.c", 0, "a.c\nz.c\n"},
        {"*.h", 3, "x.h\n"},
        {"dir.c", 0, ""},          // a directory is never a source
        {"dir.c\\", 0, ""},        // empty name pattern
        {"dir.c\\*.*", 0, "dir.c\\s.c\n"},
        {"DIR.C/Deep/D.C", 0, "dir.c/deep/d.c\n"},
        {"nothing\\*.c", 2, ""},
        {".hidden.c", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.spec) + " /s:" + std::to_string(c.levels));
        options.opt_subdir_levels = c.levels;
        std::string out = walk(c.spec);
        EXPECT_EQ(out, c.expected);
        int lines = 0;
        for (char ch : c.expected) {
            lines += ch == '\n';
        }
        EXPECT_EQ(files_processed, lines);
        EXPECT_EQ(files_updated, lines);
    }
}

TEST_F(SearchWalk, LinksFifosAndHiddenEntriesStayAsTheyAre) {
    options.opt_subdir_levels = 9;
    walk("*.*");
    struct stat st;
    ASSERT_EQ(lstat((dir_ / "link.c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat((dir_ / "fifo.c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Updated names keep their case; nothing but the sources is left behind.
    EXPECT_EQ(list_dir(dir_.path()),
              (std::vector<std::string>{".hdir", ".hidden.c", "A1.C", "AB.C", "A_B.C", "Z.C",
                                        "_A.C", "a.c", "dir.c", "fifo.c", "link.c", "x.h"}));
    EXPECT_EQ(list_dir(dir_ / ".hdir"), std::vector<std::string>{"h.c"});
}
