// tests/cli_workflow_test.cpp - the built kolv where a programmer meets it
// outside the shell: /u leaving files whose text stays alone, /l and /d checking
// a tree without writing, and the filter "-" for editors. Output is compared
// whole; files are compared with their inode and modification time.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

static const std::string banner = kolv_banner();
static const std::string usage = kolv_usage();
static const std::string prompt = kolv_prompt();

static const std::string src = "int f()\n{\nreturn 1;\n}\n";
static const std::string done = "int f()\n{\n    return 1;\n}\n";
static const std::string crlf_src = "{\r\nx;\r\n}\r\n";
static const std::string crlf_done = "{\r\n    x;\r\n}\r\n";
static const std::string bad_src = "}\nx;\n{\ny;\n#if A\n";
static const std::string bad_done = "}\nx;\n{\n    y;\n#if A\n";
static const std::string bad_errors = ":1: non matching brackets/braces\n";

static std::string would_be_updated(int n) {
    return "\n" + std::to_string(n) + " file(s) would be updated\n";
}
static std::string errors_found(int n) { return "\n" + std::to_string(n) + " error(s) found\n"; }

// The errors of bad_src, for the path as kolv names it.
static std::string bad_messages(const std::string& path) {
    return path + bad_errors + path + ": missing brackets/braces at end of file\n" + path +
           ": missing #endif at end of file\n";
}

struct FileState {
    std::string text;
    unsigned long long ino;
    long long mtime_ns;
    bool operator==(const FileState& o) const {
        return text == o.text && ino == o.ino && mtime_ns == o.mtime_ns;
    }
};
using Snapshot = std::map<std::string, FileState>;

static void PrintTo(const FileState& f, std::ostream* os) {
    *os << "{inode " << f.ino << ", mtime " << f.mtime_ns << ", " << testing::PrintToString(f.text)
        << "}";
}

static void snapshot_into(const std::string& root, const std::string& rel, Snapshot* snap) {
    for (const std::string& name : list_dir(root + rel)) {
        std::string path = root + rel + name;
        if (is_dir(path)) {
            snapshot_into(root, rel + name + "/", snap);
            continue;
        }
        FileState f;
        ASSERT_TRUE(file_stamp(path, &f.ino, &f.mtime_ns));
        f.text = read_file(path);
        (*snap)[rel + name] = f;
    }
}

// Every file below dir with its text, inode and modification time.
static Snapshot snapshot(const TempDir& dir) {
    Snapshot snap;
    snapshot_into(dir.path() + "/", "", &snap);
    return snap;
}

// Files are dated in the past, so that a rewrite shows even within a second.
static void make_files(const TempDir& dir, const std::map<std::string, std::string>& files) {
    for (const auto& f : files) {
        size_t slash = f.first.rfind('/');
        if (slash != std::string::npos) {
            make_dir(dir / f.first.substr(0, slash));
        }
        std::string path = dir / f.first;
        write_file(path, f.second);
        set_time_past(path);
    }
}

// A small project: a file to re-indent with a mixed-case name, one already
// formatted, and in a subdirectory a CR LF source and one with structural errors.
static const std::map<std::string, std::string> project = {
    {"Main.C", src},
    {"ok.c", done},
    {"sub/Util.c", crlf_src},
    {"sub/bad.c", bad_src},
};

static RunResult run_in(const TempDir& dir, const std::vector<std::string>& args,
                        const std::string& input = "") {
    RunOptions opts;
    opts.cwd = dir.path();
    opts.input = input;
    return run_program(KOLV_BIN, args, opts);
}

// /l and /d write nothing: every file keeps its text, inode and time, and no
// temporary file or backup appears. /a, /b and /u change nothing of that.
TEST(CliCheck, ListNamesTheFilesThatWouldChange) {
    TempDir dir;
    make_files(dir, project);
    const Snapshot before = snapshot(dir);
    const std::string abs = dir.path();
    // A full path: on Windows with its own drive, on POSIX after "c:".
    const std::string abs_spec = (host_is_windows() ? "" : "c:") + abs + "/*.c";
    // Where the drive is real, the host path keeps it.
    const std::string drive_kept = host_is_windows() ? "C:" : "";
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;  // after the banner
        int status;
    };
    const Case cases[] = {
        {{"*.c", "/s:1", "/l"}, "Main.C\nsub/bad.c\nsub/Util.c\n",
         bad_messages("sub/bad.c") + would_be_updated(3) + errors_found(3), 2},
        {{"/L", "SUB\\*.C"}, "sub/bad.c\nsub/Util.c\n",
         bad_messages("sub/bad.c") + would_be_updated(2) + errors_found(3), 2},
        {{"c:sub/u*.c", "/l"}, drive_kept + "sub/Util.c\n", would_be_updated(1), 2},
        {{abs_spec, "/l"}, abs + "/Main.C\n", would_be_updated(1), 2},
        {{"ok.c", "/l"}, "", would_be_updated(0), 0},
        {{"none*.c", "/l"}, "", "\nno files found for: none*.c\n", 1},
        {{"*.c", "/l", "/a", "/bn", "/u", "/b:xyz"}, "Main.C\n", would_be_updated(1), 2},
        {{"*.c", "/d", "/l"}, "Main.C\n", would_be_updated(1), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        RunResult r = run_in(dir, c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, banner + c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(snapshot(dir), before);
    }
}

// /l names a file as /d's headers do: a name that holds a blank, a quote, a
// backslash or a control byte comes in double quotes with C escapes, so that
// each listed file is one line.
TEST(CliCheck, ListQuotesNamesAsTheDiffHeadersDo) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain.c", "plain.c"},
        {"two\nlines.c", "\"two\\nlines.c\""},
        {"a b.c", "\"a b.c\""},
        {"q\"t\x01.c", "\"q\\\"t\\001.c\""},
    };
    for (const auto& c : cases) {
        if (host_is_windows() && c.first.find_first_of("\n\"\x01") != std::string::npos) {
            continue;  // no name of Windows holds a line end, a quote or a control byte
        }
        SCOPED_TRACE(c.second);
        TempDir dir;
        make_files(dir, {{c.first, src}});
        RunResult list = run_in(dir, {"*.c", "/l"});
        EXPECT_EQ(list.out, c.second + "\n");
        EXPECT_EQ(list.status, 2);
        RunResult diff = run_in(dir, {"*.c", "/d"});
        EXPECT_EQ(diff.out.substr(0, diff.out.find('\n') + 1), "--- " + c.second + "\n");
    }
}

TEST(CliCheck, DiffShowsTheChangeWithHostPaths) {
    TempDir dir;
    make_files(dir, {{"Main.C", src}, {"ok.c", "int f()\n{\n  return 1;\n}\n"},
                     {"sub/Util.c", crlf_src}});
    const Snapshot before = snapshot(dir);
    RunResult r = run_in(dir, {"*.C", "/s:1", "/d", "/i:2"});
    EXPECT_EQ(r.out,
              "--- Main.C\n+++ Main.C\n@@ -1,4 +1,4 @@\n int f()\n {\n-return 1;\n+  return 1;\n"
              " }\n"
              "--- sub/Util.c\n+++ sub/Util.c\n@@ -1,3 +1,3 @@\n {\r\n-x;\r\n+  x;\r\n }\r\n");
    EXPECT_EQ(r.err, banner + would_be_updated(2));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(snapshot(dir), before);
}

// The diff that /d prints, applied with patch -p0, gives exactly the files that
// a run without /d writes: one copy of the tree is patched, one updated.
TEST(CliCheck, DiffAppliedWithPatchGivesKolvsOwnOutput) {
    if (host_is_windows()) {
        GTEST_SKIP() << "no patch program on Windows";
    }
    std::map<std::string, std::string> files = project;
    std::string big;
    for (int i = 0; i < 3000; i++) {
        big += i % 50 == 0 ? "{\nx;\n}\n" : "int a" + std::to_string(i) + ";\n";
    }
    files["sub/deeper/Big.h"] = big + "{";  // no newline at the end
    files["sub/deeper/dos.h"] = "{\r\nx;\r\n}\r\n\x1a" "tail\r\n";
    const std::vector<std::string> option_sets[] = {{}, {"/i:3", "/tn"}, {"/t:2", "/cn"}};
    for (const std::vector<std::string>& extra : option_sets) {
        SCOPED_TRACE(extra.empty() ? "defaults" : extra.front());
        TempDir patched;
        TempDir updated;
        make_files(patched, files);
        make_files(updated, files);
        std::vector<std::string> args = {"*.*", "/s:2"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<std::string> diff_args = args;
        diff_args.push_back("/d");
        RunResult d = run_in(patched, diff_args);
        EXPECT_EQ(d.status, 2);
        args.push_back("/bn");
        RunResult u = run_in(updated, args);
        EXPECT_EQ(u.status, 0);

        RunOptions opts;
        opts.cwd = patched.path();
        opts.input = d.out;
        RunResult p = run_program("/usr/bin/patch", {"-p0", "--quiet"}, opts);
        EXPECT_EQ(p.status, 0) << p.out << p.err;
        Snapshot want = snapshot(updated);
        Snapshot got = snapshot(patched);
        ASSERT_EQ(got.size(), want.size());
        for (const auto& f : want) {
            EXPECT_EQ(got[f.first].text, f.second.text) << f.first;
        }
    }
}

// A file nested past the engine's limit cannot be checked: it is named with
// its reason on standard error and the status says so.
TEST(CliCheck, FileThatCannotBeFormattedGivesStatusTwo) {
    TempDir dir;
    make_files(dir, {{"deep.c", std::string(1001, '{') + "\n"}, {"ok.c", done}});
    const Snapshot before = snapshot(dir);
    for (const char* mode : {"/l", "/d"}) {
        SCOPED_TRACE(mode);
        RunResult r = run_in(dir, {"*.c", mode});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, banner + "deep.c:1: nesting too deep\n" + would_be_updated(0) +
                             errors_found(1));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(snapshot(dir), before);
    }
}

// /u: a file whose formatted text is its old text keeps its inode and time, and
// gets no backup and no question; the summary counts it.
TEST(CliUpdateChanged, UnchangedFilesAreLeftAlone) {
    TempDir dir;
    make_files(dir, project);
    const Snapshot before = snapshot(dir);
    const std::string names = "main.c\nok.c\nsub\\bad.c\n";
    const std::string bad_lines =
        "\tnon matching brackets/braces at line 1\n\tmissing brackets/braces at end of file\n"
        "\tmissing #endif at end of file\n";

    RunResult first = run_in(dir, {"*.c", "/s:1", "/u"});
    EXPECT_EQ(first.out, names + bad_lines + "sub\\util.c\n");
    EXPECT_EQ(first.err, banner + "\n3 file(s) updated\n\n1 file(s) unchanged\n" + errors_found(3));
    EXPECT_EQ(first.status, 0);
    Snapshot after = snapshot(dir);
    EXPECT_EQ(after["ok.c"], before.at("ok.c"));
    EXPECT_EQ(after.count("ok.bak"), 0u);
    EXPECT_EQ(after["Main.C"].text, done);
    EXPECT_EQ(after["main.bak"].text, src);
    EXPECT_EQ(after["sub/Util.c"].text, crlf_done);
    EXPECT_EQ(after["sub/bad.c"].text, bad_done);

    // A second run over the formatted tree writes nothing at all.
    RunResult second = run_in(dir, {"*.c", "/s:1", "/u"});
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(second.err,
              banner + "\n0 file(s) updated\n\n4 file(s) unchanged\n" + errors_found(3));
    EXPECT_EQ(snapshot(dir), after);
}

TEST(CliUpdateChanged, NoQuestionForAnUnchangedFile) {
    TempDir dir;
    make_files(dir, {{"a.c", done}, {"b.c", src}, {"c.c", done}});
    RunResult r = run_in(dir, {"*.c", "/u", "/a", "/bn"}, "y\n");
    EXPECT_EQ(r.out, "a.c\nb.c\nc.c\n");
    EXPECT_EQ(r.err, banner + prompt + "\n1 file(s) updated\n\n2 file(s) unchanged\n");
    Snapshot s = snapshot(dir);
    EXPECT_EQ(s["b.c"].text, done);
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"a.c", "b.c", "c.c"}));
}

// The temporary file starts at the first byte that differs, with the equal part
// copied in: wherever that byte is, also far past the first buffer, the result
// is the whole formatted text; a file equal to its formatted text is untouched.
TEST(CliUpdateChanged, DifferenceAnywhereGivesTheWholeText) {
    std::string formatted_body;
    for (int i = 0; i < 20000; i++) {
        formatted_body += "{\n    x" + std::to_string(i) + ";\n}\n";
    }
    struct Case {
        const char* name;
        std::string old_text;
        std::string new_text;
    };
    const Case cases[] = {
        {"first line", "{\nx;\n}\n" + formatted_body, "{\n    x;\n}\n" + formatted_body},
        {"last line", formatted_body + "{\nx;\n}\n", formatted_body + "{\n    x;\n}\n"},
        {"CR LF, no line end at the end", formatted_body + "{\r\n  x;\r\n}",
         formatted_body + "{\r\n    x;\r\n}"},
        {"new text a prefix of the old", formatted_body + "  \t", formatted_body},
        {"a Ctrl-Z tail is not formatted", formatted_body + "\x1a" "{\nx;\n",
         formatted_body + "\x1a" "{\nx;\n"},
        {"equal", formatted_body, formatted_body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        make_files(dir, {{"f.c", c.old_text}});
        const Snapshot before = snapshot(dir);
        RunResult r = run_in(dir, {"f.c", "/u", "/bn"});
        bool same = c.old_text == c.new_text;
        EXPECT_EQ(r.err, banner + "\n" + (same ? "0" : "1") + " file(s) updated\n\n" +
                             (same ? "1" : "0") + " file(s) unchanged\n");
        EXPECT_EQ(read_file(dir / "f.c"), c.new_text);
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"f.c"});
        if (same) {
            EXPECT_EQ(snapshot(dir), before);
        }
    }
}

// The filter: the formatted text and nothing else on standard output, messages
// as <stdin>:LINE: MESSAGE; a text that cannot be formatted comes back as it
// was, with status 1. No file is made in the current directory.
TEST(CliFilter, FormatsStandardInput) {
    const std::string deep = std::string(1001, '{') + "\nx;\n";
    const std::string crlf_tail = crlf_src + "\x1a" "x;\r\n";
    const std::string binary("{\nx\0y;\n}\n", 9);
    const std::string binary_done("{\n    x\0y;\n}\n", 13);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string out;
        std::string err;
        int status;
    };
    const Case cases[] = {
        {{"-"}, src, done, "", 0},
        {{"-"}, done, done, "", 0},
        {{"-"}, "", "", "", 0},
        {{"-"}, crlf_tail, crlf_done + "\x1a" "x;\r\n", "", 0},
        {{"-"}, binary, binary_done, "", 0},
        {{"-"}, bad_src, bad_done, bad_messages("<stdin>"), 0},
        {{"-"}, deep, deep, "<stdin>:1: nesting too deep\n", 1},
        {{"-", "/i:2", "/TN"}, "{\n{\nx;\n}\n}\n", "{\n  {\n    x;\n  }\n}\n", "", 0},
        {{"/t:4", "-"}, "{\n{\nx;\n}\n}\n", "{\n\t{\n\t\tx;\n\t}\n}\n", "", 0},
        {{"-", "/cn"}, "{\n  /* a\n     b */\n}\n", "{\n  /* a\n     b */\n}\n", "", 0},
        {{"-", "/a", "/bn", "/b:xyz", "/s:3", "/u", "/q"}, src, done, "", 0},
        {{"-", "/l"}, src, "<stdin>\n", "", 2},
        {{"-", "/l"}, done, "", "", 0},
        {{"-", "/l"}, bad_src, "<stdin>\n", bad_messages("<stdin>"), 2},
        {{"-", "/l"}, deep, "", "<stdin>:1: nesting too deep\n", 1},
        {{"-", "/d"}, src,
         "--- <stdin>\n+++ <stdin>\n@@ -1,4 +1,4 @@\n int f()\n {\n-return 1;\n+    return 1;\n }\n",
         "", 2},
        {{"-", "/d"}, done, "", "", 0},
        {{"-", "/d", "/u", "/a"}, crlf_src,
         "--- <stdin>\n+++ <stdin>\n@@ -1,3 +1,3 @@\n {\r\n-x;\r\n+    x;\r\n }\r\n", "", 2},
        {{"-", "/i"}, src, src, "invalid parameter: /i\n" + usage, 1},
        {{"-", "b.c"}, src, done, "", 0},
        {{"-", "b.c", "c.c"}, src, src, "invalid parameter: c.c\n" + usage, 1},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args) {
            name += a + " ";
        }
        SCOPED_TRACE(name + std::to_string(c.input.size()));
        TempDir dir;
        RunResult r = run_in(dir, c.args, c.input);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{});
    }
}

// A text far larger than a stream buffer comes out as the file update writes it.
TEST(CliFilter, LargeTextMatchesTheFileUpdate) {
    std::string text;
    for (int i = 0; i < 50000; i++) {
        text += i % 7 == 0 ? "if (a)\r\nb(c,\nd);\n" : "{\n  x;\n}\n";
    }
    TempDir dir;
    make_files(dir, {{"f.c", text}});
    RunResult filtered = run_in(dir, {"-"}, text);
    EXPECT_EQ(filtered.status, 0);
    EXPECT_EQ(filtered.err, "");
    RunResult updated = run_in(dir, {"f.c", "/bn"});
    EXPECT_EQ(updated.status, 0);
    EXPECT_EQ(filtered.out, read_file(dir / "f.c"));
    EXPECT_NE(filtered.out, text);
}

// Memory that runs out anywhere, while the input is read or while it is
// formatted: the filter gives back either the whole formatted text or the
// whole input, never a cut one. The address space is limited from a little
// above what kolv needs to start to enough for the whole text.
TEST(CliFilter, NoMemoryGivesBackTheWholeInput) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limits allow";
#endif
    std::string text;
    for (int i = 0; text.size() < 6000000; i++) {
        text += "int f" + std::to_string(i) + "(void)\n{\nreturn " + std::to_string(i) + ";\n}\n";
    }
    TempDir dir;
    RunResult full = run_in(dir, {"-"}, text);
    ASSERT_EQ(full.status, 0);
    ASSERT_NE(full.out, text);
    int formatted = 0;
    for (long mib : {12, 16, 20, 24, 32, 48, 96}) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        RunOptions opts;
        opts.cwd = dir.path();
        opts.input = text;
        opts.address_space_limit = mib << 20;
        RunResult r = run_program(KOLV_BIN, {"-"}, opts);
        if (r.status == 127 && r.out.empty()) {
            continue;  // too little to load kolv on this host
        }
        if (r.status == 0) {
            formatted++;
            EXPECT_TRUE(r.out == full.out) << r.out.size() << " bytes";
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(r.out == text) << r.out.size() << " of " << text.size() << " bytes";
            EXPECT_EQ(r.err, "memory allocation error\n");
        }
    }
    EXPECT_GE(formatted, 1);
}
