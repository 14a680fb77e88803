// tests/dos_dir_test.cpp - the directory search (field matching, upper-case names,
// hidden and system entries left out, masks and attributes), the directories that
// it searches, and the path services (status, make directory).
#include "platform/dos_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/test_support.h"

TEST(DosDir, NameMatching) {
    struct Case {
        const char* pattern;
        const char* name;
        int match;
    } cases[] = {
        {"*.c", "MAIN.C", 1},        {"*.c", "main.cpp", 0},     {"*.c", "main", 0},
        {"a?.c", "A.C", 1},          {"a?.c", "AB.C", 1},        {"a?.c", "ABC.C", 0},
        {"*.*", "MAKEFILE", 1},      {"*.*", "A.B.C", 1},        {"*", "MAKEFILE", 1},
        {"*", "MAIN.C", 0},          {"ab*x.c", "ABCDEF.C", 1},  {"ab*x.c", "AX.C", 0},
        {"*.c?", "X.C", 1},          {"*.c?", "X.CPP", 0},       {"*.h*", "X.HPP", 1},
        {"main.c", "Main.C", 1},     {"main.", "MAIN", 1},       {"main.c", "MAIN.CC", 0},
        {"averylongname*.c", "AVERYLONGNAME_AND_MORE.C", 1},
        {"averylongnamex.c", "AVERYLONGNAMEY.C", 0},
        {"a.b.*", "A.B.TXT", 1},     {"", "A", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " vs " + c.name);
        EXPECT_EQ(dos_name_matches(c.pattern, c.name), c.match);
    }
}

struct Found {
    std::string name;
    int attrib;
    long long size;
    std::string real_name;
    bool operator==(const Found& o) const {
        return name == o.name && attrib == o.attrib && size == o.size && real_name == o.real_name;
    }
    bool operator<(const Found& o) const { return name < o.name; }
};

// Every entry of the directory dir_path that pattern matches, by name.
static std::vector<Found> find_all(const std::string& dir_path, const std::string& pattern,
                                   int mask, int* first_rc = nullptr) {
    std::vector<Found> got;
    dos_dir dir;
    int rc = dos_dir_open(dir_path.c_str(), &dir);
    dos_find_record rec;
    rec.search = nullptr;
    if (rc == DOS_OK)
        rc = dos_find_first_in(&dir, pattern.c_str(), mask, &rec);
    if (first_rc)
        *first_rc = rc;
    for (; rc == 0; rc = dos_find_next(&rec))
        got.push_back({rec.name, rec.attrib, rec.size, rec.real_name});
    EXPECT_EQ(rec.search, nullptr);
    dos_dir_close(&dir);
    std::sort(got.begin(), got.end());
    return got;
}

static std::vector<std::string> names(const std::vector<Found>& found) {
    std::vector<std::string> out;
    for (const Found& f : found)
        out.push_back(f.name);
    return out;
}

TEST(DosDir, FindLeavesOutHiddenAndSystemEntries) {
    TempDir dir;
    write_file(dir / "Main.c", "12345");
    write_file(dir / "util.C", "");
    write_file(dir / "ro.c", "");
    set_mode(dir / "ro.c", 0444);
    write_file(dir / hidden_name("hidden.c"), "");
    hide(dir / hidden_name("hidden.c"), false);
    if (!host_is_windows()) {  // no symbolic links or FIFOs there; system files instead
        ASSERT_TRUE(make_link(dir / "Main.c", dir / "link.c", true));
        ASSERT_TRUE(make_fifo(dir / "fifo.c"));
    } else {
        write_file(dir / "system.c", "");
        hide(dir / "system.c", true);
    }
    make_dir(dir / "sub.c");
    make_dir(dir / hidden_name("git"));
    hide(dir / hidden_name("git"), false);

    std::vector<Found> files = find_all(dir.path(), "*.c", DOS_ATTR_READONLY);
    EXPECT_EQ(names(files), (std::vector<std::string>{"MAIN.C", "RO.C", "UTIL.C"}));
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].size, 5);
    EXPECT_EQ(files[0].attrib, 0);
    EXPECT_EQ(files[1].attrib, DOS_ATTR_READONLY);

    std::vector<Found> all = find_all(dir.path() + "/", "*.*", DOS_ATTR_DIRECTORY);
    EXPECT_EQ(names(all), (std::vector<std::string>{"MAIN.C", "RO.C", "SUB.C", "UTIL.C"}));
    EXPECT_EQ(all[2].attrib, DOS_ATTR_DIRECTORY);
}

TEST(DosDir, FindFailures) {
    TempDir dir;
    write_file(dir / "a.c", "");
    int rc = 0;
    EXPECT_TRUE(find_all(dir.path(), "*.h", DOS_ATTR_READONLY, &rc).empty());
    EXPECT_EQ(rc, DOS_ERR_NO_MORE);
    EXPECT_TRUE(find_all(dir / "none", "*.c", DOS_ATTR_READONLY, &rc).empty());
    EXPECT_EQ(rc, DOS_ERR_NOT_FOUND);
    EXPECT_TRUE(find_all(dir.path(), "", DOS_ATTR_READONLY, &rc).empty());
    EXPECT_NE(rc, 0);
    EXPECT_TRUE(find_all(dir.path(), std::string(DOS_NAME_MAX + 1, '?'), DOS_ATTR_READONLY,
                         &rc).empty());
    EXPECT_EQ(rc, DOS_ERR_TOO_LONG);
    dos_dir d;
    ASSERT_EQ(dos_dir_open(dir.path().c_str(), &d), DOS_OK);
    dos_find_record rec;
    ASSERT_EQ(dos_find_first_in(&d, "*.c", DOS_ATTR_READONLY, &rec), 0);
    dos_find_close(&rec);  // an open search ended early
    dos_find_close(&rec);
    EXPECT_EQ(rec.search, nullptr);
    // The directory serves a new search from its first entry.
    ASSERT_EQ(dos_find_first_in(&d, "*.c", DOS_ATTR_READONLY, &rec), 0);
    EXPECT_STREQ(rec.name, "A.C");
    dos_find_close(&rec);
    dos_dir_close(&d);
}

TEST(DosDir, FindInCaseBlindDirectory) {
    TempDir dir;
    make_dir(dir / "Src");
    write_file(dir / "Src/X.c", "");
    EXPECT_EQ(names(find_all(dir / "src", "*.c", DOS_ATTR_READONLY)),
              (std::vector<std::string>{"X.C"}));
}

// Entries that differ in case only have one DOS name, found once: the entry
// spelt in lower case where there is one, else the first in byte order.
TEST(DosDir, FindShowsOneEntryPerName) {
    if (host_is_windows()) {
        GTEST_SKIP() << "names that differ in case only are one name on Windows";
    }
    TempDir dir;
    write_file(dir / "a.c", "lower");
    write_file(dir / "A.C", "upper!");
    write_file(dir / "B.C", "first");
    write_file(dir / "b.C", "second");
    make_dir(dir / "Sub");
    make_dir(dir / "sub");
    std::vector<Found> found = find_all(dir.path(), "*.*", DOS_ATTR_DIRECTORY);
    ASSERT_EQ(names(found), (std::vector<std::string>{"A.C", "B.C", "SUB"}));
    EXPECT_EQ(found[0].size, 5);  // a.c
    EXPECT_EQ(found[1].size, 5);  // B.C
}

TEST(DosDir, StatusNeverFollowsTheLastLink) {
    TempDir dir;
    // Windows makes neither a symbolic link here nor a FIFO.
    bool posix = !host_is_windows();
    write_file(dir / "f.c", "");
    set_mode(dir / "f.c", 0444);
    make_dir(dir / "d");
    if (posix) {
        ASSERT_TRUE(make_link(dir / "d", dir / "link", true));
        ASSERT_TRUE(make_fifo(dir / "fifo"));
    }
    struct Case {
        const char* name;
        int rc, is_dir, read_only, is_regular;
    } cases[] = {
        {"F.C", 0, 0, 1, 1}, {"d", 0, 1, 0, 0}, {"link", 0, 0, 0, 0},
        {"fifo", 0, 0, 0, 0}, {"none", DOS_ERR_NOT_FOUND, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!posix && (c.name == std::string("link") || c.name == std::string("fifo")))
            continue;
        dos_file_status st;
        EXPECT_EQ(dos_status((dir / c.name).c_str(), &st), c.rc);
        EXPECT_EQ(st.is_dir, c.is_dir);
        EXPECT_EQ(st.read_only, c.read_only);
        EXPECT_EQ(st.is_regular, c.is_regular);
    }
}

TEST(DosDir, MakeDirectory) {
    TempDir dir;
    write_file(dir / "file", "");
    EXPECT_EQ(dos_mkdir((dir / "a").c_str()), DOS_OK);
    EXPECT_EQ(dos_mkdir((dir / "A").c_str()), DOS_ERR_EXISTS);
    EXPECT_EQ(dos_mkdir((dir / "FILE").c_str()), DOS_ERR_EXISTS);
    EXPECT_EQ(dos_mkdir((dir / "x\\y").c_str()), DOS_ERR_NOT_FOUND);
    EXPECT_EQ(dos_mkdir((dir / "a\\b").c_str()), DOS_OK);
    dos_file_status st;
    EXPECT_EQ(dos_status((dir / "A\\B").c_str(), &st), DOS_OK);
    EXPECT_EQ(st.is_dir, 1);
}

static void PrintTo(const Found& f, std::ostream* os) {
    *os << "{" << f.real_name << ", attrib " << f.attrib << ", size " << f.size << "}";
}

// A name without wildcards is looked up rather than searched for; it finds just
// what a search of every name finds of it: one entry per name (the one spelt in
// lower case, else the first in byte order), no hidden, system or temporary
// entry, a directory only with its mask, read-only marked.
TEST(DosDir, NameWithoutWildcardsFindsWhatTheSearchFinds) {
    TempDir dir;
    write_file(dir / "a.c", "lower");
    write_file(dir / "A.C", "upper!");
    write_file(dir / "b.C", "second");
    write_file(dir / "B.c", "first");
    write_file(dir / "Mixed.Cc", "");
    // On Windows the names that differ in case only are one file, and there are
    // no symbolic links or FIFOs here: system files take their place.
    write_file(dir / "ro.c", "");
    set_mode(dir / "ro.c", 0444);
    const std::string hidden = hidden_name("h.c");
    write_file(dir / hidden, "");
    hide(dir / hidden, false);
    write_file(dir / "t.$00", "");
    if (!host_is_windows()) {
        ASSERT_TRUE(make_link(dir / "a.c", dir / "link.c", true));
        ASSERT_TRUE(make_fifo(dir / "fifo.c"));
    } else {
        write_file(dir / "link.c", "");
        hide(dir / "link.c", true);
    }
    make_dir(dir / "Sub.d");
    if (!host_is_windows()) {
        ASSERT_TRUE(make_link(dir / "a.c", dir / "l.c", true));
    }
    write_file(dir / "L.C", "shadowed by the link");
    const char* patterns[] = {"a.c", "A.C", "b.c", "mixed.cc", "MIXED.CC", "missing.c", "ro.c",
                              hidden.c_str(), "t.$00", "link.c", "fifo.c", "sub.d", "l.c"};
    for (int mask : {DOS_ATTR_READONLY, DOS_ATTR_DIRECTORY}) {
        std::vector<Found> every = find_all(dir.path(), "*.*", mask);
        for (const char* pattern : patterns) {
            SCOPED_TRACE(std::string(pattern) + " mask " + std::to_string(mask));
            std::vector<Found> want;
            for (const Found& f : every) {
                std::string upper = pattern;
                for (char& c : upper)
                    c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
                if (f.name == upper)
                    want.push_back(f);
            }
            EXPECT_EQ(find_all(dir.path(), pattern, mask), want);
        }
    }
}
