// tests/cli_safety_test.cpp - the built kolv on a hostile tree and a busy
// machine: many runs at once over one tree, names that hold path syntax, closed
// standard descriptors, a broken pipe, a backup name shared by two files, and
// the owner and mode of the replaced file. After each, every source holds its own
// old or formatted text and no temporary file is left.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

// A source whose text names it, so that a text under the wrong name shows.
static std::string old_text(const std::string& name) { return "{\nx_" + name + ";\n}\n"; }
static std::string new_text(const std::string& name) { return "{\n    x_" + name + ";\n}\n"; }

static bool is_temp(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot != std::string::npos && name.size() == dot + 4 && name[dot + 1] == '$';
}

static std::vector<std::string> temps_in(const std::string& dir) {
    std::vector<std::string> found;
    for (const std::string& name : list_dir(dir)) {
        if (is_temp(name)) {
            found.push_back(dir + "/" + name);
        }
        if (is_dir(dir + "/" + name)) {
            for (const std::string& t : temps_in(dir + "/" + name)) {
                found.push_back(t);
            }
        }
    }
    return found;
}

static std::string last_status(const RunResult& r) { return "status " + std::to_string(r.status); }

// Starts kolv with args in dir, its output thrown away.
static long start_kolv(const std::string& dir, const std::vector<std::string>& args) {
    return start_program(KOLV_BIN, args, dir);
}

static void expect_all_ended_well(const std::vector<long>& runs) {
    for (long run : runs) {
        EXPECT_EQ(wait_program(run), 0);
    }
}

// Several runs at a time over one tree, with options that overlap: each of their
// sources ends with its own old or formatted text, M.H (which no run selects, m.h
// being its DOS name) is never touched, and no temporary file is left. Runs with
// '*.*' see each other's temporary and backup files.
TEST(CliSafety, ConcurrentRunsKeepEveryText) {
    const std::vector<std::string> sources = {"m.h", "a.c", "b.c", "x.c", "x.h", "sub/m.h",
                                              "sub/s.c"};
    const std::vector<std::vector<std::string>> commands = {
        {"*.h", "/s:1"}, {"*.*", "/s:1"}, {"*.h", "/bn"}, {"*.*", "/bn", "/s:1"},
        {"*.c", "/b:old"}, {"m.h"},
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int rounds = 0;
    while (rounds < 3 || (std::chrono::steady_clock::now() < deadline && rounds < 40)) {
        SCOPED_TRACE("round " + std::to_string(rounds));
        rounds++;
        TempDir dir;
        make_dir(dir / "sub");
        for (const std::string& name : sources) {
            write_file(dir / name, old_text(name));
        }
        // Windows has one name where POSIX has m.h and M.H.
        const bool case_pair = !host_is_windows();
        if (case_pair) {
            write_file(dir / "M.H", old_text("M.H"));
            write_file(dir / "sub/M.H", old_text("sub/M.H"));
        }
        std::vector<long> pids;
        for (int i = 0; i < 8; i++) {
            pids.push_back(start_kolv(dir.path(), commands[(i + rounds) % commands.size()]));
        }
        expect_all_ended_well(pids);
        for (const std::string& name : sources) {
            std::string text = read_file(dir / name);
            EXPECT_TRUE(text == old_text(name) || text == new_text(name)) << name << ": " << text;
        }
        if (case_pair) {
            EXPECT_EQ(read_file(dir / "M.H"), old_text("M.H"));
            EXPECT_EQ(read_file(dir / "sub/M.H"), old_text("sub/M.H"));
        }
        EXPECT_EQ(temps_in(dir.path()), std::vector<std::string>{});
    }
}

// Two runs with backups over the same files at once: whichever run's backup
// survives, every file has one, holding a text that was once the file's, and
// the file holds its old or its formatted text.
TEST(CliSafety, TwoRunsWithBackupsLeaveEveryBackup) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int round = 0; round < 3 || (std::chrono::steady_clock::now() < deadline && round < 20);
         round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        std::vector<std::string> names;
        for (int i = 0; i < 20; i++) {
            names.push_back("g" + std::to_string(i));
            write_file(dir / (names.back() + ".c"), old_text(names.back()));
        }
        std::vector<long> pids;
        for (int i = 0; i < 2; i++) {
            pids.push_back(start_kolv(dir.path(), {"*.c"}));
        }
        expect_all_ended_well(pids);
        for (const std::string& name : names) {
            std::string text = read_file(dir / (name + ".c"));
            EXPECT_TRUE(text == old_text(name) || text == new_text(name)) << name << ": " << text;
            ASSERT_TRUE(file_exists(dir / (name + ".bak"))) << name;
            std::string backup = read_file(dir / (name + ".bak"));
            EXPECT_TRUE(backup == old_text(name) || backup == new_text(name))
                << name << ".bak: " << backup;
        }
        EXPECT_EQ(temps_in(dir.path()), std::vector<std::string>{});
    }
}

// Entries whose names hold a backslash or a drive prefix are no DOS names: the
// search never returns them, so nothing outside the tree and nothing twice is
// updated.
TEST(CliSafety, NamesWithPathSyntaxAreNeverSources) {
    if (host_is_windows()) {
        GTEST_SKIP() << "no name of Windows holds a backslash or a colon";
    }
    TempDir dir;
    for (const char* sub : {"tree", "victim", "tree/sub", "tree/x\\y", "tree/c:d"}) {
        make_dir(dir / sub);
    }
    const std::map<std::string, std::string> files = {
        {"victim/z.c", old_text("victim")},
        {"tree/x\\..\\..\\victim\\z.c", old_text("escape")},
        {"tree/sub\\x.c", old_text("sub")},
        {"tree/sub/x.c", old_text("subx")},
        {"tree/c:y.c", old_text("drive")},
        {"tree/y.c", old_text("y")},
        {"tree/x\\y/w.c", old_text("in a directory with a backslash")},
        {"tree/c:d/w.c", old_text("in a directory with a drive")},
    };
    for (const auto& f : files) {
        write_file(dir / f.first, f.second);
    }
    RunOptions opts;
    opts.cwd = dir / "tree";
    RunResult r = run_program(KOLV_BIN, {"*.c", "/bn"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "y.c\n");
    for (const auto& f : files) {
        EXPECT_EQ(read_file(dir / f.first), f.first == "tree/y.c" ? new_text("y") : f.second)
            << f.first;
    }
    r = run_program(KOLV_BIN, {"*.*", "/bn", "/s:1"}, opts);
    EXPECT_EQ(r.out, "y.c\nsub\\x.c\n");
    EXPECT_EQ(read_file(dir / "victim/z.c"), old_text("victim"));
    EXPECT_EQ(read_file(dir / "tree/sub\\x.c"), old_text("sub"));
}

// Hidden and system entries are never sources and hidden directories are never
// entered: on POSIX the hidden ones are those whose names start with a dot and a
// symbolic link is a system entry, on Windows they are the entries with the hidden
// or the system attribute.
TEST(CliSafety, HiddenAndSystemEntriesAreNeverSources) {
    TempDir dir;
    write_file(dir / "seen.c", old_text("seen"));
    const std::string hidden_file = dir / hidden_name("hid.c");
    write_file(hidden_file, old_text("hid"));
    hide(hidden_file, false);
    const std::string hidden_dir = dir / hidden_name("sub");
    make_dir(hidden_dir);
    write_file(hidden_dir + "/in.c", old_text("in"));
    hide(hidden_dir, false);
    const std::string system_file = dir / "sys.c";
    if (host_is_windows()) {
        write_file(system_file, old_text("sys"));
        hide(system_file, true);
    } else {
        ASSERT_TRUE(make_link(dir / "seen.c", system_file, true));
    }
    RunOptions opts;
    opts.cwd = dir.path();
    RunResult r = run_program(KOLV_BIN, {"*.*", "/s:1", "/bn"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "seen.c\n");
    EXPECT_EQ(read_file(dir / "seen.c"), new_text("seen"));
    EXPECT_EQ(read_file(hidden_file), old_text("hid"));
    EXPECT_EQ(read_file(hidden_dir + "/in.c"), old_text("in"));
    if (host_is_windows()) {
        EXPECT_EQ(read_file(system_file), old_text("sys"));
    }
}

// With descriptors 0 and 1 (or 2) closed, no file that kolv opens takes their
// place: the formatted file holds the formatted text alone and the messages go
// nowhere.
TEST(CliSafety, ClosedStandardDescriptors) {
    const std::vector<std::vector<int>> closings = {{0, 1}, {0, 1, 2}, {1}, {2}};
    for (const std::vector<int>& closed : closings) {
        SCOPED_TRACE("closed " + std::to_string(closed.size()) + " from " +
                     std::to_string(closed[0]));
        TempDir dir;
        write_file(dir / "a.c", old_text("a"));
        // A message per line while the temporary file is written, more than a buffer.
        std::string closers;
        for (int i = 0; i < 400; i++) {
            closers += "}\n";
        }
        write_file(dir / "b.c", closers);
        for (const char* backup : {"/bn", "/b:bak"}) {
            RunOptions opts;
            opts.cwd = dir.path();
            opts.closed_fds = closed;
            RunResult r = run_program(KOLV_BIN, {"*.c", backup}, opts);
            EXPECT_EQ(r.status, 0) << backup;
            EXPECT_EQ(read_file(dir / "a.c"), new_text("a")) << backup;
            EXPECT_EQ(read_file(dir / "b.c"), closers) << backup;
        }
        EXPECT_EQ(temps_in(dir.path()), std::vector<std::string>{});
    }
}

// Standard output is a pipe that nobody reads: the first flush, at the prompt
// while the temporary file exists, ends kolv by SIGPIPE, and the temporary file
// goes with it.
TEST(CliSafety, BrokenPipeLeavesNoTemporaryFile) {
    if (host_is_windows()) {
        GTEST_SKIP() << "a broken pipe is a write error on Windows, not a signal";
    }
    TempDir dir;
    write_file(dir / "a.c", old_text("a"));
    RunOptions opts;
    opts.cwd = dir.path();
    opts.broken_output = true;
    opts.input = "y\n";
    RunResult r = run_program(KOLV_BIN, {"a.c", "/a"}, opts);
    EXPECT_EQ(r.status, 128 + 13);  // SIGPIPE
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"a.c"});
    EXPECT_EQ(read_file(dir / "a.c"), old_text("a"));
}

// x.c and x.h share x.bak: the first keeps its old text there, and the second is
// not updated rather than replace it.
TEST(CliSafety, BackupOfThisRunIsKept) {
    TempDir dir;
    write_file(dir / "x.c", old_text("x.c"));
    write_file(dir / "x.h", old_text("x.h"));
    write_file(dir / "x.bak", "older\n");
    RunOptions opts;
    opts.cwd = dir.path();
    RunResult r = run_program(KOLV_BIN, {"x.?"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "x.c\nx.h\nbackup file x.bak already holds another file of this run\n"
              "file x.h not updated\n\n");
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"x.bak", "x.c", "x.h"}));
    EXPECT_EQ(read_file(dir / "x.c"), new_text("x.c"));
    EXPECT_EQ(read_file(dir / "x.bak"), old_text("x.c"));
    EXPECT_EQ(read_file(dir / "x.h"), old_text("x.h"));
    // A later run may replace it: the backup is of another run then.
    r = run_program(KOLV_BIN, {"x.h"}, opts);
    EXPECT_EQ(r.out, "x.h\n");
    EXPECT_EQ(read_file(dir / "x.bak"), old_text("x.h"));
}

static unsigned mode_of(const std::string& path, unsigned* uid = nullptr, unsigned* gid = nullptr) {
    int mode = file_mode(path);
    if (mode < 0) {
        return 0;
    }
    if (uid && gid) {
        owner_of(path, uid, gid);
    }
    return static_cast<unsigned>(mode);
}

// Run by root, the new file keeps the old owner, group and whole mode; run by a
// user, a file that user may not write is not replaced, even in the user's own
// directory, while the user's own read-only file is (with a backup) as before.
TEST(CliSafety, OwnerModeAndRightToWrite) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs root to give files to other users (POSIX only)";
    }
    const unsigned user = 4321;
    TempDir dir;
    set_mode(dir.path(), 0755);
    write_file(dir / "p.c", old_text("p"));
    set_owner(dir / "p.c", user, user + 1);
    set_mode(dir / "p.c", 06751);
    RunOptions opts;
    opts.cwd = dir.path();
    for (const char* backup : {"/bn", "/b:bak"}) {
        SCOPED_TRACE(backup);
        RunResult r = run_program(KOLV_BIN, {"p.c", backup}, opts);
        EXPECT_EQ(r.out, "p.c\n");
        unsigned uid = 0, gid = 0;
        EXPECT_EQ(mode_of(dir / "p.c", &uid, &gid), 06751u);
        EXPECT_EQ(uid, user);
        EXPECT_EQ(gid, user + 1);
        EXPECT_EQ(read_file(dir / "p.c"), new_text("p"));
        write_file(dir / "p.c", old_text("p"));
    }

    TempDir home;
    set_mode(home.path(), 0755);
    make_dir(home / "w");
    set_owner(home / "w", user, user);
    write_file(home / "w/root.c", old_text("root"));  // root's, 0644
    write_file(home / "w/mine.c", old_text("mine"));
    set_owner(home / "w/mine.c", user, user);
    set_mode(home / "w/mine.c", 0444);
    opts.cwd = home / "w";
    opts.uid = static_cast<int>(user);
    for (const char* backup : {"/bn", "/b:bak"}) {
        SCOPED_TRACE(backup);
        RunResult r = run_program(KOLV_BIN, {"*.c", backup}, opts);
        EXPECT_EQ(r.status, 0) << last_status(r);
        std::string mine = backup == std::string("/bn")
                               ? "mine.c\naccess error on file: mine.c\nfile not updated\n\n"
                               : "mine.c\n";
        EXPECT_EQ(r.out, mine + "root.c\naccess error on file: root.c\nfile not updated\n\n");
        EXPECT_EQ(read_file(home / "w/root.c"), old_text("root"));
        EXPECT_EQ(mode_of(home / "w/root.c"), 0644u);
    }
    EXPECT_EQ(read_file(home / "w/mine.c"), new_text("mine"));
    EXPECT_EQ(mode_of(home / "w/mine.c"), 0444u);
    EXPECT_EQ(temps_in(home.path()), std::vector<std::string>{});
}

// The walk holds one descriptor per open level: with room for 64 descriptors,
// a file 48 levels down is still found and updated. Each level has empty
// siblings of the way down, so that its search is most likely still open below
// it (the names differ by level, and so does their order in the listing).
TEST(CliSafety, DeepTreeHoldsOneDescriptorPerLevel) {
    TempDir dir;
    std::string path = dir.path();
    for (int i = 0; i < 48; i++) {
        for (int k = 0; k < 7; k++) {
            std::string sibling = path + "/e" + std::to_string(i) + "_" + std::to_string(k);
            make_dir(sibling);
        }
        path += "/d" + std::to_string(i);
        make_dir(path);
    }
    write_file(path + "/deep.c", old_text("deep"));
    RunOptions opts;
    opts.cwd = dir.path();
    opts.open_files_limit = 64;
    RunResult r = run_program(KOLV_BIN, {"*.c", "/s:60"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(path + "/deep.c"), new_text("deep"));
    EXPECT_EQ(read_file(path + "/deep.bak"), old_text("deep"));
}
