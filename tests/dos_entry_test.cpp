// tests/dos_entry_test.cpp - the file services on entries of an open directory:
// the exclusive create, renames that replace only when asked and take the name as
// spelt, and the case-blind lookup kept right by the layer's own changes.
#include "platform/dos_entry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_fault.h"
#include "tests/test_support.h"

class DosEntry : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(dos_dir_open(tmp.path().c_str(), &dir), DOS_OK); }
    void TearDown() override { dos_dir_close(&dir); }
    TempDir tmp;
    dos_dir dir;
};

TEST_F(DosEntry, CreateNewIsExclusiveAndPrivate) {
    // Windows makes no symbolic link here, and its files have no mode to keep private.
    bool posix = !host_is_windows();
    write_file(tmp / "taken.$00", "keep");
    if (posix) {
        ASSERT_TRUE(make_link(tmp / "target", tmp / "link.$00", true));
    }
    dos_stream s;
    for (const char* name : {"taken.$00", "TAKEN.$00", "link.$00"}) {
        SCOPED_TRACE(name);
        if (!posix && name[0] == 'l') {
            continue;
        }
        EXPECT_EQ(dos_create_new_at(&dir, name, DOS_TEXT, &s), DOS_ERR_EXISTS);
    }
    EXPECT_FALSE(file_exists(tmp / "target"));
    EXPECT_EQ(read_file(tmp / "taken.$00"), "keep");
    ASSERT_EQ(dos_create_new_at(&dir, "prog.$00", DOS_TEXT, &s), DOS_OK);
    dos_putc(&s, 'x');
    EXPECT_EQ(dos_close(&s), DOS_OK);
    if (posix) {
        EXPECT_EQ(file_mode(tmp / "prog.$00"), 0600);
    }
    EXPECT_EQ(read_file(tmp / "prog.$00"), "x");
}

// A rename without replace never takes the place of an entry, but an entry that
// differs from the target in case only is not in its way (on POSIX, where such
// names are two).
TEST_F(DosEntry, RenameReplacesOnlyWhenAsked) {
    bool posix = !host_is_windows();
    write_file(tmp / "prog.c", "old");
    write_file(tmp / "prog.$00", "new");
    write_file(tmp / "XT_MARK.h", "other");
    write_file(tmp / "tmp", "mine");
    EXPECT_EQ(dos_rename_at(&dir, "prog.$00", "prog.c", false), DOS_ERR_EXISTS);
    EXPECT_EQ(read_file(tmp / "prog.c"), "old");
    EXPECT_EQ(dos_rename_at(&dir, "none", "x", false), DOS_ERR_NOT_FOUND);
    if (posix) {
        EXPECT_EQ(dos_rename_at(&dir, "tmp", "xt_mark.h", false), DOS_OK);
        EXPECT_EQ(read_file(tmp / "xt_mark.h"), "mine");
    } else {  // there the one name of another file
        EXPECT_EQ(dos_rename_at(&dir, "tmp", "xt_mark.h", false), DOS_ERR_EXISTS);
    }
    EXPECT_EQ(read_file(tmp / "XT_MARK.h"), "other");
    EXPECT_EQ(dos_rename_at(&dir, "prog.$00", "prog.c", true), DOS_OK);
    EXPECT_EQ(read_file(tmp / "prog.c"), "new");
    EXPECT_EQ(list_dir(tmp.path()),
              posix ? (std::vector<std::string>{"XT_MARK.h", "prog.c", "xt_mark.h"})
                    : (std::vector<std::string>{"XT_MARK.h", "prog.c", "tmp"}));
}

// A handle that another thread holds on an entry for a moment (as the search
// does when it looks a name up, or a scanner would) does not make the rename
// onto it, its replace or its deletion fail: on Windows the host refuses those
// while the entry is open.
TEST_F(DosEntry, EntryHeldForAMomentIsStillReplaced) {
    for (const char* step : {"rename", "replace", "delete"}) {
        SCOPED_TRACE(step);
        write_file(tmp / "prog.c", "old");
        write_file(tmp / "prog.$00", "new");
        dos_file_info old_info;
        dos_stream held;
        ASSERT_EQ(dos_open_read_at(&dir, "prog.c", nullptr, DOS_BINARY, &held, &old_info), DOS_OK);
        std::thread holder([&held] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_EQ(dos_close(&held), DOS_OK);
        });
        dos_result rc = std::string(step) == "rename"
                            ? dos_rename_at(&dir, "prog.$00", "prog.c", true)
                        : std::string(step) == "replace"
                            ? dos_replace_at(&dir, "prog.$00", "prog.c", &old_info, true)
                            : dos_delete_at(&dir, "prog.c");
        holder.join();
        EXPECT_EQ(rc, DOS_OK);
        if (std::string(step) == "delete") {
            EXPECT_FALSE(file_exists(tmp / "prog.c"));
            EXPECT_EQ(dos_delete_at(&dir, "prog.$00"), DOS_OK);
        } else {
            EXPECT_EQ(read_file(tmp / "prog.c"), "new");
            EXPECT_FALSE(file_exists(tmp / "prog.$00"));
        }
    }
}

// The layer's own creates, renames and deletes keep its case-blind lookup right.
TEST_F(DosEntry, OwnChangesKeepCaseBlindLookupRight) {
    write_file(tmp / "Prog.C", "old");
    char name[DOS_NAME_MAX + 1] = "prog.$00";
    EXPECT_FALSE(dos_find_name_at(&dir, name));
    EXPECT_EQ(dos_rename_at(&dir, "Prog.C", "PROG.BAK", false), DOS_OK);
    std::strcpy(name, "prog.bak");
    ASSERT_TRUE(dos_find_name_at(&dir, name));
    EXPECT_STREQ(name, "PROG.BAK");
    std::strcpy(name, "prog.c");
    EXPECT_FALSE(dos_find_name_at(&dir, name));
    EXPECT_EQ(dos_mkdir((tmp.path() + "\\Sub").c_str()), DOS_OK);
    std::strcpy(name, "SUB");
    ASSERT_TRUE(dos_find_name_at(&dir, name));
    EXPECT_STREQ(name, "Sub");
    EXPECT_EQ(dos_delete_at(&dir, "PROG.BAK"), DOS_OK);
    std::strcpy(name, "prog.bak");
    EXPECT_FALSE(dos_find_name_at(&dir, name));
    EXPECT_EQ(list_dir(tmp.path()), (std::vector<std::string>{"Sub"}));
}

// Another process adds M.BAK at the last moment before one of the layer's own
// changes (through the call hook, after the change's own lookups): the lookup
// still finds it afterwards, so that no twin m.bak is made beside it. The index
// is first read well after the directory's last change, so that it is trusted
// without a recheck.
static void add_twin_once(dos_call_kind, void* ctx) {
    std::string* dir = static_cast<std::string*>(ctx);
    if (!dir->empty()) {
        write_file(*dir + "/M.BAK", "another process's");
        dir->clear();
    }
}

TEST_F(DosEntry, ChangeOfAnotherProcessBeforeAnOwnChangeIsSeen) {
    using Change = dos_result (*)(const dos_dir* dir);
    const std::pair<const char*, Change> cases[] = {
        {"create",
         [](const dos_dir* d) {
             dos_stream s;
             dos_result rc = dos_create_new_at(d, "m.$00", DOS_TEXT, &s);
             return rc == DOS_OK ? dos_close(&s) : rc;
         }},
        {"link", [](const dos_dir* d) { return dos_link_temp_at(d, "m.c", "m.$01", -1); }},
        {"rename", [](const dos_dir* d) { return dos_rename_at(d, "m.old", "m.$02", false); }},
        {"delete", [](const dos_dir* d) { return dos_delete_at(d, "m.old"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        TempDir t;
        write_file(t / "m.c", "source");
        write_file(t / "m.old", "old");
        dos_dir d;
        ASSERT_EQ(dos_dir_open(t.path().c_str(), &d), DOS_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char name[DOS_NAME_MAX + 1] = "m.bak";
        EXPECT_FALSE(dos_find_name_at(&d, name));
        std::string twin_dir = t.path();
        dos_set_call_hook(add_twin_once, &twin_dir);
        EXPECT_EQ(c.second(&d), DOS_OK);
        dos_clear_faults();
        EXPECT_TRUE(twin_dir.empty());
        std::strcpy(name, "m.bak");
        EXPECT_TRUE(dos_find_name_at(&d, name));
        EXPECT_STREQ(name, "M.BAK");
        dos_dir_close(&d);
    }
}
