// tests/workers_test.cpp - the walk with a pool of workers, in the process: a
// host call that fails while the printing thread commits gives the output and
// the files that one thread gives, and an allocation that fails at some file
// ends the run there, with every file before it updated, that file and every
// later one untouched and no temporary file left.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "driver/search.h"
#include "platform/dos_fault.h"
#include "platform/dos_listing.h"
#include "platform/dos_memory.h"
#include "platform/dos_process.h"
#include "tests/test_support.h"
#include "tests/update_support.h"

// Files that the engine formats with a conditional, which takes an allocation
// of its own in every pass, in a directory and a subdirectory.
static void make_tree(const TempDir& d, int files) {
    make_dir(d / "sub");
    for (int i = 0; i < files; i++) {
        std::string n = std::to_string(100 + i).substr(1);
        std::string text = "#if A" + n + "\n{\nx;\n}\n#else\n{\ny;\n}\n#endif\n";
        write_file(d / ("f" + n + ".c"), text);
        write_file(d / ("sub/g" + n + ".c"), text);
        if (i % 3 == 0) {
            write_file(d / ("f" + n + ".bak"), "old\n");
        }
    }
}

struct Outcome {
    std::string out;
    std::string err;
    std::map<std::string, std::string> files;
};

class Workers : public ::testing::Test {
protected:
    void SetUp() override { old_cwd_ = current_dir(); }
    void TearDown() override {
        dos_clear_faults();
        ASSERT_TRUE(change_dir(old_cwd_));
    }
    // The directory reads that a walk over *.c of the tree d makes.
    int listing_reads(const TempDir& d, int workers, int subdir_levels) {
        EXPECT_TRUE(change_dir(d.path()));
        reset_options();
        options.opt_subdir_levels = subdir_levels;
        options.opt_workers = workers;
        int before = dos_listing_reads();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        search_sources(RunRecord().get(), "*.c");
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        int reads = dos_listing_reads() - before;
        EXPECT_TRUE(change_dir(old_cwd_));
        return reads;
    }
    // Runs the walk over *.c of a fresh tree with the fault set.
    Outcome run(int workers, dos_call_kind kind, int first, int err, int count = 1,
                const char* named = nullptr) {
        TempDir d;
        make_tree(d, 12);
        EXPECT_TRUE(change_dir(d.path()));
        reset_options();
        options.opt_subdir_levels = 1;
        options.opt_workers = workers;
        error_count = 0;
        dos_fail_call(kind, first, count, err);
        dos_fail_calls_named(named);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        search_sources(RunRecord().get(), "*.c");
        Outcome o;
        o.out = testing::internal::GetCapturedStdout();
        o.err = testing::internal::GetCapturedStderr();
        dos_clear_faults();
        o.files = snapshot_tree(d.path());
        EXPECT_TRUE(change_dir(old_cwd_));
        return o;
    }
    std::string old_cwd_;
};

// A step of one file's commit that fails, whichever thread commits it, gives
// the output and the files that one thread gives: the nth call of a kind on
// that file's names fails. Every third file has an old backup.
TEST_F(Workers, FailedCommitStepsShowAsWithOneThread) {
    struct Case {
        const char* name;
        const char* file;
        dos_call_kind kind;
        int first;
        int err;
        bool seen;  // the run shows the fault
    };
    const Case cases[] = {
        {"no fault", "f04.", DOS_CALL_RENAME, 0, 0, false},
        {"the rename over the old backup", "f03.", DOS_CALL_RENAME, 1, EIO, true},
        {"the source's rename after it", "f06.", DOS_CALL_RENAME, 2, EIO, true},
        {"the source's rename, no old backup", "f05.", DOS_CALL_RENAME, 1, EIO, true},
        {"a link beside an old backup", "f03.", DOS_CALL_LINK, 1, EIO, true},
        {"the link to the backup's name", "f04.", DOS_CALL_LINK, 1, EIO, true},
        {"a link refused: the backup is a copy", "f02.", DOS_CALL_LINK, 1, EPERM, false},
        {"a status", "f07.", DOS_CALL_STATUS, 1, EIO, true},
        {"a later status", "f06.", DOS_CALL_STATUS, 2, EIO, true},
    };
    Outcome clean = run(1, DOS_CALL_RENAME, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome one = run(1, c.kind, c.first, c.err, 1, c.file);
        Outcome eight = run(8, c.kind, c.first, c.err, 1, c.file);
        EXPECT_EQ(c.seen, one.out != clean.out || one.files != clean.files);
        EXPECT_EQ(one.out, eight.out);
        EXPECT_EQ(one.err, eight.err);
        EXPECT_EQ(one.files, eight.files);
    }
}

// Threads that the host refuses from the nth on: the run goes on with those
// it made, down to the printing thread alone, and shows and does what one
// thread does.
TEST_F(Workers, RefusedThreadsShowAsWithOneThread) {
    Outcome one = run(1, DOS_CALL_THREAD, 0, 0);
    for (int first : {1, 2, 5}) {
        SCOPED_TRACE("refused from thread " + std::to_string(first));
        Outcome eight = run(8, DOS_CALL_THREAD, first, EAGAIN, 100);
        EXPECT_EQ(one.out, eight.out);
        EXPECT_EQ(one.err, eight.err);
        EXPECT_EQ(one.files, eight.files);
    }
}

// What a run leaves after a SIGKILL is what lies in the directory at the
// worst moment: at every host call, no more than one temporary file for each
// of the 2 n files prepared ahead and one second name of an old text for each
// thread that commits (the n workers and the printer). The first renames wait,
// so that the workers run as far ahead as they may.
struct TempCount {
    std::string dir;
    std::mutex lock;
    int renames = 0;
    size_t most = 0;
};

static void count_temps(dos_call_kind kind, void* ctx) {
    TempCount* c = static_cast<TempCount*>(ctx);
    size_t temps = 0;
    for (const std::string& name : list_dir(c->dir)) {
        temps += name.find(".$") != std::string::npos;
    }
    bool wait;
    {
        std::lock_guard<std::mutex> hold(c->lock);
        c->most = std::max(c->most, temps);
        wait = kind == DOS_CALL_RENAME && ++c->renames <= 6;
    }
    if (wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST_F(Workers, NoMoreTemporaryFilesThanTheBound) {
    const int workers = 4;
    for (bool backup : {true, false}) {
        SCOPED_TRACE(backup ? "backups" : "no backups");
        TempDir d;
        for (int i = 0; i < 40; i++) {
            write_file(d / ("f" + std::to_string(i) + ".c"), "{\nx;\n}\n");
        }
        ASSERT_TRUE(change_dir(d.path()));
        reset_options();
        options.opt_workers = workers;
        options.opt_backup = backup;
        TempCount count;
        count.dir = d.path();
        dos_set_call_hook(count_temps, &count);
        testing::internal::CaptureStdout();
        search_sources(RunRecord().get(), "*.c");
        testing::internal::GetCapturedStdout();
        dos_clear_faults();
        EXPECT_LE(count.most, static_cast<size_t>(2 * workers + (backup ? workers + 1 : 0)));
        EXPECT_GE(count.most, static_cast<size_t>(workers));
        ASSERT_TRUE(change_dir(old_cwd_));
    }
}

// The workers of a directory share its case-blind index: their creates,
// renames and deletes keep it up to date for one another, so that four of them
// read a directory of many files no more often than one does.
TEST_F(Workers, ShareTheListingOfTheirDirectory) {
    int reads[2];
    for (int workers : {1, 4}) {
        TempDir d;
        for (int i = 0; i < 400; i++) {
            write_file(d / ("f" + std::to_string(i) + ".c"), "{\nx;\n}\n");
        }
        reads[workers == 1 ? 0 : 1] = listing_reads(d, workers, 0);
        EXPECT_EQ(list_dir(d.path()).size(), 800u);
    }
    // A listing read within a clock tick of a change is read once more; the
    // room of two is for that, not for a read per change.
    EXPECT_LE(reads[1], reads[0] + 2) << "one worker: " << reads[0];
}

// Where the workers update the files of several small directories at once,
// each directory keeps its index: eight of them read the directories no more
// often than one worker does.
TEST_F(Workers, ShareTheListingsOfSmallDirectories) {
    int reads[2];
    for (int workers : {1, 8}) {
        TempDir d;
        for (int i = 0; i < 30; i++) {
            std::string sub = "d" + std::to_string(i);
            make_dir(d / sub);
            for (int j = 0; j < 6; j++) {
                write_file(d / (sub + "/f" + std::to_string(j) + ".c"), "{\nx;\n}\n");
            }
        }
        // Past the clock tick of the last change, so that no listing is read again.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        reads[workers == 1 ? 0 : 1] = listing_reads(d, workers, 1);
        EXPECT_EQ(list_dir(d / "d29").size(), 12u);
    }
    EXPECT_LE(reads[1], reads[0] + 2) << "one worker: " << reads[0];
}

// Runs the walk over *.c of d with eight workers in a child process, so that
// the end of the run ends only the child, its streams written to out_path and
// err_path (in one directory); arm sets the child's options and hooks first.
// Returns the child's exit status: 10 when the walk gets through.
template <class F>
static int walk_in_child(const TempDir& d, const std::string& out_path,
                         const std::string& err_path, F arm) {
    std::string back = current_dir();
    EXPECT_TRUE(change_dir(d.path()));
    std::string feed = out_path.substr(0, out_path.rfind('/'));
    auto body = [&] {
        std::string there = child_dir(feed);
        std::freopen((there + out_path.substr(feed.size())).c_str(), "wb", stdout);
        std::freopen((there + err_path.substr(feed.size())).c_str(), "wb", stderr);
        reset_options();
        options.opt_workers = 8;
        arm();
        search_sources(RunRecord().get(), "*.c");
        std::fflush(nullptr);
        std::_Exit(10);
    };
    int status = run_in_child([](void* ctx) { (*static_cast<decltype(body)*>(ctx))(); }, &body,
                              feed);
    EXPECT_TRUE(change_dir(back));
    return status;
}

TEST_F(Workers, FailedAllocationEndsTheRunAtItsFile) {
    TempDir feed;
    int failures = 0;
    for (int n = 0; n < 400; n += 7) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        TempDir d;
        make_tree(d, 10);
        std::string out_path = feed / "out";
        std::string err_path = feed / "err";
        int status = walk_in_child(d, out_path, err_path, [n] {
            options.opt_subdir_levels = 1;
            dos_fail_alloc_after(n);
        });
        if (status == child_not_run) {
            continue;
        }
        if (status == 10) {
            break;
        }
        failures++;
        ASSERT_EQ(status, 1);
        EXPECT_NE(read_file(err_path).find("memory allocation error"), std::string::npos);
        // The name lines tell how far the run came: every file before the last
        // one named is updated, and every one after it untouched; the last one
        // may be either, as the failure may come after its update.
        std::vector<std::string> named;
        std::string out = read_file(out_path);
        for (size_t at = 0; (at = out.find(".c\n", at)) != std::string::npos; at += 3) {
            size_t start = out.rfind('\n', at - 1);
            named.push_back(out.substr(start == std::string::npos ? 0 : start + 1,
                                       at + 2 - (start == std::string::npos ? 0 : start + 1)));
        }
        std::string last = named.empty() ? "" : named.back();
        bool reached = named.empty();
        for (const auto& e : snapshot_tree(d.path())) {
            EXPECT_EQ(e.first.find(".$"), std::string::npos) << e.first;
            std::string dos_name = e.first;
            for (char& c : dos_name) {
                c = c == '/' ? '\\' : c;
            }
            if (dos_name.size() < 2 || dos_name.substr(dos_name.size() - 2) != ".c") {
                continue;
            }
            bool untouched = e.second.find("\n{\nx;\n}\n") != std::string::npos;
            if (dos_name != last) {
                EXPECT_EQ(untouched, reached) << e.first << " after " << last;
            }
            reached = reached || dos_name == last;
        }
    }
    EXPECT_GE(failures, 5);
}

// A worker's messages that find no room to be kept are a memory failure of
// their file: the run ends with the memory message at that file, every file
// before it updated, that one and every later one untouched, no temporary
// file left. In a child process, as above.
TEST_F(Workers, CaptureOutOfMemoryEndsTheRunAtItsFile) {
    TempDir feed;
    for (int n : {0, 3, 7}) {
        SCOPED_TRACE("capture growth " + std::to_string(n));
        TempDir d;
        for (int i = 0; i < 12; i++) {
            // Each one's pass reports the brace too many.
            write_file(d / ("f" + std::to_string(100 + i).substr(1) + ".c"), "{\nx;\n}\n}\n");
        }
        std::string out_path = feed / "out";
        std::string err_path = feed / "err";
        int status = walk_in_child(d, out_path, err_path, [n] { console_fail_capture_after(n); });
        if (status == child_not_run) {
            continue;
        }
        EXPECT_EQ(status, 1);
        std::string err = read_file(err_path);
        std::string alloc = "memory allocation error\n";
        EXPECT_TRUE(err.size() >= alloc.size() && err.substr(err.size() - alloc.size()) == alloc)
            << err;
        // The last name line is the file that failed.
        std::string out = read_file(out_path);
        size_t end = out.rfind(".c\n");
        ASSERT_NE(end, std::string::npos) << out;
        size_t start = out.rfind('\n', end);
        std::string last = out.substr(start == std::string::npos ? 0 : start + 1,
                                      end + 2 - (start == std::string::npos ? 0 : start + 1));
        for (const auto& e : snapshot_tree(d.path())) {
            EXPECT_EQ(e.first.find(".$"), std::string::npos) << e.first;
            if (e.first.size() < 2 || e.first.substr(e.first.size() - 2) != ".c") {
                continue;
            }
            bool untouched = e.second.find("{\nx;\n") != std::string::npos;
            EXPECT_EQ(untouched, e.first >= last) << e.first << " at " << last;
        }
    }
}

// A signal that comes while the workers commit ends the run only after every
// file that was updated has been named, in order: the name lines are exactly
// the files whose text changed, and no temporary file is left. The signal is
// sent to the process at the nth rename, on whichever thread makes it.
#ifndef _WIN32
static int signal_at_rename = 0;

static void signal_on_rename(dos_call_kind kind, void*) {
    static std::atomic<int> renames{0};
    if (kind == DOS_CALL_RENAME && ++renames == signal_at_rename) {
        kill(getpid(), SIGTERM);
    }
}

#endif

TEST_F(Workers, SignalNamesEveryFileUpdatedAndNoOther) {
    if (host_is_windows()) {
        GTEST_SKIP() << "POSIX signals; on Windows the console's events, which a test has no "
                        "console to send";
    }
#ifndef _WIN32
    TempDir feed;
    const std::string old_text = "{\nx;\n}\n";
    // The 60 files lie in one directory, or in six: then the files of several
    // directories are in flight when the signal comes.
    for (int dirs : {1, 6})
    for (bool backup : {false, true}) {
        for (int n : {1, 6, 20}) {
            SCOPED_TRACE(std::to_string(dirs) + " directories, " +
                         (backup ? "backups" : "no backups") + ", rename " + std::to_string(n));
            TempDir d;
            for (int k = 1; k < dirs; k++) {
                make_dir(d / ("s" + std::to_string(k)));
            }
            for (int i = 0; i < 60; i++) {
                int k = i % dirs;
                std::string sub = k == 0 ? "" : "s" + std::to_string(k) + "/";
                write_file(d / (sub + "f" + std::to_string(100 + i).substr(1) + ".c"), old_text);
            }
            std::string out_path = feed / "out";
            std::string err_path = feed / "err";
            int status = walk_in_child(d, out_path, err_path, [n, backup] {
                options.opt_subdir_levels = 1;
                options.opt_backup = backup;
                signal_at_rename = n;
                dos_install_signal_cleanup();
                dos_set_call_hook(signal_on_rename, nullptr);
            });
            ASSERT_EQ(status, 128 + SIGTERM);
            std::vector<std::string> named;
            std::string out = read_file(out_path);
            for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
                std::string name = out.substr(at, end - at);
                std::replace(name.begin(), name.end(), '\\', '/');
                named.push_back(name);
            }
            std::vector<std::string> updated;
            for (const auto& e : snapshot_tree(d.path())) {
                EXPECT_EQ(e.first.find(".$"), std::string::npos) << e.first;
                if (e.first.size() > 2 && e.first.substr(e.first.size() - 2) == ".c" &&
                    e.second.find(old_text) == std::string::npos) {
                    updated.push_back(e.first);
                }
            }
            EXPECT_FALSE(updated.empty());
            EXPECT_LT(updated.size(), 60u);
            // snapshot_tree lists in order, as the walk does a directory; the
            // host lists the subdirectories in an order of its own.
            if (dirs > 1) {
                std::sort(named.begin(), named.end());
            }
            EXPECT_EQ(named, updated);
        }
    }
#endif
}

// Two names of one directory, each a pattern of its own, whose files share a
// backup name: the later one's commit waits for the earlier one's, even while
// that one is slow to rename (the first rename of the run takes its time), so
// that the later one finds the backup made and is not updated, as with one
// thread.
static std::atomic<int> renames_seen{0};

static void slow_first_rename(dos_call_kind kind, void*) {
    if (kind == DOS_CALL_RENAME && renames_seen++ == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

TEST_F(Workers, BackupNameOfAnEarlierPatternIsTakenInTurn) {
    Outcome seen[2];
    for (int workers : {1, 8}) {
        TempDir d;
        write_file(d / "f.c", "{\nc;\n}\n");
        write_file(d / "f.h", "{\nh;\n}\n");
        write_file(d / "f.bak", "old\n");
        ASSERT_TRUE(change_dir(d.path()));
        reset_options();
        options.opt_workers = workers;
        error_count = 0;
        renames_seen = 0;
        dos_set_call_hook(slow_first_rename, nullptr);
        char c_name[] = "f.c";
        char h_name[] = "f.h";
        char* const patterns[] = {c_name, h_name};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(search_patterns(RunRecord().get(), patterns, 2), 0);
        Outcome& o = seen[workers == 1 ? 0 : 1];
        o.out = testing::internal::GetCapturedStdout();
        o.err = testing::internal::GetCapturedStderr();
        dos_clear_faults();
        o.files = snapshot_tree(d.path());
        ASSERT_TRUE(change_dir(old_cwd_));
    }
    EXPECT_NE(seen[0].out.find("f.bak"), std::string::npos) << seen[0].out;
    EXPECT_EQ(seen[0].out, seen[1].out);
    EXPECT_EQ(seen[0].err, seen[1].err);
    EXPECT_EQ(seen[0].files, seen[1].files);
}
