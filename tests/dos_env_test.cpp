// tests/dos_env_test.cpp - current drive and directory in DOS form, the program's
// own path, PATH and its separator.
#include "platform/dos_env.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/dos_path.h"
#include "platform/dos_status.h"
#include "tests/test_support.h"

static std::string dos_form(const std::string& host) {
    std::string out = "C:";
    for (char c : host)
        out += c == '/' ? '\\' : (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
    return out;
}

// Runs with the working directory changed, and puts it back.
struct InDir {
    std::string old;
    explicit InDir(const std::string& dir) {
        char buf[4096];
        old = getcwd(buf, sizeof buf) ? buf : "/";
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~InDir() {
        EXPECT_EQ(chdir(old.c_str()), 0);
    }
};

TEST(DosEnv, CurrentDirectoryInDosForm) {
    TempDir dir;
    char buf[DOS_PATH_MAX];
    EXPECT_EQ(dos_current_drive(), 'C');
    {
        InDir in(dir.path());
        char real[4096];
        ASSERT_NE(getcwd(real, sizeof real), nullptr);
        ASSERT_EQ(dos_current_dir(buf, sizeof buf), DOS_OK);
        EXPECT_EQ(std::string(buf), dos_form(real));
        EXPECT_EQ(dos_current_dir(buf, 4), DOS_ERR_TOO_LONG);
    }
    {
        InDir in("/");
        ASSERT_EQ(dos_current_dir(buf, 4), DOS_OK);
        EXPECT_EQ(std::string(buf), "C:\\");
    }
}

TEST(DosEnv, OwnPathIsTheRunningProgram) {
    char buf[DOS_PATH_MAX];
    ASSERT_EQ(dos_own_path("ignored", buf, sizeof buf), DOS_OK);
    char real[4096];
    ssize_t n = readlink("/proc/self/exe", real, sizeof real - 1);
    ASSERT_GT(n, 0);
    real[n] = '\0';
    EXPECT_EQ(std::string(buf), dos_form(real));
    EXPECT_EQ(dos_own_path("ignored", buf, 3), DOS_ERR_TOO_LONG);
}

TEST(DosEnv, PathVariable) {
    const char* old = getenv("PATH");
    std::string saved = old ? old : "";
    setenv("PATH", "/usr/local/bin:/bin", 1);
    EXPECT_STREQ(dos_path_variable(), "/usr/local/bin:/bin");
    unsetenv("PATH");
    EXPECT_STREQ(dos_path_variable(), "");
    if (old)
        setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(dos_path_list_separator(), ':');
    EXPECT_EQ(dos_programs_lack_extension(), 1);
}
