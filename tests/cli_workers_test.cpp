// tests/cli_workers_test.cpp - the built kolv with several workers does and
// shows exactly what it does with one: the same tree, run with /j:1 and /j:8,
// gives the same standard output, standard error, exit status and files, byte
// for byte, also under /a with answers that decline, take all or quit midway,
// and with files that cannot be updated. A signal during a run with workers
// leaves no temporary file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

// A tree with every kind of file the update meets: some to format, some
// formatted, some with structural errors, a read-only source, backups that
// cannot be replaced, a source named like a backup, two sources that share a
// base name (and so their temporary names), a directory of one file.
static void make_mixed_tree(const TempDir& d) {
    auto put = [&](const std::string& rel, const std::string& text, int mode = 0) {
        write_file(d / rel, text);
        if (mode != 0) {
            set_mode(d / rel, mode);
        }
    };
    for (const char* sub : {"sub", "sub/deep", "sub/one"}) {
        make_dir(d / sub);
    }
    for (int i = 0; i < 24; i++) {
        std::string n = std::to_string(100 + i).substr(1);
        put("n" + n + ".c", "int f" + n + "() {\nreturn " + n + ";\n}\n");
    }
    for (int i = 0; i < 10; i++) {
        put("sub/s" + std::to_string(i) + ".c", "{\nx" + std::to_string(i) + ";\n}\n");
    }
    for (int i = 0; i < 5; i++) {
        put("sub/deep/d" + std::to_string(i) + ".c", "{\n\t\t\ty;\n}\n");
    }
    put("sub/one/x.c", "{\nonly;\n}\n");
    put("done.c", "{\n    y;\n}\n");
    put("open.c", "{\nx;\n");
    put("close.c", "}\nx;\n#endif\n");
    put("ro.c", "{\nro;\n}\n", 0444);
    put("e.c", "{\ne;\n}\n");
    make_dir(d / "e.bak");
    put("g.c", "{\ng;\n}\n");
    put("g.bak", "{\nold;\n}\n", 0444);
    put("f.c", "{\nf;\n}\n");
    put("f.h", "{\nh;\n}\n");
    put("Upper.C", "{\nup;\n}\n");
}

// Names of files all over the tree, one by one after "--", as xargs gives
// them: f.c and f.h share their backup f.bak, although no directory listing
// holds them both; missing.c matches nothing.
static std::vector<std::string> names_of_the_tree(std::vector<std::string> names) {
    names.push_back("--");
    names.push_back("f.c");
    for (int i = 0; i < 5; i++) {
        std::string n = std::to_string(i);
        names.push_back("sub/s" + n + ".c");
        names.push_back("sub/deep/d" + n + ".c");
        names.push_back("n0" + n + ".c");
    }
    for (const char* name : {"f.h", "missing.c", "sub/one/x.c", "e.c", "g.c", "ro.c", "open.c",
                             "sub/s9.c", "Upper.C", "sub/deep/d0.c"}) {
        names.push_back(name);
    }
    return names;
}

struct Scenario {
    const char* name;
    std::vector<std::string> args;
    std::string input;
};

// n answers "y", then "q".
static std::string yes_then_quit(int n) {
    std::string answers;
    for (int i = 0; i < n; i++) {
        answers += "y\n";
    }
    return answers + "q\n";
}

static RunResult run_in_tree(const TempDir& d, const Scenario& s, const char* workers) {
    RunOptions opts;
    opts.cwd = d.path();
    opts.input = s.input;
    std::vector<std::string> args = s.args;
    auto dashes = std::find(args.begin(), args.end(), "--");
    args.insert(dashes, workers);
    return run_program(KOLV_BIN, args, opts);
}

// Runs s with one worker and with eight, each over a tree that make builds:
// both print, end and leave the tree alike (changed, when changes is set).
static void expect_eight_as_one(void (*make)(const TempDir&), const Scenario& s, bool changes) {
    TempDir one;
    TempDir eight;
    make(one);
    make(eight);
    const std::map<std::string, std::string> before = snapshot_tree(one.path());
    RunResult a = run_in_tree(one, s, "/j:1");
    RunResult b = run_in_tree(eight, s, "/j:8");
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(snapshot_tree(one.path()), snapshot_tree(eight.path()));
    if (changes) {
        EXPECT_NE(snapshot_tree(one.path()), before);
    }
}

TEST(CliWorkers, EightWorkersShowAndDoWhatOneDoes) {
    const Scenario scenarios[] = {
        {"backups", {"*.*", "/s:2"}, ""},
        {"no backups", {"*.*", "/s:2", "/bn"}, ""},
        {"changed only", {"*.*", "/s:2", "/u", "/b:old"}, ""},
        {"other style", {"*.c", "/s:3", "/i:2", "/t:4", "/k"}, ""},
        {"answers, an invalid one, then all", {"*.*", "/s:2", "/a"}, "y\nn\nwhat\ny\nn\nn\na\n"},
        {"quit in the middle", {"*.*", "/s:2", "/a"}, "y\nn\ny\ny\nn\nq\n"},
        {"quit in a subdirectory", {"*.c", "/s:2", "/a", "/bn"}, yes_then_quit(36)},
        {"answers end", {"*.*", "/s:2", "/a", "/u"}, "y\ny\nn\n"},
        {"names of many directories", names_of_the_tree({}), ""},
        {"names, changed only", names_of_the_tree({"/u"}), ""},
        {"names, answers then quit", names_of_the_tree({"/a", "/b:old"}), yes_then_quit(9)},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        expect_eight_as_one(make_mixed_tree, s, true);
    }
}

// What the search tells while it lists a directory (a bad configuration file,
// a name that matches nothing) comes in its place among the files of the
// directories before and after it, and counts only if the run gets there.
TEST(CliWorkers, WhatTheSearchTellsKeepsItsPlace) {
    auto make_tree = [](const TempDir& d) {
        make_dir(d / "a");
        make_dir(d / "a/bad");
        make_dir(d / "z");
        for (int i = 0; i < 12; i++) {
            std::string n = std::to_string(i);
            write_file(d / ("a/x" + n + ".c"), "{\nx" + n + ";\n}\n");
            write_file(d / ("z/z" + n + ".c"), "{\nz" + n + ";\n}\n");
        }
        write_file(d / "a/bad/.editorconfig", "[*]\nindent_size = many\n");
        write_file(d / "a/bad/y.c", "{\ny;\n}\n");
    };
    const Scenario scenarios[] = {
        {"walk", {"*.c", "/s:2"}, ""},
        {"walk, quit before the bad directory", {"*.c", "/s:2", "/a"}, yes_then_quit(5)},
        {"walk, quit after it", {"*.c", "/s:2", "/a"}, yes_then_quit(14)},
        {"names", {"--", "a/x0.c", "a/x1.c", "nothing.c", "a/bad/y.c", "z/z0.c", "z/z1.c"}, ""},
        {"names, quit before the bad directory",
         {"/a", "--", "a/x0.c", "a/x1.c", "nothing.c", "a/bad/y.c", "z/z0.c"}, "y\nq\n"},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        expect_eight_as_one(make_tree, s, false);
    }
}

// Names of many directories keep the workers busy with the directories after
// the one in hand, each held open; under a tight limit of open files the run
// holds fewer of them and still shows and does what one worker does.
TEST(CliWorkers, FewDescriptorsHoldFewerDirectoriesAhead) {
    if (host_is_windows()) {
        GTEST_SKIP() << "a limit on open files is POSIX only";
    }
    auto make_tree = [](const TempDir& d) {
        for (int i = 0; i < 60; i++) {
            std::string n = std::to_string(i);
            make_dir(d / ("d" + n));
            write_file(d / ("d" + n + "/x.c"), "{\nx" + n + ";\n}\n");
        }
    };
    std::vector<std::string> args = {"/u", "--"};
    for (int i = 0; i < 60; i++) {
        args.push_back("d" + std::to_string(i) + "/x.c");
    }
    const Scenario s = {"names", args, ""};
    TempDir one;
    TempDir many;
    make_tree(one);
    make_tree(many);
    RunOptions opts;
    opts.open_files_limit = 48;
    RunResult a = run_in_tree(one, s, "/j:1");
    opts.cwd = many.path();
    std::vector<std::string> many_args = args;
    many_args.insert(many_args.begin(), "/j:15");
    RunResult b = run_program(KOLV_BIN, many_args, opts);
    EXPECT_EQ(b.err.find("access error"), std::string::npos) << b.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(snapshot_tree(one.path()), snapshot_tree(many.path()));
}

// Under a process limit that leaves the user no further thread, the workers'
// run goes on in the one thread it has and shows and does what /j:1 does. Run
// as a user of its own, since root has no such limit; the sanitizers' own
// threads would be refused too.
TEST(CliWorkers, NoThreadToSpareRunsAsOneWorker) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need threads of their own";
#endif
    if (!running_as_root()) {
        GTEST_SKIP() << "needs root to run kolv as a user under a process limit";
    }
    const int user = 4322;
    TempDir tools;
    std::string why;
    const std::string user_kolv = program_for_user(KOLV_BIN, tools, user, &why);
    if (user_kolv.empty()) {
        GTEST_SKIP() << why;
    }
    TempDir one;
    TempDir eight;
    RunResult runs[2];
    for (int i = 0; i < 2; i++) {
        const TempDir& d = i == 0 ? one : eight;
        make_mixed_tree(d);
        set_owner(d.path(), user, user);
        for (const auto& e : snapshot_tree(d.path())) {
            set_owner(d / e.first, user, user);
        }
        RunOptions opts;
        opts.cwd = d.path();
        opts.uid = user;
        opts.process_limit = i == 0 ? -1 : 1;
        runs[i] = run_program(user_kolv, {"*.*", "/s:2", i == 0 ? "/j:1" : "/j:8"}, opts);
    }
    EXPECT_EQ(runs[1].status, 0);
    EXPECT_EQ(runs[0].out, runs[1].out);
    EXPECT_EQ(runs[0].err, runs[1].err);
    EXPECT_EQ(runs[0].status, runs[1].status);
    EXPECT_EQ(snapshot_tree(one.path()), snapshot_tree(eight.path()));
}

// A source whose backup name is a later file of the same directory: that file
// is a source of the run too, so the backup is refused. The workers, which read
// the later file long before (the first source is large), must show and do the
// same, whether that file was to be formatted or, under /u, was already
// formatted.
TEST(CliWorkers, BackupThatIsALaterFileShowsAsWithOneWorker) {
    std::string large;
    for (int i = 0; i < 20000; i++) {
        large += "{\nx;\n}\n";
    }
    const Scenario scenarios[] = {
        {"backups", {"*.*"}, ""},
        {"changed only", {"*.*", "/u"}, ""},
        {"answers", {"*.*", "/a"}, "y\ny\ny\n"},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        TempDir one;
        TempDir eight;
        for (const TempDir* d : {&one, &eight}) {
            write_file(*d / "x.a", large);
            write_file(*d / "x.bak", "{\n    b;\n}\n");
            write_file(*d / "y.c", "{\ny;\n}\n");
        }
        RunResult a = run_in_tree(one, s, "/j:1");
        RunResult b = run_in_tree(eight, s, "/j:8");
        EXPECT_NE(a.out.find("backup file x.bak is another source file of this run"),
                  std::string::npos)
            << a.out;
        EXPECT_EQ(a.out, b.out);
        EXPECT_EQ(a.err, b.err);
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(snapshot_tree(one.path()), snapshot_tree(eight.path()));
    }
}

// The quit of the answers above falls in a subdirectory (32 files of the top
// ask first), before files that the workers have formatted ahead: those are
// left as they were.
TEST(CliWorkers, QuitLeavesTheLaterFilesAlone) {
    TempDir d;
    make_mixed_tree(d);
    RunOptions opts;
    opts.cwd = d.path();
    opts.input = yes_then_quit(36);
    RunResult r = run_program(KOLV_BIN, {"*.c", "/s:2", "/a", "/bn", "/j:8"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(d / "sub/s3.c"), "{\n    x3;\n}\n");
    EXPECT_EQ(read_file(d / "sub/s4.c"), "{\nx4;\n}\n");
    EXPECT_EQ(read_file(d / "sub/s9.c"), "{\nx9;\n}\n");
    EXPECT_EQ(read_file(d / "sub/deep/d4.c"), "{\n\t\t\ty;\n}\n");
    EXPECT_EQ(read_file(d / "sub/one/x.c"), "{\nonly;\n}\n");
    for (const auto& e : snapshot_tree(d.path())) {
        EXPECT_EQ(e.first.find(".$"), std::string::npos) << e.first;
    }
}

static bool has_temp(const TempDir& d) {
    for (const char* sub : {"", "sub"}) {
        for (const std::string& name : list_dir(d / sub)) {
            if (name.find(".$") != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

// Killed at its first temporary file, or a little later, when several are
// being written at once: every temporary file goes, every source holds its old
// or its new text and every backup the old.
// Ready once a temporary file shows and the delay after it has passed.
struct TempThenDelay {
    const TempDir* dir;
    int delay_ms;
};

static bool temp_then_delay(void* ctx) {
    const TempThenDelay* t = static_cast<const TempThenDelay*>(ctx);
    if (!has_temp(*t->dir)) {
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(t->delay_ms));
    return true;
}

TEST(CliWorkers, SignalRemovesTheTemporaryFileOfEveryWorker) {
    if (host_is_windows()) {
        GTEST_SKIP() << "Ctrl-C reaches only a process of the same console, which the runner "
                        "has not";
    }
    std::string old_text;
    std::string new_text;
    for (int i = 0; i < 150000; i++) {
        old_text += "{\nx;\n}\n";
        new_text += "{\n    x;\n}\n";
    }
    for (int delay_ms : {0, 20, 60}) {
        SCOPED_TRACE("delay " + std::to_string(delay_ms) + " ms");
        TempDir d;
        make_dir(d / "sub");
        std::vector<std::string> names;
        for (int i = 0; i < 12; i++) {
            names.push_back("f" + std::to_string(i) + ".c");
            names.push_back("sub/g" + std::to_string(i) + ".c");
        }
        for (const std::string& name : names) {
            write_file(d / name, old_text);
        }
        // A run that ends on its own before the signal is as good as one ended by it.
        TempThenDelay ready = {&d, delay_ms};
        (void)run_and_terminate(KOLV_BIN, {"*.c", "/s:1", "/j:8"}, d.path(), temp_then_delay,
                                &ready);
        EXPECT_FALSE(has_temp(d));
        for (const std::string& name : names) {
            std::string text = read_file(d / name);
            EXPECT_TRUE(text == old_text || text == new_text) << name;
            std::string backup = d / (name.substr(0, name.size() - 2) + ".bak");
            if (file_exists(backup)) {
                EXPECT_EQ(read_file(backup), old_text) << name;
            }
        }
    }
}
