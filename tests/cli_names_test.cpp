// tests/cli_names_test.cpp - the built kolv driven by tools that pass names:
// several patterns after "--", host paths that begin with "/", a file named
// twice, a pattern that matches nothing, the exit status of each kind of run,
// /q, --version and --help. Output is compared whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

static const std::string banner = kolv_banner();
static const std::string usage = kolv_usage();

static const std::string src = "int f()\n{\nreturn 1;\n}\n";
static const std::string done = "int f()\n{\n    return 1;\n}\n";
static const std::string bad_src = "{\nx;\n";
static const std::string bad_done = "{\n    x;\n";

static std::string updated(int n) { return "\n" + std::to_string(n) + " file(s) updated\n"; }
static std::string no_files(const std::string& pattern) {
    return "\nno files found for: " + pattern + "\n";
}

// a.c and sub/s.c to re-indent, ok.c already formatted, sub/bad.c with an
// unclosed brace.
static void make_tree(const TempDir& dir) {
    make_dir(dir / "sub");
    write_file(dir / "a.c", src);
    write_file(dir / "ok.c", done);
    write_file(dir / "sub/s.c", src);
    write_file(dir / "sub/bad.c", bad_src);
}

static RunResult run_in(const TempDir& dir, const std::vector<std::string>& args,
                        const std::string& input = "") {
    RunOptions opts;
    opts.cwd = dir.path();
    opts.input = input;
    return run_program(KOLV_BIN, args, opts);
}

// Patterns run in their order, each a search of its own with its own /s walk;
// one that begins with "/" is a host path; one banner, one summary, and a
// pattern that matches nothing is named after its walk and makes the status 1.
TEST(CliNames, SeveralPatternsRunInOrderAsOneRun) {
    TempDir dir;
    make_tree(dir);
    const std::string abs = dir.path();
    RunResult r = run_in(dir, {"/bn", "/s:1", "--", abs + "/sub/s.c", "nosuch/*.c", "*.c",
                               "/nosuch-kolv-dir/x.c"});
    std::string abs_lower = abs;
    for (char& c : abs_lower) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    EXPECT_EQ(r.out, abs_lower + "/sub/s.c\na.c\nok.c\nsub\\bad.c\n"
                                 "\tmissing brackets/braces at end of file\n");
    EXPECT_EQ(r.err, banner + no_files("nosuch/*.c") + no_files("/nosuch-kolv-dir/x.c") +
                         updated(4) + "\n1 error(s) found\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir / "a.c"), done);
    EXPECT_EQ(read_file(dir / "sub/s.c"), done);
    EXPECT_EQ(read_file(dir / "sub/bad.c"), bad_done);
}

// However often and however spelt a file is named, it is formatted once: a
// second update would make the backup of the formatted text, or be refused.
TEST(CliNames, FileNamedTwiceIsFormattedOnce) {
    const std::string abs_marker = "<abs>";
    const std::vector<std::string> spellings = {"a.c", "A.C", "./a.c", "sub/../a.c",
                                                abs_marker + "/a.c", "*.c", "a.?"};
    for (const char* mode : {"/b:old", "/u", "/l", "/j:4"}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        make_tree(dir);
        write_file(dir / "b.c", src);
        std::vector<std::string> args = {mode, "--"};
        for (const std::string& s : spellings) {
            args.push_back(s.compare(0, abs_marker.size(), abs_marker) == 0
                               ? dir.path() + s.substr(abs_marker.size())
                               : s);
        }
        args.push_back("b.c");
        RunResult r = run_in(dir, args);
        bool list = std::string(mode) == "/l";
        if (list) {
            EXPECT_EQ(r.out, "a.c\nb.c\n");
            EXPECT_EQ(r.err, banner + "\n2 file(s) would be updated\n");
            EXPECT_EQ(r.status, 2);
            continue;
        }
        EXPECT_EQ(r.out, "a.c\nb.c\nok.c\n");
        bool changed_only = std::string(mode) == "/u";
        EXPECT_EQ(r.err, banner + (changed_only ? updated(2) + "\n1 file(s) unchanged\n"
                                                : updated(3)));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(read_file(dir / "a.c"), done);
        EXPECT_EQ(read_file(dir / "b.c"), done);
        std::string ext = std::string(mode) == "/b:old" ? ".old" : ".bak";
        EXPECT_EQ(read_file(dir / ("a" + ext)), src);
    }
}

// The status of a run is the worst of its parts: 1 for an error, else 2 where
// /l or /d found a file that would change, else 0. One pattern without "--"
// that matches nothing keeps status 0 when files are updated.
TEST(CliNames, ExitStatusIsTheWorstOfTheParts) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"nosuch.c"}, 0},
        {{"--", "nosuch.c"}, 1},
        {{"--", "ok.c", "nosuch.c"}, 1},
        {{"--", "ok.c"}, 0},
        {{"ok.c", "--", "a.c"}, 0},
        {{"nosuch.c", "/l"}, 1},
        {{"nosuch.c", "/d"}, 1},
        {{"/l", "--", "nosuch.c"}, 1},
        {{"/l", "--", "ok.c"}, 0},
        {{"/l", "--", "ok.c", "a.c"}, 2},
        {{"/d", "--", "a.c", "nosuch.c"}, 1},
        {{"/l", "--", "sub/bad.c"}, 2},
        {{"/u", "--", "sub/bad.c"}, 0},
        {{"/q", "--", "nosuch.c"}, 1},
        {{"/l", "/q", "--", "ok.c", "a.c"}, 2},
        {{"--version"}, 0},
        {{"--help"}, 0},
        {{}, 1},
        {{"--"}, 1},
        {{"/l", "--"}, 1},
        {{"/s:0", "--", "a.c"}, 1},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args) {
            name += a + " ";
        }
        SCOPED_TRACE(name);
        TempDir dir;
        make_tree(dir);
        EXPECT_EQ(run_in(dir, c.args).status, c.status);
    }
}

// /q: no banner, no name lines, no summary; every message about a problem on
// standard error as PATH:LINE: MESSAGE or PATH: MESSAGE, the same with one
// thread or several; the status as without /q.
TEST(CliNames, QuietLeavesOnlyTheProblems) {
    for (const char* workers : {"/j:1", "/j:4"}) {
        SCOPED_TRACE(workers);
        TempDir dir;
        make_tree(dir);
        write_file(dir / "e.c", "}\n{\n#if A\n");
        make_dir(dir / "x.bak");  // the backup of x.c cannot be made
        write_file(dir / "x.c", src);
        write_file(dir / "y.c", src);
        write_file(dir / "y.h", src);  // its backup name is y.c's
        RunResult r =
            run_in(dir, {"/q", "/u", workers, "/s:1", "--", "*.c", "y.h", "none*.c"});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "e.c:1: non matching brackets/braces\n"
                  "e.c: missing brackets/braces at end of file\n"
                  "e.c: missing #endif at end of file\n"
                  "x.bak: access error on file\n"
                  "x.c: file not updated\n"
                  "sub/bad.c: missing brackets/braces at end of file\n"
                  "y.bak: backup file already holds another file of this run\n"
                  "y.h: file not updated\n"
                  "none*.c: no files found\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(read_file(dir / "a.c"), done);
        EXPECT_EQ(read_file(dir / "x.c"), src);
    }
}

// /q over the problems of the configuration files and of the filter: each
// one on standard error with its path first, named as the run names its files.
TEST(CliNames, QuietNamesEveryProblemByItsPath) {
    struct Case {
        const char* name;
        std::string config;  // what sub/.editorconfig holds; "<dir>": a directory there
        std::vector<std::string> args;
        std::string err;
        int status;
        bool formatted;  // sub/s.c was formatted
    };
    const Case cases[] = {
        {"not a file", "<dir>", {"/q", "/bn", "/s:1", "*.c"},
         "sub/.editorconfig: access error on file\nsub/bad.c: file not updated\n"
         "sub/s.c: file not updated\n",
         1, false},
        {"a bad line", "[*]\nwords\n", {"/q", "/bn", "--", "sub/s.c", "sub/bad.c"},
         "sub/.editorconfig:2: invalid line\n"
         "sub/bad.c: missing brackets/braces at end of file\n",
         1, true},
        {"too large", std::string(300000, ';'), {"/q", "/l", "sub/*.c"},
         "sub/.editorconfig: file too large\nsub/bad.c: file not updated\n"
         "sub/s.c: file not updated\n",
         1, false},
        {"the filter's input", "", {"/q", "-", "sub/s.c"}, "sub/s.c: access error on file\n", 1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        make_tree(dir);
        if (c.config == "<dir>") {
            make_dir(dir / "sub/.editorconfig");
        } else if (!c.config.empty()) {
            write_file(dir / "sub/.editorconfig", c.config);
        }
        RunResult r;
        if (c.args[1] == "-" && host_is_windows()) {
            continue;  // no shell to give it a directory for its input
        }
        if (c.args[1] == "-") {
            // Standard input a directory: its read fails.
            std::string line = "'" + std::string(KOLV_BIN) + "'";
            for (const std::string& a : c.args) {
                line += " '" + a + "'";
            }
            RunOptions opts;
            opts.cwd = dir.path();
            r = run_program("/bin/sh", {"-c", line + " < ."}, opts);
        } else {
            r = run_in(dir, c.args);
        }
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(read_file(dir / "sub/s.c"), c.formatted ? done : src);
    }
}

// /l /q: the paths that would change and nothing else on standard output.
TEST(CliNames, QuietListShowsOnlyThePaths) {
    TempDir dir;
    make_tree(dir);
    RunResult r = run_in(dir, {"/l", "/q", "/s:1", "*.c"});
    EXPECT_EQ(r.out, "a.c\nsub/bad.c\nsub/s.c\n");
    EXPECT_EQ(r.err, "sub/bad.c: missing brackets/braces at end of file\n");
    EXPECT_EQ(r.status, 2);
    RunResult clean = run_in(dir, {"/l", "/q", "ok.c"});
    EXPECT_EQ(clean.out + clean.err, "");
    EXPECT_EQ(clean.status, 0);
}

// --version prints one line and nothing else, whatever follows; --help is /help.
TEST(CliNames, VersionAndHelpAsEveryToolHasThem) {
    TempDir dir;
    make_tree(dir);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--version"}, {"*.c", "--VERSION", "/s:0"}}) {
        RunResult r = run_in(dir, args);
        EXPECT_EQ(r.out, "kolv 2.22\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    RunResult help = run_in(dir, {"--help"}, "\n\n\n");
    RunResult slash_help = run_in(dir, {"/help"}, "\n\n\n");
    EXPECT_EQ(help.err, slash_help.err);
    EXPECT_EQ(help.out, "");
    EXPECT_EQ(help.status, 0);
    // After "--" both are file names.
    RunResult named = run_in(dir, {"/l", "--", "--version", "--help"});
    EXPECT_EQ(named.err, banner + no_files("--version") + no_files("--help"));
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(read_file(dir / "a.c"), src);
}

// What xargs gives kolv: names with blanks and names that begin with "-".
TEST(CliNames, XargsPassesNamesThroughDashes) {
    if (host_is_windows()) {
        GTEST_SKIP() << "xargs and /bin/sh are POSIX tools";
    }
    TempDir dir;
    write_file(dir / "a b.c", src);
    write_file(dir / "-x.c", src);
    write_file(dir / "ok.c", done);
    RunOptions opts;
    opts.cwd = dir.path();
    opts.input = std::string("a b.c\0-x.c\0ok.c\0", 16);
    RunResult r = run_program("/bin/sh", {"-c", std::string("xargs -0 '") + KOLV_BIN +
                                                    "' /u /bn /q --"},
                              opts);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "a b.c"), done);
    EXPECT_EQ(read_file(dir / "-x.c"), done);
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"-x.c", "a b.c", "ok.c"}));
}

// A name that a tool passes is the name of a file: one that holds a backslash
// or begins with a drive (a file of a cloned repository named "..\v.c") is no
// DOS name and matches nothing, and is never read as a path to another file,
// here or elsewhere. Where no entry is so named, the pattern is read as before.
TEST(CliNames, NameThatHoldsPathSyntaxIsNoPathToAnotherFile) {
    if (host_is_windows()) {
        GTEST_SKIP() << "no name holds a backslash or a drive on Windows";
    }
    TempDir dir;
    make_dir(dir / "repo");
    write_file(dir / "v.c", src);
    write_file(dir / "repo/w.c", src);
    std::string backslashed = "c:" + dir.path() + "/v.c";
    for (char& c : backslashed) {
        c = c == '/' ? '\\' : c;
    }
    const std::vector<std::string> names = {"..\\v.c", "..\\V.C", "c:..\\v.c", "a:w.c",
                                            backslashed.substr(2)};
    std::vector<std::string> args = {"/u", "/bn", "/q", "--"};
    for (const std::string& name : names) {
        write_file(dir / ("repo/" + name), src);
        args.push_back(name);
    }
    RunOptions opts;
    opts.cwd = dir / "repo";
    RunResult r = run_program(KOLV_BIN, args, opts);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "../v.c: no files found\n../v.c: no files found\n../v.c: no files found\n"
                     "w.c: no files found\n" + dir.path() + "/v.c: no files found\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir / "v.c"), src);
    EXPECT_EQ(read_file(dir / "repo/w.c"), src);
    for (const std::string& name : names) {
        EXPECT_EQ(read_file(dir / ("repo/" + name)), src) << name;
    }
    // Without such an entry the same spelling is the DOS path it always was.
    ASSERT_EQ(std::remove((dir / "repo/..\\v.c").c_str()), 0);
    r = run_program(KOLV_BIN, {"/u", "/bn", "/q", "--", "..\\v.c"}, opts);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "v.c"), done);
}
