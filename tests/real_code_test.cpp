// tests/real_code_test.cpp - the two properties of every result, checked on
// real code nobody here wrote: every header under /usr/include.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/engine_harness.h"
#include "tests/test_support.h"

namespace {

void collect(const std::string& dir, std::vector<std::string>* files) {
    for (const std::string& name : list_dir(dir)) {
        std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            collect(path, files);
        else if (S_ISREG(st.st_mode))
            files->push_back(path);
    }
}

TEST(RealCode, OnlyLeadingWhitespaceChangesAndResultIsStable) {
    std::vector<std::string> files;
    collect("/usr/include", &files);
    if (files.empty())
        GTEST_SKIP() << "no headers on this machine";
    int unstable = 0;
    std::string first_unstable;
    for (const std::string& path : files) {
        std::string text = read_file(path);
        FormatResult once = format_text(text);
        if (once.too_deep)
            continue;
        ASSERT_EQ(strip_leading_blanks(text), strip_leading_blanks(once.out)) << path;
        FormatResult twice = format_text(once.out);
        if (twice.out != once.out && unstable++ == 0)
            first_unstable = path;
    }
    EXPECT_EQ(0, unstable) << "first: " << first_unstable << " of " << files.size();
}

}  // namespace
