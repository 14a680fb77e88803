// tests/dos_path_test.cpp - DOS paths to host paths: drive prefix and both
// separators, case-blind components (exact first, then the first in byte order),
// names that do not exist kept as written, paths too long refused.
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/test_support.h"

static std::string backslashed(std::string s) {
    for (char& c : s)
        if (c == '/')
            c = '\\';
    return s;
}

// A host path in the DOS form with a drive: "c:" before it on POSIX, where the
// one tree has no drives; on Windows it begins with its own.
static std::string on_drive(const std::string& path) {
    return host_is_windows() ? path : "c:" + path;
}

// What a relative path with the drive drive keeps of it on the host: nothing on
// POSIX, the drive in upper case on Windows, where it is a real one.
static std::string drive_kept(const char* drive) { return host_is_windows() ? drive : ""; }

static std::string host_of(const std::string& dos, int* kind = nullptr) {
    char host[DOS_PATH_MAX];
    dos_path_entry e;
    EXPECT_EQ(dos_host_path(dos.c_str(), host, &e), DOS_OK);
    if (kind)
        *kind = e.kind;
    return host;
}

class DosPath : public ::testing::Test {
protected:
    void SetUp() override {
        make_dir(dir / "Src");
        make_dir(dir / "Src/Util");
        write_file(dir / "Src/Main.C", "");
        write_file(dir / "Src/main.h", "");
        write_file(dir / "Src/MAIN.H", "");
        write_file(dir / "Src/mAIN.h", "");
        write_file(dir / "Src/Util/X.c", "");
    }
    TempDir dir;
};

TEST_F(DosPath, ResolvesWithoutRegardToCase) {
    // On Windows the four spellings of main.h are one file, named as first made.
    const std::string d = dir.path();
    const std::string cd = on_drive(d);
    struct Case {
        std::string dos, host;
        int kind;
    } cases[] = {
        {on_drive(backslashed(d)) + "\\src\\main.c", d + "/Src/Main.C", DOS_KIND_FILE},
        {backslashed(d) + "\\SRC\\MAIN.C", d + "/Src/Main.C", DOS_KIND_FILE},
        {(host_is_windows() ? d : "C:" + d) + "/src/util/x.C", d + "/Src/Util/X.c", DOS_KIND_FILE},
        {cd + "\\src\\main.h", d + "/Src/main.h", DOS_KIND_FILE},      // exact wins
        {cd + "\\src\\Main.h", d + (host_is_windows() ? "/Src/main.h" : "/Src/MAIN.H"),
         DOS_KIND_FILE},                                              // first in byte order
        {cd + "\\src\\util", d + "/Src/Util", DOS_KIND_DIR},
        {cd + "\\src\\main.$00", d + "/Src/main.$00", DOS_KIND_NONE},  // as built
        {cd + "\\none\\A.c", d + "/none/A.c", DOS_KIND_NONE},
        {cd + "\\src\\main.c\\x", d + "/Src/Main.C/x", DOS_KIND_NONE},
        {cd + "\\src\\", d + "/Src/", DOS_KIND_DIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dos);
        int kind = -1;
        EXPECT_EQ(host_of(c.dos, &kind), c.host);
        EXPECT_EQ(kind, c.kind);
    }
}

TEST_F(DosPath, RelativeForms) {
    // The temporary directory of Windows lies on drive C:.
    std::string old = current_dir();
    ASSERT_TRUE(change_dir(dir.path()));
    EXPECT_EQ(host_of("c:src\\util\\x.c"), drive_kept("C:") + "Src/Util/X.c");
    EXPECT_EQ(host_of("SRC/MAIN.C"), "Src/Main.C");
    EXPECT_EQ(host_of("c:"), host_is_windows() ? "C:" : ".");
    EXPECT_EQ(host_of(""), ".");
    if (!host_is_windows()) {  // another drive than the current one is another tree there
        EXPECT_EQ(host_of("d:src"), "Src");
    }
    EXPECT_EQ(host_of("\\"), "/");
    ASSERT_TRUE(change_dir(old));
}

TEST_F(DosPath, SuccessiveDirectoriesResolveApart) {
    const std::string d = on_drive(dir.path());
    EXPECT_EQ(host_of(d + "\\src\\main.c"), dir.path() + "/Src/Main.C");
    EXPECT_EQ(host_of(d + "\\src\\util\\x.c"), dir.path() + "/Src/Util/X.c");
    EXPECT_EQ(host_of(d + "\\src\\util\\new.c"), dir.path() + "/Src/Util/new.c");
    EXPECT_EQ(host_of(d + "\\SRC\\MAIN.C"), dir.path() + "/Src/Main.C");
}

TEST_F(DosPath, LongPathsAreRefusedNeverCut) {
    char host[DOS_PATH_MAX];
    std::string fits(DOS_PATH_MAX - 1, 'a');
    std::string too_long(DOS_PATH_MAX, 'a');
    EXPECT_EQ(dos_host_path(fits.c_str(), host, nullptr), DOS_OK);
    EXPECT_EQ(std::string(host), fits);
    EXPECT_EQ(dos_host_path(too_long.c_str(), host, nullptr), DOS_ERR_TOO_LONG);
}

// Misses are answered from an index of the directory; it must follow both the
// layer's own changes and changes made behind its back.
TEST_F(DosPath, CaseBlindLookupFollowsChanges) {
    const std::string d = on_drive(dir.path()) + "\\src\\";
    int kind = -1;
    EXPECT_EQ(host_of(d + "new.c", &kind), dir.path() + "/Src/new.c");  // index built
    EXPECT_EQ(kind, DOS_KIND_NONE);
    write_file(dir / "Src/Other.C", "");  // behind the layer's back
    EXPECT_EQ(host_of(d + "other.c", &kind), dir.path() + "/Src/Other.C");
    EXPECT_EQ(kind, DOS_KIND_FILE);
    std::remove((dir / "Src/Other.C").c_str());
    EXPECT_EQ(host_of(d + "other.c", &kind), dir.path() + "/Src/other.c");
    EXPECT_EQ(kind, DOS_KIND_NONE);
    // wine keeps the old spelling of a name renamed to another case of itself:
    // there the new spelling comes by way of a name of its own.
    std::string from = dir / "Src/Main.C";
    if (host_is_windows()) {
        ASSERT_EQ(std::rename(from.c_str(), (dir / "Src/moved").c_str()), 0);
        from = dir / "Src/moved";
    }
    ASSERT_EQ(std::rename(from.c_str(), (dir / "Src/MAIN.c").c_str()), 0);
    EXPECT_EQ(host_of(d + "main.c", &kind), dir.path() + "/Src/MAIN.c");
    EXPECT_EQ(kind, DOS_KIND_FILE);
}
