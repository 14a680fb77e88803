// tests/update_test.cpp - the update cycle of one file: the outcomes and their
// messages, the choice of the temporary name, and the end on a failed allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver/messages.h"
#include "driver/options.h"
#include "driver/search.h"
#include "driver/update.h"
#include "platform/dos_memory.h"
#include "platform/dos_path.h"
#include "tests/test_support.h"
#include "tests/update_support.h"

// Updates single files in a temporary working directory and checks the result, the messages and
// what is left on disk. Where answers are needed, the update runs on the test's own thread with
// its output captured, while a second thread watches for the temporary file and feeds standard
// input. Options, standard input and the working directory belong to the whole process, so tests
// must reset or restore them. Failed allocations are tried in child processes, because they end
// the program.
static const char* const kPrompt = "write updates to file? (y=yes, n=no, a=all, q=quit) ";
static const char* const kSource = "{\nx;\n}\n";
static const char* const kFormatted = "{\n    x;\n}\n";

static bool is_temp_name(const std::string& name) { return name.find(".$") != std::string::npos; }

// A fresh working directory per test; answers reach the update through a pipe
// on standard input, and before each answer the new temporary names are noted.
class UpdateCycle : public ::testing::Test {
protected:
    // The options and the error count are globals that outlive a test, so they are cleared first.
    // The old directory must be read before the change, since TearDown returns to it.
    void SetUp() override {
        reset_options();
        error_count = 0;
        old_cwd_ = current_dir();
        ASSERT_TRUE(change_dir(dir_.path()));
    }
    void TearDown() override {
        reset_stdin();
        ASSERT_TRUE(change_dir(old_cwd_));
    }

    // A second thread feeds the answers, because update_in_cwd blocks this one while it reads
    // standard input. The directory is listed beforehand, so names the test put there do not count
    // as new. With no answers the pipe is closed at once, and a prompt meets end of input.
    int run(const char* path, const std::vector<std::string>& answers) {
        std::vector<std::string> before = list_dir(dir_.path());
        std::set<std::string> old_names(before.begin(), before.end());
        int feed = feed_stdin();
        std::thread writer([&] {
            for (const std::string& answer : answers) {
                // The temporary file exists while the update waits at its prompt, so it has to be
                // looked for before the answer lets the update go on.
                note_new_temps(old_names);
                EXPECT_TRUE(write_feed(feed, answer));
            }
            close_feed(feed);
        });
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int result = update_in_cwd(path);
        out_ = testing::internal::GetCapturedStdout();
        err_ = testing::internal::GetCapturedStderr();
        // The thread uses feed, answers and old_names by reference, so it must end before standard
        // input is put back and they go out of scope.
        writer.join();
        reset_stdin();
        return result;
    }

    // Waits (a few seconds at most) for the temporary file of the cycle.
    void note_new_temps(const std::set<std::string>& old_names) {
        // 500 rounds of 10 ms make about five seconds. Once temps_ holds a name, later answers go
        // out without a wait. After a timeout the answer is still sent, so the update is not left
        // at its prompt.
        for (int i = 0; i < 500 && temps_.empty(); i++) {
            for (const std::string& name : list_dir(dir_.path())) {
                if (is_temp_name(name) && old_names.count(name) == 0) {
                    temps_.push_back(name);
                }
            }
            if (temps_.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }

    TempDir dir_;
    TempDir feed_;
    std::string old_cwd_;
    std::string out_;
    std::string err_;
    std::vector<std::string> temps_;
};

static void make_dir(const TempDir& d, const std::string& name) { make_dir(d / name); }

static void make_read_only(const TempDir& d, const std::string& name) { set_mode(d / name, 0444); }

TEST_F(UpdateCycle, OutcomesAndTheirMessages) {
    const std::string not_updated = "file x.c not updated\n\n";
    const std::string prompt = kPrompt;
    struct Case {
        const char* name;
        const char* source_name;
        const char* source;
        std::function<void(const TempDir&)> setup;
        std::function<void()> opts;
        std::vector<std::string> answers;
        // 0 for an updated file, -1 for one left as it was, -2 when the answer is quit or the
        // input ends at the prompt.
        int result;
        std::string out;
        std::string err;
        std::map<std::string, std::string> files;  // every entry afterwards; "<dir>" for one
    };
    auto none = [](const TempDir&) {};
    auto defaults = [] {};
    auto no_backup = [] { options.opt_backup = 0; };
    auto ask = [] { options.opt_acknowledge = 1; };
    // In the row of invalid answers, an empty line, " y" and "7" are each refused and the question
    // is put again, which makes four prompts and three complaints. A leading blank is therefore
    // not skipped, while the capital in "No" does no harm.
    const Case cases[] = {
        {"backup keeps the old text", "x.c", kSource, none, defaults, {}, 0, "", "",
         {{"x.c", kFormatted}, {"x.bak", kSource}}},
        {"old backup replaced", "x.c", kSource,
         [](const TempDir& d) { write_file(d / "x.bak", "older\n"); }, defaults, {}, 0, "", "",
         {{"x.c", kFormatted}, {"x.bak", kSource}}},
        {"own backup extension", "x.c", kSource, none,
         [] { std::strcpy(options.opt_backup_ext, ".old"); }, {}, 0, "", "",
         {{"x.c", kFormatted}, {"x.old", kSource}}},
        {"no backup", "x.c", kSource, none, no_backup, {}, 0, "", "", {{"x.c", kFormatted}}},
        {"line ends and text after ctrl-z kept", "x.c", "{\r\nx;\r\n}\r\n\x1a{\nrest\r\n",
         none, no_backup, {}, 0, "", "", {{"x.c", "{\r\n    x;\r\n}\r\n\x1a{\nrest\r\n"}}},
        {"unbalanced file still updated", "x.c", "{\nx;\n", none, no_backup, {}, 0,
         "\tmissing brackets/braces at end of file\n", "", {{"x.c", "{\n    x;\n"}}},
        {"answer yes", "x.c", kSource, none, ask, {"yes\n"}, 0, "", prompt,
         {{"x.c", kFormatted}, {"x.bak", kSource}}},
        {"invalid answers, then no", "x.c", kSource, none, ask, {"\n", " y\n", "7\n", "No\n"},
         -1, not_updated, prompt + "invalid input\n" + prompt + "invalid input\n" + prompt +
         "invalid input\n" + prompt, {{"x.c", kSource}}},
        {"answer quit", "x.c", kSource, none, ask, {"quit\n"}, -2, not_updated, prompt,
         {{"x.c", kSource}}},
        {"end of input at the prompt", "x.c", kSource, none, ask, {}, -2, not_updated, prompt,
         {{"x.c", kSource}}},
        {"old backup is a directory", "x.c", kSource,
         [](const TempDir& d) { make_dir(d, "x.bak"); }, defaults, {}, -1,
         "access error on file: x.bak\n" + not_updated, "",
         {{"x.c", kSource}, {"x.bak", "<dir>"}}},
        {"old backup is read-only", "x.c", kSource,
         [](const TempDir& d) {
             write_file(d / "x.bak", "older\n");
             make_read_only(d, "x.bak");
         },
         defaults, {}, -1, "access error on file: x.bak\n" + not_updated, "",
         {{"x.c", kSource}, {"x.bak", "older\n"}}},
        {"read-only source without backup", "x.c", kSource,
         [](const TempDir& d) { make_read_only(d, "x.c"); }, no_backup, {}, -1,
         "access error on file: x.c\nfile not updated\n\n", "", {{"x.c", kSource}}},
        {"source named like its backup", "x.bak", kSource, none, defaults, {}, -1,
         "access error on file: x.bak\nfile x.bak not updated\n\n", "", {{"x.bak", kSource}}},
        {"missing source", "gone.c", kSource, none, defaults, {}, -1, "",
         "access error on file: gone.c\n", {{"x.c", kSource}}},
        {"too deep nesting keeps the source", "x.c", nullptr, none, defaults, {}, -1,
         "\tnesting too deep at line 1\n" + not_updated, "", {}},
    };
    std::string deep(1100, '{');
    deep += "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory, so what the last one left, a directory or a read-only
        // file included, has to go first.
        for (const std::string& name : list_dir(dir_.path())) {
            remove_entry(dir_ / name);
        }
        reset_options();
        c.opts();
        const char* source = c.source != nullptr ? c.source : deep.c_str();
        // For gone.c the text is written to x.c, so the update gets a name that is not there and
        // x.c must stay untouched. Writing comes before setup, which may make the source
        // read-only.
        write_file(dir_ / (c.source_name == std::string("gone.c") ? "x.c" : c.source_name),
                   source);
        c.setup(dir_);
        EXPECT_EQ(run(c.source_name, c.answers), c.result);
        EXPECT_EQ(out_, c.out);
        EXPECT_EQ(err_, c.err);
        std::map<std::string, std::string> files = c.files;
        if (c.source == nullptr) {
            files = {{"x.c", deep}};
        }
        // The map yields its names in sorted order, so list_dir has to return them sorted too:
        // x.bak before x.c. Comparing the whole listing also catches a temporary file left behind.
        std::vector<std::string> names;
        for (const auto& f : files) {
            names.push_back(f.first);
            if (f.second == "<dir>") {
                EXPECT_TRUE(is_dir(dir_ / f.first));
            } else {
                EXPECT_EQ(read_file(dir_ / f.first), f.second) << f.first;
            }
        }
        EXPECT_EQ(list_dir(dir_.path()), names);
    }
}

TEST_F(UpdateCycle, AnswerAllStopsTheQuestions) {
    write_file(dir_ / "x.c", kSource);
    options.opt_acknowledge = 1;
    EXPECT_EQ(run("x.c", {"A\n"}), 0);
    EXPECT_EQ(options.opt_acknowledge, 0);
    write_file(dir_ / "y.c", kSource);
    // Were the question asked again, the closed pipe would end this run with -2. Each call begins
    // a run of its own, so the global option, not the run record, carries the answer over.
    EXPECT_EQ(run("y.c", {}), 0);
    EXPECT_EQ(err_, "");
    EXPECT_EQ(read_file(dir_ / "y.c"), kFormatted);
}

TEST_F(UpdateCycle, TemporaryNameIsTheFirstFreeOne) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> setup;
        const char* backup_ext;
        const char* expected;
        bool posix_only;  // a symbolic link, which Windows cannot make here
    };
    // Names are tried from x.$00 upwards. X.$01 counts as x.$01 even where the host tells them
    // apart, so that row expects x.$02. The dangling link still occupies its name, though a check
    // that follows it finds nothing. With .$00 as backup extension, x.$00 is the backup of x.c, so
    // x.$01 is chosen.
    const Case cases[] = {
        {"nothing taken", [](const TempDir&) {}, ".bak", "x.$00", false},
        {"two files taken",
         [](const TempDir& d) {
             write_file(d / "x.$00", "a");
             write_file(d / "X.$01", "b");
         },
         ".bak", "x.$02", false},
        {"a directory takes the name", [](const TempDir& d) { make_dir(d, "x.$00"); }, ".bak",
         "x.$01", false},
        {"a dangling link takes the name",
         [](const TempDir& d) { ASSERT_TRUE(make_link("nowhere", d / "x.$00", true)); },
         ".bak", "x.$01", true},
        {"never the backup name", [](const TempDir&) {}, ".$00", "x.$01", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.posix_only && host_is_windows()) {
            continue;
        }
        TempDir fresh;
        ASSERT_TRUE(change_dir(fresh.path()));
        write_file(fresh / "x.c", kSource);
        c.setup(fresh);
        std::vector<std::string> before = list_dir(fresh.path());
        options.opt_acknowledge = 1;
        std::strcpy(options.opt_backup_ext, c.backup_ext);
        int feed = feed_stdin();
        std::vector<std::string> seen;
        std::thread writer([&] {
            for (int i = 0; i < 500 && seen.empty(); i++) {
                for (const std::string& name : list_dir(fresh.path())) {
                    if (is_temp_name(name) &&
                        std::find(before.begin(), before.end(), name) == before.end()) {
                        seen.push_back(name);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // Answering no leaves the source and makes no backup, so the directory must end as it
            // was listed before.
            EXPECT_TRUE(write_feed(feed, "n\n"));
            close_feed(feed);
        });
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(update_in_cwd("x.c"), -1);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        writer.join();
        EXPECT_EQ(seen, std::vector<std::string>{c.expected});
        EXPECT_EQ(list_dir(fresh.path()), before);
        reset_stdin();
        ASSERT_TRUE(change_dir(dir_.path()));
    }
}

TEST_F(UpdateCycle, AllTemporaryNamesTaken) {
    write_file(dir_ / "x.c", kSource);
    // Two digits give x.$00 to x.$99, so these 100 files use up the names, and the update must
    // give up instead of going on to a third digit.
    for (int nn = 0; nn < 100; nn++) {
        char name[16];
        std::snprintf(name, sizeof name, "x.$%02d", nn);
        write_file(dir_ / name, "taken");
    }
    std::vector<std::string> before = list_dir(dir_.path());
    EXPECT_EQ(run("x.c", {}), -1);
    EXPECT_EQ(err_, "no free temporary file name for: x.c\n");
    EXPECT_EQ(out_, "file x.c not updated\n\n");
    EXPECT_EQ(list_dir(dir_.path()), before);
    EXPECT_EQ(read_file(dir_ / "x.c"), kSource);
}

// Two runs of one process, each with its own record, one after the other over
// one directory: a backup that a run made is kept from its later files, whatever
// the other run begins or updates meanwhile, and the other run, which did not
// make it, may replace it. x.c and x.h share x.bak, y.c and y.h share y.bak.
TEST_F(UpdateCycle, RunsWithRecordsOfTheirOwnKeepTheirBackupsApart) {
    for (const char* name : {"x.c", "x.h", "y.c", "y.h"}) {
        // Each text contains its file's own name, so a backup shows which source it was made from.
        write_file(dir_ / name, std::string("{\n") + name + ";\n}\n");
    }
    RunRecord first;
    RunRecord second;
    testing::internal::CaptureStdout();
    begin_update_run(first.get());
    EXPECT_EQ(CwdEntry("x.c").update_in(first.get()), UPDATE_REPLACED);
    begin_update_run(second.get());
    EXPECT_EQ(CwdEntry("y.c").update_in(second.get()), UPDATE_REPLACED);
    EXPECT_EQ(CwdEntry("x.h").update_in(first.get()), UPDATE_LEFT);
    EXPECT_EQ(CwdEntry("y.h").update_in(second.get()), UPDATE_LEFT);
    // x.h was refused in first, which had made x.bak from x.c, but goes through in second, whose
    // only backup so far is y.bak. x.bak then holds the text of x.h.
    EXPECT_EQ(CwdEntry("x.h").update_in(second.get()), UPDATE_REPLACED);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "backup file x.bak already holds another file of this run\nfile x.h not updated\n\n"
              "backup file y.bak already holds another file of this run\nfile y.h not updated\n\n");
    EXPECT_EQ(read_file(dir_ / "x.bak"), "{\nx.h;\n}\n");
    EXPECT_EQ(read_file(dir_ / "y.bak"), "{\ny.c;\n}\n");
    EXPECT_EQ(read_file(dir_ / "y.h"), "{\ny.h;\n}\n");
}

// Runs body in a child process in the working directory and gives its exit
// status; body names the directory dir by child_dir(dir).
template <class F>
static int in_child(const std::string& dir, F body) {
    // The lambda captures nothing, so it converts to a plain function pointer; body travels as the
    // untyped context and is cast back to F.
    return run_in_child([](void* ctx) { (*static_cast<F*>(ctx))(); }, &body, dir);
}

// Every allocation of the cycle is made to fail in turn, in a child process, until
// a run gets through: each failure must end the program with status 1 and its
// message, leaving the source as it was and no temporary file.
TEST_F(UpdateCycle, FailedAllocationEndsTheRunCleanly) {
    write_file(dir_ / "x.c", kSource);
    int failures = 0;
    // n selects the allocation that fails. A failed run must leave the source intact, so each
    // round starts from the same file, until a run gets through.
    for (int n = 0; n < 64; n++) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        std::string err_path = feed_ / "err";
        int status = in_child(feed_.path(), [n, feed = feed_.path()] {
            std::freopen((child_dir(feed) + "/err").c_str(), "wb", stderr);
            std::freopen(host_is_windows() ? "NUL" : "/dev/null", "w", stdout);
            options.opt_backup = 0;
            CwdEntry entry("x.c");
            // Set only after entry is built, so that opening the directory is not part of what is
            // made to fail.
            dos_fail_alloc_after(n);
            entry.update();
            dos_fail_alloc_after(-1);
            // _Exit need not flush streams and runs no destructors, so the output is flushed by
            // hand. Status 10 tells a run that got through from the status 1 of a failed
            // allocation.
            std::fflush(nullptr);
            std::_Exit(10);
        });
        if (status == child_not_run) {
            continue;
        }
        if (status == 10) {
            break;
        }
        failures++;
        EXPECT_EQ(status, 1);
        EXPECT_NE(read_file(err_path).find("memory allocation error"), std::string::npos);
        EXPECT_EQ(read_file(dir_ / "x.c"), kSource);
        EXPECT_EQ(list_dir(dir_.path()), std::vector<std::string>{"x.c"});
    }
    EXPECT_GE(failures, 2);
    EXPECT_EQ(read_file(dir_ / "x.c"), kFormatted);
}

// Under /u the output is compared with the source block by block: a difference
// in the last byte of a block, and texts that end at 64 KiB and one byte either
// side, are seen as they are. A text of n bytes here is one line of n - 1
// letters; " x" after it gives the line "x".
TEST_F(UpdateCycle, ChangedOnlyAtTheEdgesOfABlock) {
    auto line = [](size_t n) { return std::string(n - 1, 'z') + "\n"; };
    const size_t block = 65536;
    struct Case {
        std::string name;
        std::string source;
        std::string formatted;
    };
    std::vector<Case> cases;
    for (size_t n : {block - 1, block, block + 1}) {
        std::string size = std::to_string(n);
        cases.push_back({"equal, " + size, line(n), line(n)});
        // For n = 65536 the source is 65535 bytes and " x", 65537 in all, and the output has
        // 65536. They first differ at offset 65535, the last byte of the output, where the source
        // has the blank.
        cases.push_back({"the last of " + size + " bytes differs", line(n - 1) + " x",
                         line(n - 1) + "x"});
    }
    // The first 65535 bytes agree; the next, the last of the block, is a blank in the source and x
    // in the output. The 70000 bytes that follow carry both texts past the first block.
    cases.push_back({"the last byte of the first block differs", line(block - 1) + " x;\n" +
                     line(70000), line(block - 1) + "x;\n" + line(70000)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_options();
        options.opt_backup = 0;
        options.opt_changed_only = 1;
        write_file(dir_ / "x.c", c.source);
        bool same = c.source == c.formatted;
        EXPECT_EQ(run("x.c", {}), same ? 1 : 0);
        EXPECT_EQ(out_, "");
        // Compared inside EXPECT_TRUE so that a failure does not print two texts of about 64 KiB
        // or more.
        EXPECT_TRUE(read_file(dir_ / "x.c") == c.formatted);
        EXPECT_EQ(list_dir(dir_.path()), std::vector<std::string>{"x.c"});
    }
}
