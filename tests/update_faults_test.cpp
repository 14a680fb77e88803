// tests/update_faults_test.cpp - the update cycle when a host call fails or the
// tree changes at the worst moment. Every step of the cycle is made to fail in
// turn through the platform's fault hook; afterwards every source holds its old
// or its new text under its own name, the backup is as promised and no
// temporary file is left. A directory swapped for a link at any host call of a
// walk is never followed.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "driver/search.h"
#include "driver/update.h"
#include "platform/dos_fault.h"
#include "tests/test_support.h"
#include "tests/update_support.h"

static const char* const kSource = "{\nx;\n}\n";
static const char* const kFormatted = "{\n    x;\n}\n";

// Runs in a fresh working directory; stdout and stderr are captured.
class UpdateFaults : public ::testing::Test {
protected:
    void SetUp() override {
        reset_options();
        error_count = 0;
        old_cwd_ = current_dir();
    }
    void TearDown() override {
        dos_clear_faults();
        set_answer_source(nullptr);
        ASSERT_TRUE(change_dir(old_cwd_));
    }
    std::map<std::string, std::string> files(const TempDir& d) {
        std::map<std::string, std::string> got;
        for (const std::string& name : list_dir(d.path())) {
            got[name] = read_file(d / name);
        }
        return got;
    }
    std::string old_cwd_;
};

struct Fault {
    dos_call_kind kind;
    int first;
    int count;
    int err;
};

TEST_F(UpdateFaults, EveryFailedStepKeepsTheText) {
    using Files = std::map<std::string, std::string>;
    const Files with_old_backup = {{"x.c", kSource}, {"x.bak", "older\n"}};
    const Files source_only = {{"x.c", kSource}};
    const Files updated = {{"x.c", kFormatted}, {"x.bak", kSource}};
    const Files both_old = {{"x.c", kSource}, {"x.bak", kSource}};
    const std::string access = "access error on file: x.c\nfile not updated\n\n";
    const std::string not_updated = "file x.c not updated\n\n";
    const Fault no_links = {DOS_CALL_LINK, 1, 1, EOPNOTSUPP};
    const Fault refused = {DOS_CALL_LINK, 1, 1, EPERM};
    struct Case {
        const char* name;
        bool backup;
        std::vector<Fault> faults;
        int result;
        std::string out;
        std::string err;
        Files after;
    };
    const Case cases[] = {
        {"no fault", true, {}, 0, "", "", updated},
        {"temporary file cannot be created", true, {{DOS_CALL_CREATE, 1, 1, EACCES}}, -1, "",
         "access error on file: x.$00\n", with_old_backup},
        {"temporary name taken meanwhile", true, {{DOS_CALL_CREATE, 1, 1, EEXIST}}, 0, "", "",
         updated},
        {"write fails", true, {{DOS_CALL_WRITE, 1, 1, ENOSPC}}, -1, not_updated, "",
         with_old_backup},
        {"close of the temporary file fails", true, {{DOS_CALL_CLOSE, 1, 1, EIO}}, -1,
         not_updated, "", with_old_backup},
        {"old backup cannot be replaced", true, {{DOS_CALL_RENAME, 1, 1, EACCES}}, -1,
         "access error on file: x.bak\n" + not_updated, "", with_old_backup},
        {"source cannot be checked before the replace", true, {{DOS_CALL_STATUS, 2, 1, EIO}},
         -1, access, "", with_old_backup},
        {"link fails", true, {{DOS_CALL_LINK, 1, 1, EIO}}, -1, access, "", with_old_backup},
        {"second name taken meanwhile", true, {{DOS_CALL_LINK, 1, 1, EEXIST}}, 0, "", "",
         updated},
        {"new backup cannot be checked after the link", true, {{DOS_CALL_STATUS, 3, 1, EIO}},
         -1, access, "", with_old_backup},
        {"temporary file to source fails, the backup holds the source's text", true,
         {{DOS_CALL_RENAME, 2, 1, EIO}}, -1, access, "", both_old},
        {"link refused: the backup is a copy", true, {refused}, 0, "", "", updated},
        {"too many links: the backup is a copy", true, {{DOS_CALL_LINK, 1, 1, EMLINK}}, 0, "",
         "", updated},
        {"link across mounts: the backup is a copy", true, {{DOS_CALL_LINK, 1, 1, EXDEV}}, 0,
         "", "", updated},
        {"link refused, the copy cannot be created", true,
         {refused, {DOS_CALL_CREATE, 2, 1, EACCES}}, -1, access, "", with_old_backup},
        {"link refused, the copy's name taken meanwhile", true,
         {refused, {DOS_CALL_CREATE, 2, 1, EEXIST}}, 0, "", "", updated},
        {"link refused, the copy cannot be written", true,
         {refused, {DOS_CALL_WRITE, 2, 1, ENOSPC}}, -1, access, "", with_old_backup},
        {"link refused, the copy cannot take the backup's name", true,
         {refused, {DOS_CALL_RENAME, 1, 1, EACCES}}, -1,
         "access error on file: x.bak\n" + not_updated, "", with_old_backup},
        {"no hard links: two renames", true, {no_links}, 0, "", "", updated},
        {"no hard links: source to backup fails", true,
         {no_links, {DOS_CALL_RENAME, 1, 1, EACCES}}, -1, access, "", with_old_backup},
        {"no hard links: temporary file to source fails, backup goes back", true,
         {no_links, {DOS_CALL_RENAME, 2, 1, EIO}}, -1, access, "", source_only},
        {"no hard links: the way back fails too, the backup keeps the text", true,
         {no_links, {DOS_CALL_RENAME, 2, 2, EIO}}, -1, access, "", {{"x.bak", kSource}}},
        {"without backup: rename fails", false, {{DOS_CALL_RENAME, 1, 1, EIO}}, -1, access, "",
         with_old_backup},
        {"without backup: write fails", false, {{DOS_CALL_WRITE, 1, 1, EFBIG}}, -1, not_updated,
         "", with_old_backup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(change_dir(dir.path()));
        write_file(dir / "x.c", kSource);
        write_file(dir / "x.bak", "older\n");
        reset_options();
        options.opt_backup = c.backup ? 1 : 0;
        dos_clear_faults();
        for (const Fault& f : c.faults) {
            dos_fail_call(f.kind, f.first, f.count, f.err);
        }
        CwdEntry entry("x.c");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int result = entry.update();
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        dos_clear_faults();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
        Files after = c.after;
        if (!c.backup && c.result == 0) {
            after.erase("x.bak");
        }
        EXPECT_EQ(files(dir), after);
    }
}

// Before every host call of an update, the source's name holds its old or its
// new text: also where the link of the backup is refused (another user's file
// under protected links, a file with as many names as it may have, another
// mount), which makes the backup a copy with the source's mode.
struct SourceWatch {
    std::string source;
    int calls;
    int empty;  // calls before which the source's name held neither text
};

static void watch_source(dos_call_kind, void* ctx) {
    SourceWatch* w = static_cast<SourceWatch*>(ctx);
    w->calls++;
    std::string text = file_exists(w->source) ? read_file(w->source) : "";
    if (text != kSource && text != kFormatted) {
        w->empty++;
    }
}

TEST_F(UpdateFaults, SourceNameHoldsATextWhenTheLinkIsRefused) {
    for (int err : {0, EPERM, EMLINK, EXDEV}) {
        SCOPED_TRACE("link error " + std::to_string(err));
        TempDir dir;
        ASSERT_TRUE(change_dir(dir.path()));
        write_file(dir / "x.c", kSource);
        set_mode(dir / "x.c", 0640);
        write_file(dir / "x.bak", "older\n");
        reset_options();
        if (err != 0) {
            dos_fail_call(DOS_CALL_LINK, 1, 1, err);
        }
        SourceWatch w = {dir / "x.c", 0, 0};
        dos_set_call_hook(watch_source, &w);
        testing::internal::CaptureStdout();
        search_sources(RunRecord().get(), "*.c");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "x.c\n");
        dos_clear_faults();
        EXPECT_GT(w.calls, 3);
        EXPECT_EQ(w.empty, 0);
        EXPECT_EQ(files(dir), (std::map<std::string, std::string>{{"x.c", kFormatted},
                                                                  {"x.bak", kSource}}));
        // Windows keeps the read-only attribute alone, here clear.
        EXPECT_EQ(file_mode(dir / "x.bak"), host_is_windows() ? 0644 : 0640);
    }
}

// Answers come from the settable source: a declined update leaves everything,
// the temporary file included, as it was.
TEST_F(UpdateFaults, AnswersFromTheSettableSource) {
    TempDir dir;
    ASSERT_TRUE(change_dir(dir.path()));
    write_file(dir / "x.c", kSource);
    FILE* in = text_source("maybe\nn\n");
    ASSERT_NE(in, nullptr);
    set_answer_source(in);
    options.opt_acknowledge = 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(update_in_cwd("x.c"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "file x.c not updated\n\n");
    std::string prompt = "write updates to file? (y=yes, n=no, a=all, q=quit) ";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), prompt + "invalid input\n" + prompt);
    set_answer_source(nullptr);
    std::fclose(in);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"x.c"});
}

// A failed directory read ends that listing early and is reported as an error
// of the run: what was listed is updated, nothing else is touched, and the
// walk goes on with the next directory.
TEST_F(UpdateFaults, FailedDirectoryReadEndsTheListing) {
    TempDir dir;
    ASSERT_TRUE(change_dir(dir.path()));
    make_dir(dir / "sub");
    write_file(dir / "a.c", kSource);
    write_file(dir / "sub/b.c", kSource);
    options.opt_backup = 0;
    options.opt_subdir_levels = 1;
    dos_fail_call(DOS_CALL_READ_DIR, 1, 1, EIO);
    error_count = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    search_sources(RunRecord().get(), "*.c");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sub\\b.c\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "access error on file: .\n");
    EXPECT_EQ(error_count, 1);
    EXPECT_EQ(read_file(dir / "a.c"), kSource);
    EXPECT_EQ(read_file(dir / "sub/b.c"), kFormatted);
}

#ifndef _WIN32
// The swap of a subdirectory for a link to another directory, made at the nth
// host call of a walk for every n until the walk makes fewer calls: the walk
// goes on in the directory it opened, or does not enter the link, and the other
// directory is never written.
struct Swap {
    std::string base;
    int at;
    int calls;
};

static void swap_at_nth_call(dos_call_kind, void* ctx) {
    Swap* s = static_cast<Swap*>(ctx);
    if (++s->calls != s->at) {
        return;
    }
    std::string sub = s->base + "/tree/sub";
    ASSERT_EQ(rename(sub.c_str(), (sub + ".away").c_str()), 0);
    ASSERT_EQ(symlink((s->base + "/victim").c_str(), sub.c_str()), 0);
}

// Under /d nothing is written, and the walk must not show the other
// directory's text either.
TEST_F(UpdateFaults, DirectorySwappedForALinkIsNeverFollowed) {
    const std::string secret = "{\nsecret;\n}\n";
    for (int check : {CHECK_NONE, CHECK_DIFF}) {
        int swaps = 0;
        for (int at = 1; at < 200; at++) {
            SCOPED_TRACE((check ? "diff, swap at call " : "swap at call ") + std::to_string(at));
            TempDir dir;
            ASSERT_TRUE(change_dir(dir.path()));
            for (const char* d : {"tree", "tree/sub", "victim"}) {
                ASSERT_EQ(mkdir((dir / d).c_str(), 0755), 0);
            }
            write_file(dir / "tree/a.c", kSource);
            write_file(dir / "tree/sub/z.c", kSource);
            write_file(dir / "victim/z.c", secret);
            reset_options();
            options.opt_subdir_levels = 1;
            options.opt_check = check;
            Swap swap = {dir.path(), at, 0};
            dos_set_call_hook(swap_at_nth_call, &swap);
            testing::internal::CaptureStdout();
            search_sources(RunRecord().get(), "tree\\*.c");
            std::string out = testing::internal::GetCapturedStdout();
            dos_clear_faults();
            EXPECT_EQ(out.find("secret"), std::string::npos) << out;
            EXPECT_EQ(list_dir(dir / "victim"), std::vector<std::string>{"z.c"});
            EXPECT_EQ(read_file(dir / "victim/z.c"), secret);
            if (swap.calls < at) {
                break;  // the walk made fewer calls: every moment has been tried
            }
            swaps++;
            std::string z = read_file(dir / "tree/sub.away/z.c");
            EXPECT_TRUE(z == kSource || z == kFormatted) << z;
            for (const std::string& name : list_dir(dir / "tree/sub.away")) {
                EXPECT_TRUE(name == "z.c" || name == "z.bak") << name;
            }
        }
        EXPECT_GE(swaps, check ? 3 : 10);
    }
}
#else
TEST_F(UpdateFaults, DirectorySwappedForALinkIsNeverFollowed) {
    GTEST_SKIP() << "the directory is swapped for a symbolic link, which Windows cannot make here";
}
#endif

// Another process changes the tree at the nth host call after the listing (a
// directory read is not counted), for every n until the update makes fewer
// calls, with backups (a second name of the old text, or a copy where the
// link is refused) and without. Whatever the moment, the update never takes
// another entry for the one the listing found: M.H, which differs from m.h in
// case only, is never touched when m.h is renamed away (as another run renames
// a source to its backup). And another program's change always wins: a source
// replaced by another file, or written in place (rewritten at the same size with
// its modification time put back, rewritten longer, emptied), keeps the other
// program's text from that moment on. Those texts are their own formatted text,
// so that it does not matter whether the change came before the source was read.
// The one change that is not seen: one that keeps the size and puts the
// modification time back, made once the backup's second name is under way,
// moves nothing but the change time, which that name moves as well (a copy
// moves nothing). A backup that is a copy holds the text that was read, or
// is not made.
// (Before the listing, M.H is the entry of the name m.h when m.h is gone: that
// is no fault.)
struct Meddle {
    std::string base;
    int at;
    int calls;
    void (*act)(const std::string& base);
    bool after_link;  // the change came once the backup's second name was being made
    bool after_open;  // the change came once the source was read (its temporary file made)
};

// Writes text over the start of path in place, keeping its other bytes.
static void write_in_place(const std::string& path, const std::string& text, bool truncate) {
    FILE* f = std::fopen(path.c_str(), truncate ? "wb" : "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
    ASSERT_EQ(std::fclose(f), 0);
}

#ifndef _WIN32
static void meddle_at_nth_call(dos_call_kind kind, void* ctx) {
    Meddle* m = static_cast<Meddle*>(ctx);
    if (kind == DOS_CALL_LINK && m->calls < m->at) {
        m->after_link = true;
    }
    if (kind == DOS_CALL_CREATE && m->calls < m->at) {
        m->after_open = true;
    }
    if (kind != DOS_CALL_READ_DIR && ++m->calls == m->at) {
        m->act(m->base);
    }
}

TEST_F(UpdateFaults, AnotherProgramsChangeAlwaysWins) {
    struct Case {
        const char* name;
        void (*act)(const std::string& base);
        bool wins;         // m.h holds the text below once the change was made
        std::string text;
        bool time_put_back;
        std::map<std::string, std::vector<std::string>> allowed;  // name: texts it may hold
    };
    const std::string m_old = "{\nm;\n}\n", m_new = "{\n    m;\n}\n";
    const std::string twin = "{\nM;\n}\n";
    const Case cases[] = {
        {"m.h renamed away",
         [](const std::string& base) {
             ASSERT_EQ(rename((base + "/m.h").c_str(), (base + "/m.gone").c_str()), 0);
         },
         false, "", false,
         {{"m.h", {m_old, m_new}}, {"m.gone", {m_old, m_new}}, {"m.bak", {m_old}}}},
        {"m.h replaced by another file",
         [](const std::string& base) {
             write_file(base + "/m.new", "other;\n");
             ASSERT_EQ(rename((base + "/m.new").c_str(), (base + "/m.h").c_str()), 0);
         },
         true, "other;\n", false, {{"m.bak", {m_old, "other;\n"}}}},
        {"m.h rewritten in place at its size, its time put back",
         [](const std::string& base) {
             std::string path = base + "/m.h";
             struct stat st;
             ASSERT_EQ(stat(path.c_str(), &st), 0);
             write_in_place(path, "other;\n", false);
             struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         true, "other;\n", true, {{"m.bak", {m_old, "other;\n"}}}},
        {"m.h rewritten longer in place",
         [](const std::string& base) { write_in_place(base + "/m.h", "a;\nb;\nc;\n", true); },
         true, "a;\nb;\nc;\n", false, {{"m.bak", {m_old, "a;\nb;\nc;\n"}}}},
        {"m.h emptied",
         [](const std::string& base) { ASSERT_EQ(truncate((base + "/m.h").c_str(), 0), 0); },
         true, "", false, {{"m.bak", {m_old, ""}}}},
    };
    enum { LINKED, COPIED, NO_BACKUP };
    for (int backup : {LINKED, COPIED, NO_BACKUP}) {
        const char* how[] = {"", ", backup copied", ", no backup"};
        for (const Case& c : cases) {
            int meddled = 0;
            for (int at = 1; at < 200; at++) {
                SCOPED_TRACE(std::string(c.name) + how[backup] + ", at call " +
                             std::to_string(at));
                TempDir dir;
                ASSERT_TRUE(change_dir(dir.path()));
                write_file(dir / "m.h", m_old);
                write_file(dir / "M.H", twin);
                reset_options();
                options.opt_backup = backup != NO_BACKUP;
                Meddle m = {dir.path(), at, 0, c.act, false, false};
                dos_set_call_hook(meddle_at_nth_call, &m);
                if (backup == COPIED) {
                    dos_fail_call(DOS_CALL_LINK, 1, 1, EPERM);
                }
                testing::internal::CaptureStdout();
                search_sources(RunRecord().get(), "*.h");
                testing::internal::GetCapturedStdout();
                dos_clear_faults();
                bool done = m.calls >= at;
                std::map<std::string, std::vector<std::string>> allowed = c.allowed;
                allowed["M.H"] = {twin};
                if (c.wins) {
                    allowed["m.h"] = {done ? c.text : m_new};
                }
                if (c.time_put_back && m.after_link && backup == LINKED) {
                    allowed["m.h"] = {c.text, m_new};
                }
                if (backup == COPIED && m.after_open) {
                    allowed["m.bak"] = {m_old};
                }
                for (const std::string& name : list_dir(dir.path())) {
                    auto it = allowed.find(name);
                    ASSERT_NE(it, allowed.end()) << name;
                    std::string text = read_file(dir / name);
                    bool ok = false;
                    for (const std::string& t : it->second) {
                        ok = ok || text == t;
                    }
                    EXPECT_TRUE(ok) << name << ": " << text;
                }
                if (!done) {
                    break;
                }
                meddled++;
            }
            EXPECT_GE(meddled, 5) << c.name;
        }
    }
}

// Another program makes the backup's name at the nth host call, where no old
// backup was there: the update never loses a text. Either it goes on, and the
// backup holds the source's old text, or it is refused and the other program's
// file keeps the name; no temporary name is left. A read-only file there is an
// old backup that is never replaced, however late it came.
static void make_other_backup(const std::string& base, bool read_only) {
    write_file(base + "/m.new", "other;\n");
    if (read_only) {
        ASSERT_EQ(chmod((base + "/m.new").c_str(), 0444), 0);
    }
    ASSERT_EQ(rename((base + "/m.new").c_str(), (base + "/m.bak").c_str()), 0);
}

TEST_F(UpdateFaults, BackupNameMadeMeanwhileLosesNoText) {
    const std::string m_old = "{\nm;\n}\n", m_new = "{\n    m;\n}\n", other = "other;\n";
    for (bool read_only : {false, true}) {
        int meddled = 0;
        for (int at = 1; at < 100; at++) {
            SCOPED_TRACE((read_only ? "read-only, at call " : "at call ") + std::to_string(at));
            TempDir dir;
            ASSERT_TRUE(change_dir(dir.path()));
            write_file(dir / "m.h", m_old);
            reset_options();
            options.opt_backup = true;
            Meddle m = {dir.path(), at, 0,
                        read_only ? [](const std::string& base) { make_other_backup(base, true); }
                                  : [](const std::string& base) { make_other_backup(base, false); },
                        false, false};
            dos_set_call_hook(meddle_at_nth_call, &m);
            testing::internal::CaptureStdout();
            search_sources(RunRecord().get(), "*.h");
            testing::internal::GetCapturedStdout();
            dos_clear_faults();
            bool done = m.calls >= at;
            EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"m.bak", "m.h"}));
            std::string h = read_file(dir / "m.h"), bak = read_file(dir / "m.bak");
            EXPECT_TRUE(h == m_old || h == m_new) << h;
            if (read_only && done) {
                EXPECT_EQ(bak, other);
            } else {
                EXPECT_TRUE(h == m_new ? bak == m_old || bak == other : bak == other) << bak;
            }
            if (!done) {
                break;
            }
            meddled++;
        }
        EXPECT_GE(meddled, 5);
    }
}
#else
TEST_F(UpdateFaults, AnotherProgramsChangeAlwaysWins) {
    GTEST_SKIP() << "its cases turn on two names that differ in case only and on a "
                    "modification time put back to the nanosecond";
}
#endif

#ifndef _WIN32
// A second run over the same tree, made whole in a child process at the nth
// host call of the first, for every n until the first makes fewer calls: each
// step of one run meets the other's finished update. Both runs keep backups, so
// one may find the backup that the other made a moment ago. Afterwards the
// source holds its old or its formatted text, the backup holds a text that was
// once the source's (the second run always makes one) and no temporary-form
// file is left.
struct SecondRun {
    int at;
    int calls;
};

static void second_run_at_nth_call(dos_call_kind, void* ctx) {
    SecondRun* r = static_cast<SecondRun*>(ctx);
    if (++r->calls != r->at) {
        return;
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dos_clear_faults();
        reset_options();
        search_sources(RunRecord().get(), "*.c");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(UpdateFaults, TwoRunsWithBackupsKeepTheOldText) {
    for (bool old_backup : {false, true}) {
        int interleaved = 0;
        for (int at = 1; at < 200; at++) {
            SCOPED_TRACE(std::string(old_backup ? "old backup, " : "") + "second run at call " +
                         std::to_string(at));
            TempDir dir;
            ASSERT_TRUE(change_dir(dir.path()));
            write_file(dir / "x.c", kSource);
            if (old_backup) {
                write_file(dir / "x.bak", "older\n");
            }
            reset_options();
            SecondRun r = {at, 0};
            dos_set_call_hook(second_run_at_nth_call, &r);
            testing::internal::CaptureStdout();
            search_sources(RunRecord().get(), "*.c");
            testing::internal::GetCapturedStdout();
            dos_clear_faults();
            EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"x.bak", "x.c"}));
            std::string source = read_file(dir / "x.c");
            EXPECT_TRUE(source == kSource || source == kFormatted) << source;
            std::string backup = read_file(dir / "x.bak");
            EXPECT_TRUE(backup == kSource || backup == kFormatted) << backup;
            if (r.calls < at) {
                break;
            }
            interleaved++;
        }
        EXPECT_GE(interleaved, 5);
    }
}
#else
TEST_F(UpdateFaults, TwoRunsWithBackupsKeepTheOldText) {
    GTEST_SKIP() << "the second run is a forked child, and Windows has no fork";
}
#endif

// A big file that another program overwrites in place while kolv reads it (at
// the third block that the pass writes out) is not updated: it keeps the other
// program's text whole, never a formatted mix of the two, and no question is
// asked about a text that cannot replace it.
static void overwrite_at_third_write(dos_call_kind kind, void* ctx) {
    Meddle* m = static_cast<Meddle*>(ctx);
    if (kind == DOS_CALL_WRITE && ++m->calls == m->at) {
        m->act(m->base);
    }
}

TEST_F(UpdateFaults, BigFileOverwrittenWhileReadIsNotUpdated) {
    static std::string other;
    std::string old_text;
    for (int i = 0; i < 400000; i++) {
        old_text += "  x;\n";
        other += "zzzz\n";
    }
    for (bool backup : {true, false}) {
        SCOPED_TRACE(backup ? "with backup" : "without backup");
        TempDir dir;
        ASSERT_TRUE(change_dir(dir.path()));
        write_file(dir / "big.c", old_text);
        options.opt_backup = backup ? 1 : 0;
        options.opt_acknowledge = 1;
        FILE* in = text_source("y\n");
        ASSERT_NE(in, nullptr);
        set_answer_source(in);
        Meddle m = {dir.path(), 3, 0,
                    [](const std::string& base) {
                        write_in_place(base + "/big.c", other, false);
                    },
                    false, false};
        dos_set_call_hook(overwrite_at_third_write, &m);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(update_in_cwd("big.c"), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "file big.c not updated\n\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        dos_clear_faults();
        set_answer_source(nullptr);
        std::fclose(in);
        EXPECT_GT(m.calls, 3);
        EXPECT_TRUE(read_file(dir / "big.c") == other);
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"big.c"});
    }
}

// Under /u the source shrinks while its equal part is copied into the new
// temporary file (here the output is the source's text without its last line,
// so the copy starts at the end): the comparing stream fails to close, and the
// file is not updated, without a question, as after any failed write.
static void shrink_source(dos_call_kind kind, void*) {
    if (kind == DOS_CALL_CREATE) {
        resize_file("x.c", 3);
    }
}

TEST_F(UpdateFaults, SourceShrinkingDuringTheCompareIsNotUpdated) {
    TempDir dir;
    ASSERT_TRUE(change_dir(dir.path()));
    write_file(dir / "x.c", std::string(kFormatted) + "  ");
    options.opt_backup = 0;
    options.opt_changed_only = 1;
    options.opt_acknowledge = 1;
    FILE* in = text_source("y\n");
    ASSERT_NE(in, nullptr);
    set_answer_source(in);
    dos_set_call_hook(shrink_source, nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(update_in_cwd("x.c"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "file x.c not updated\n\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    dos_clear_faults();
    set_answer_source(nullptr);
    std::fclose(in);
    EXPECT_EQ(read_file(dir / "x.c"), std::string(kFormatted, 3));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"x.c"});
}
