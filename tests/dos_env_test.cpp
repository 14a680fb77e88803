// tests/dos_env_test.cpp - current drive and directory in DOS form, the program's
// own path, PATH and its separator.
#include "platform/dos_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/dos_path.h"
#include "platform/dos_status.h"
#include "tests/test_support.h"

// A host path in DOS form: on POSIX after the drive C:, on Windows after its own.
static std::string dos_form(const std::string& host) {
    std::string out = host_is_windows() ? "" : "C:";
    for (char c : host)
        out += c == '/' ? '\\' : (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
    return out;
}

// Runs with the working directory changed, and puts it back.
struct InDir {
    std::string old;
    explicit InDir(const std::string& dir) {
        old = current_dir();
        EXPECT_TRUE(change_dir(dir));
    }
    ~InDir() {
        EXPECT_TRUE(change_dir(old));
    }
};

TEST(DosEnv, CurrentDirectoryInDosForm) {
    TempDir dir;
    char buf[DOS_PATH_MAX];
    // On Windows the drive is the real one: that of the temporary directory, C:.
    {
        InDir in(dir.path());
        EXPECT_EQ(dos_current_drive(), 'C');
        ASSERT_EQ(dos_current_dir(buf, sizeof buf), DOS_OK);
        EXPECT_EQ(std::string(buf), dos_form(current_dir()));
        EXPECT_EQ(dos_current_dir(buf, 4), DOS_ERR_TOO_LONG);
    }
    {
        InDir in(host_is_windows() ? dir.path().substr(0, 3) : "/");
        ASSERT_EQ(dos_current_dir(buf, 4), DOS_OK);
        EXPECT_EQ(std::string(buf), "C:\\");
    }
}

TEST(DosEnv, OwnPathIsTheRunningProgram) {
    char buf[DOS_PATH_MAX];
    ASSERT_EQ(dos_own_path("ignored", buf, sizeof buf), DOS_OK);
    EXPECT_EQ(std::string(buf), dos_form(own_program_path()));
    EXPECT_EQ(dos_own_path("ignored", buf, 3), DOS_ERR_TOO_LONG);
}

TEST(DosEnv, PathVariable) {
    if (host_is_windows()) {
        // PATH is read once, at its first use, and its programs end in .exe.
        const char* now = getenv("PATH");
        EXPECT_STREQ(dos_path_variable(), now ? now : "");
        EXPECT_EQ(dos_path_list_separator(), ';');
        EXPECT_EQ(dos_programs_lack_extension(), 0);
        return;
    }
    const char* old = getenv("PATH");
    std::string saved = old ? old : "";
    set_env("PATH", "/usr/local/bin:/bin");
    EXPECT_STREQ(dos_path_variable(), "/usr/local/bin:/bin");
    unset_env("PATH");
    EXPECT_STREQ(dos_path_variable(), "");
    if (old)
        set_env("PATH", saved);
    EXPECT_EQ(dos_path_list_separator(), ':');
    EXPECT_EQ(dos_programs_lack_extension(), 1);
}
