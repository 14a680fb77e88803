// tests/cli_safety_test.cpp - the built kolv on a hostile tree and a busy
// machine: many runs at once over one tree, names that hold path syntax, closed
// standard descriptors, a broken pipe, a backup name shared by two files, and
// the owner and mode of the replaced file. After each, every source holds its own
// old or formatted text and no temporary file is left.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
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
    // The user runs a copy of kolv: the build tree may be closed to that user.
    TempDir tools;
    std::string why;
    const std::string user_kolv = program_for_user(KOLV_BIN, tools, user, &why);
    if (user_kolv.empty()) {
        GTEST_SKIP() << why;
    }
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
        RunResult r = run_program(user_kolv, {"*.c", backup}, opts);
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

// With too few descriptors for every level, the directory that cannot be
// opened is reported with its path and counts as an error: /l and /d do not
// pass (status 2; 1 when the pattern then matched nothing at all), and the file
// below it is left alone. A link to a directory stays silent, as it is never
// entered. (/v: the lookup of .editorconfig files, which runs out of
// descriptors as well, is a failure of its own.)
TEST(CliSafety, DirectoryThatCannotBeOpenedIsReported) {
    if (host_is_windows()) {
        GTEST_SKIP() << "no limit of open handles for a run on Windows";
    }
    TempDir dir;
    std::string path = dir.path();
    for (int i = 1; i <= 12; i++) {
        path += "/d" + std::to_string(i);
        make_dir(path);
    }
    write_file(path + "/x.c", old_text("x"));
    ASSERT_TRUE(make_link(".", dir / "link", true));
    struct Case {
        std::vector<std::string> args;
        bool formatted_file_on_top;
        const char* separator;
        int status;
        const char* tail;
    };
    const char* none_found = "\nno files found for: *.c\n\n1 error(s) found\n";
    const Case cases[] = {
        {{"*.c", "/v", "/s:20", "/l"}, false, "/", 1, none_found},
        {{"*.c", "/v", "/s:20", "/d"}, false, "/", 1, none_found},
        {{"*.c", "/v", "/s:20"}, false, "\\", 0, none_found},
        {{"*.c", "/v", "/s:20", "/l"}, true, "/", 2,
         "\n0 file(s) would be updated\n\n1 error(s) found\n"},
        {{"*.c", "/v", "/s:20", "/d"}, true, "/", 2,
         "\n0 file(s) would be updated\n\n1 error(s) found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back() + (c.formatted_file_on_top ? " with ok.c" : ""));
        if (c.formatted_file_on_top) {
            write_file(dir / "ok.c", "int ok;\n");
        }
        RunOptions opts;
        opts.cwd = dir.path();
        opts.open_files_limit = 16;
        RunResult r = run_program(KOLV_BIN, c.args, opts);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        std::string refused = std::string("access error on file: d1") + c.separator + "d2";
        EXPECT_NE(r.err.find(refused), std::string::npos) << r.err;
        std::string tail = c.tail;
        EXPECT_TRUE(r.err.size() > tail.size() && r.err.substr(r.err.size() - tail.size()) == tail)
            << r.err;
        EXPECT_EQ(read_file(path + "/x.c"), old_text("x"));
    }
}

// The same tree with .editorconfig files: a lookup that finds no descriptor
// left is a failure only where a file is there to be read. It is told once,
// named as the directory messages of the run name their paths, and the files
// that it governs are left alone.
TEST(CliSafety, ConfigurationThatCannotBeLookedUpIsToldOnce) {
    if (host_is_windows()) {
        GTEST_SKIP() << "a limit on open files is POSIX only";
    }
    for (bool everywhere : {false, true}) {
        for (const char* quiet : {"/l", "/q"}) {
            SCOPED_TRACE(std::string(everywhere ? "a file on every level " : "a file on top ") +
                         quiet);
            TempDir dir;
            std::string path = dir.path();
            std::string rel;
            write_file(dir / ".editorconfig", "root = true\n[*]\nindent_size = 2\n");
            for (int i = 1; i <= 12; i++) {
                path += "/d" + std::to_string(i);
                rel += (i > 1 ? "/d" : "d") + std::to_string(i);
                make_dir(path);
                if (everywhere) {
                    write_file(path + "/.editorconfig", "[*]\nindent_size = 3\n");
                }
            }
            write_file(path + "/x.c", old_text("x"));
            RunOptions opts;
            opts.cwd = dir.path();
            opts.open_files_limit = 16;
            RunResult r = run_program(KOLV_BIN, {"*.c", "/s:20", "/l", quiet}, opts);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err.find(dir.path()), std::string::npos) << r.err;
            size_t told = r.err.find(".editorconfig");
            if (!everywhere) {
                EXPECT_EQ(told, std::string::npos) << r.err;
            } else {
                ASSERT_NE(told, std::string::npos) << r.err;
                EXPECT_EQ(r.err.find(".editorconfig", told + 1), std::string::npos) << r.err;
                size_t line = r.err.rfind('\n', told) + 1;
                std::string message = r.err.substr(line, r.err.find('\n', told) - line);
                bool located = std::string(quiet) == "/q";
                std::string head = located ? "d1/" : "access error on file: d1/";
                std::string tail =
                    located ? "/.editorconfig: access error on file" : "/.editorconfig";
                EXPECT_TRUE(message.size() > head.size() + tail.size() &&
                            message.compare(0, head.size(), head) == 0 &&
                            message.compare(message.size() - tail.size(), tail.size(), tail) == 0)
                    << message;
                EXPECT_EQ(message.find(rel + "/.editorconfig"), std::string::npos) << message;
            }
            EXPECT_EQ(read_file(path + "/x.c"), old_text("x"));
        }
    }
}

// Waits (some seconds at most) until path exists, and holds text if one is given.
static bool appears(const std::string& path, const std::string& text = "") {
    for (int i = 0; i < 1000; i++) {
        if (file_exists(path) && read_file(path).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Another program writes a file that kolv has read and formatted but not yet
// replaced: here while kolv asks about a.c, and (with workers, which run
// ahead) b.c, whose temporary file is made too.
// Its write wins: the file is not updated and keeps the other program's text,
// with workers and with one thread. b.c, written before one thread
// reads it, is updated then (its new text is its formatted text).
TEST(CliSafety, AnotherProgramsWriteWins) {
    for (const char* threads : {"/j:4", "/j:1"}) {
        for (const char* backup : {"/bn", "/b:bak"}) {
            SCOPED_TRACE(std::string(threads) + " " + backup);
            TempDir dir, logs;
            write_file(dir / "a.c", old_text("a"));
            write_file(dir / "b.c", old_text("b"));
            std::vector<std::string> args = {"*.c", "/a", backup, threads};
            long feed = -1;
            long pid = start_program_fed(KOLV_BIN, args, dir.path(), logs / "out", logs / "err",
                                         &feed);
            ASSERT_GE(pid, 0);
            ASSERT_TRUE(appears(logs / "err", kolv_prompt()));
            bool ahead = threads == std::string("/j:4");
            if (ahead) {
                ASSERT_TRUE(appears(dir / "b.$00"));
            }
            std::string appended = old_text("a") + "y;\n";
            FILE* a = fopen((dir / "a.c").c_str(), "ab");
            ASSERT_NE(a, nullptr);
            fputs("y;\n", a);
            fclose(a);
            write_file(dir / "b.c", "b;\n");
            ASSERT_TRUE(feed_program(feed, "a\n"));
            expect_all_ended_well({pid});
            std::string b_line = ahead ? "b.c\nfile b.c not updated\n\n" : "b.c\n";
            EXPECT_EQ(read_file(logs / "out"), "a.c\nfile a.c not updated\n\n" + b_line);
            EXPECT_EQ(read_file(dir / "a.c"), appended);
            EXPECT_EQ(read_file(dir / "b.c"), "b;\n");
            EXPECT_EQ(temps_in(dir.path()), std::vector<std::string>{});
        }
    }
}

// Another user plants world-writable files with set-user-id and set-group-id
// bits in a directory where the victim runs kolv. The new files are the
// victim's, and so lose those bits, as does a backup that is a copy (a set-id
// file of another user gets no second name under protected hard links); a
// backup that is the old file is still the other user's. The victim's own
// set-id file keeps its bits, unless its group cannot stay the old one.
TEST(CliSafety, SetIdBitsOnlyWithTheOldOwnerAndGroup) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs root to act as two users";
    }
    const unsigned other = 4331, victim = 4332, foreign_group = 4339;
    TempDir top;
    std::string why;
    std::string kolv = program_for_user(KOLV_BIN, top, static_cast<int>(victim), &why);
    if (kolv.empty()) {
        GTEST_SKIP() << why;
    }
    struct File {
        const char* name;
        unsigned owner, group, mode;  // as planted
        unsigned new_group, new_mode;  // of the new file, the victim's
    };
    const File files[] = {
        {"x.c", other, other, 04777, victim, 0777},
        {"y.c", other, other, 06777, victim, 0777},
        {"g.c", victim, foreign_group, 02775, victim, 0775},
        {"v.c", victim, victim, 06755, victim, 06755},
    };
    for (const char* backup : {"/bn", "/b:bak"}) {
        SCOPED_TRACE(backup);
        std::string dir = top / (backup + 1);
        make_dir(dir);
        set_owner(dir, victim, victim);
        set_mode(dir, 0777);
        for (const File& f : files) {
            std::string path = dir + "/" + f.name;
            write_file(path, old_text(f.name));
            set_owner(path, f.owner, f.group);
            set_mode(path, f.mode);
        }
        RunOptions opts;
        opts.cwd = dir;
        opts.uid = static_cast<int>(victim);
        RunResult r = run_program(kolv, {"*.c", backup}, opts);
        EXPECT_EQ(r.status, 0) << last_status(r);
        EXPECT_EQ(r.out, "g.c\nv.c\nx.c\ny.c\n");
        for (const File& f : files) {
            SCOPED_TRACE(f.name);
            std::string path = dir + "/" + f.name;
            unsigned uid = 0, gid = 0;
            EXPECT_EQ(mode_of(path, &uid, &gid), f.new_mode);
            EXPECT_EQ(uid, victim);
            EXPECT_EQ(gid, f.new_group);
            EXPECT_EQ(read_file(path), new_text(f.name));
            std::string bak = path.substr(0, path.size() - 2) + ".bak";
            if (!file_exists(bak)) {
                continue;
            }
            unsigned mode = mode_of(bak, &uid, &gid);
            bool old_file = uid == f.owner && gid == f.group && mode == f.mode;
            bool copy = uid == victim && gid == f.new_group && mode == f.new_mode;
            EXPECT_TRUE(old_file || copy) << bak << " " << uid << ":" << gid << " " << mode;
            EXPECT_EQ(read_file(bak), old_text(f.name));
        }
        EXPECT_EQ(temps_in(dir), std::vector<std::string>{});
    }
}

// With '*.*' and /b:c the backup name of x.h is x.c, a source of the same run,
// whichever comes first: it is refused as a backup of this run is (and x.c,
// whose backup would be itself, is not updated either). Where x.c is not one
// of the run's sources, the backup takes its name as asked.
TEST(CliSafety, BackupNeverTakesTheNameOfASource) {
    auto own_name = [](const std::string& name) {
        return "access error on file: " + name + "\nfile " + name + " not updated\n\n";
    };
    auto source_named = [](const std::string& backup, const std::string& name) {
        return "backup file " + backup + " is another source file of this run\nfile " + name +
               " not updated\n\n";
    };
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::map<std::string, std::string> after;
    };
    const Case cases[] = {
        {{"*.*", "/b:c"}, "x.c\n" + own_name("x.c") + "x.h\n" + source_named("x.c", "x.h"),
         {{"x.c", old_text("x.c")}, {"x.h", old_text("x.h")}}},
        {{"*.*", "/b:h"}, "x.c\n" + source_named("x.h", "x.c") + "x.h\n" + own_name("x.h"),
         {{"x.c", old_text("x.c")}, {"x.h", old_text("x.h")}}},
        {{"x.h", "/b:c"}, "x.h\n", {{"x.c", old_text("x.h")}, {"x.h", new_text("x.h")}}},
    };
    for (const char* threads : {"/j:1", "/j:4"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + threads);
            TempDir dir;
            write_file(dir / "x.c", old_text("x.c"));
            write_file(dir / "x.h", old_text("x.h"));
            RunOptions opts;
            opts.cwd = dir.path();
            std::vector<std::string> args = c.args;
            args.push_back(threads);
            RunResult r = run_program(KOLV_BIN, args, opts);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, c.out);
            std::vector<std::string> names;
            for (const auto& f : c.after) {
                names.push_back(f.first);
                EXPECT_EQ(read_file(dir / f.first), f.second) << f.first;
            }
            EXPECT_EQ(list_dir(dir.path()), names);
        }
    }
}

// With several patterns the run's sources of a directory are those of every
// pattern that reaches it, in whatever order the patterns come: the pattern
// itself in that directory, or from a directory above within its /s:n levels.
// A backup never takes such a name; where no pattern reaches the directory
// with that name, the backup takes it as asked.
TEST(CliSafety, BackupNeverTakesTheNameOfAnotherPatternsSource) {
    auto own_name = [](const std::string& name) {
        return "access error on file: " + name + "\nfile " + name + " not updated\n\n";
    };
    auto source_named = [](const std::string& backup, const std::string& name) {
        return "backup file " + backup + " is another source file of this run\nfile " + name +
               " not updated\n\n";
    };
    // Two files of '*.h' at the top, so that the workers share that directory.
    const std::vector<std::string> names = {"sub/x.c", "sub/x.h", "w.h", "x.c", "x.h"};
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::map<std::string, std::string> changed;  // the others keep their text
    };
    const Case cases[] = {
        {{"x.h", "x.c"}, "x.h\n" + source_named("x.c", "x.h") + "x.c\n" + own_name("x.c"), {}},
        {{"x.c", "x.h"}, "x.c\n" + own_name("x.c") + "x.h\n" + source_named("x.c", "x.h"), {}},
        {{"/s:1", "--", "*.h", "*.c"},
         "w.h\n" + source_named("w.c", "w.h") + "x.h\n" + source_named("x.c", "x.h") +
             "sub\\x.h\n" + source_named("sub\\x.c", "sub\\x.h") + "x.c\n" + own_name("x.c") +
             "sub\\x.c\n" + own_name("sub\\x.c"),
         {}},
        {{"/s:1", "--", "sub/x.h", "*.c"},
         "sub/x.h\n" + source_named("sub/x.c", "sub/x.h") + "x.c\n" + own_name("x.c") +
             "sub\\x.c\n" + own_name("sub\\x.c"),
         {}},
        {{"/s:1", "--", "*.h", "sub/x.c"},
         "w.h\nx.h\nsub\\x.h\n" + source_named("sub\\x.c", "sub\\x.h") + "sub/x.c\n" +
             own_name("sub/x.c"),
         {{"w.c", old_text("w.h")},
          {"w.h", new_text("w.h")},
          {"x.c", old_text("x.h")},
          {"x.h", new_text("x.h")}}},
        {{"sub/x.h", "*.c"}, "sub/x.h\nx.c\n" + own_name("x.c"),
         {{"sub/x.c", old_text("x.h")}, {"sub/x.h", new_text("x.h")}}},
    };
    for (const char* threads : {"/j:1", "/j:4"}) {
        for (const Case& c : cases) {
            std::vector<std::string> args = {"/b:c", threads};
            if (c.args[0] != "/s:1") {
                args.push_back("--");
            }
            args.insert(args.end(), c.args.begin(), c.args.end());
            std::string trace;
            for (const std::string& a : args) {
                trace += a + " ";
            }
            SCOPED_TRACE(trace);
            TempDir dir;
            make_dir(dir / "sub");
            std::map<std::string, std::string> after;
            for (const std::string& name : names) {
                after[name] = old_text(name.substr(name.size() - 3));
                write_file(dir / name, after[name]);
            }
            for (const auto& f : c.changed) {
                after[f.first] = f.second;
            }
            RunOptions opts;
            opts.cwd = dir.path();
            RunResult r = run_program(KOLV_BIN, args, opts);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, c.out);
            std::map<std::string, std::string> found;
            for (const auto& f : snapshot_tree(dir.path())) {
                if (f.first != "sub") {
                    found[f.first] = f.second.substr(f.second.find(' ') + 1);
                }
            }
            EXPECT_EQ(found, after);
        }
    }
}

// In a sticky directory only the owner of a file (or of the directory) may
// rename or delete it: the victim's run over another user's writable file there
// is refused before anything is made, so that no name is left that it could not
// remove. The victim's own file is updated, and so is another user's in the
// victim's own sticky directory.
TEST(CliSafety, StickyDirectoryKeepsAnotherUsersFile) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs root to act as two users";
    }
    const unsigned other = 4341, victim = 4342;
    TempDir top;
    std::string why;
    std::string kolv = program_for_user(KOLV_BIN, top, static_cast<int>(victim), &why);
    if (kolv.empty()) {
        GTEST_SKIP() << why;
    }
    for (unsigned dir_owner : {0u, victim}) {
        for (const char* backup : {"/bn", "/b:bak"}) {
            SCOPED_TRACE(std::string(backup) + (dir_owner ? ", the victim's directory" : ""));
            std::string dir = top / ("d" + std::to_string(dir_owner) + (backup + 1));
            make_dir(dir);
            set_owner(dir, dir_owner, dir_owner);
            set_mode(dir, 01777);
            for (const char* name : {"a.c", "b.c"}) {
                write_file(dir + "/" + name, old_text(name));
                unsigned owner = name[0] == 'a' ? other : victim;
                set_owner(dir + "/" + name, owner, owner);
                set_mode(dir + "/" + name, 0666);
            }
            RunOptions opts;
            opts.cwd = dir;
            opts.uid = static_cast<int>(victim);
            RunResult r = run_program(kolv, {"*.c", backup}, opts);
            EXPECT_EQ(r.status, 0) << last_status(r);
            bool refused = dir_owner != victim;
            EXPECT_EQ(r.out, refused ? "a.c\nfile a.c not updated\n\nb.c\n" : "a.c\nb.c\n");
            EXPECT_EQ(read_file(dir + "/a.c"), refused ? old_text("a.c") : new_text("a.c"));
            EXPECT_EQ(read_file(dir + "/b.c"), new_text("b.c"));
            std::vector<std::string> names = {"a.c", "b.c"};
            if (backup == std::string("/b:bak")) {
                names = refused ? std::vector<std::string>{"a.c", "b.bak", "b.c"}
                                : std::vector<std::string>{"a.bak", "a.c", "b.bak", "b.c"};
            }
            EXPECT_EQ(list_dir(dir), names);
        }
    }
}
