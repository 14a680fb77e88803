// tests/cli_update_test.cpp - the built kolv updating files: backups, answers,
// refused replacements, failed writes, names and modes kept, and an early end
// by a signal. Output and files are compared whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

// Builds small source trees in temporary directories, runs the program there and compares exit
// status, both output streams and the files left behind. The table test describes the tree before
// and after a run with the same map type, which one helper writes to disk and another checks. The
// other tests make their own input where size matters: a very deep path, a text above a file size
// limit, a very long file, and files large enough to be interrupted. Expected standard error is
// put together in the order it appears: banner, then prompts, then the count of updated files.
static const std::string banner = kolv_banner();
static const std::string prompt = kolv_prompt();
// The smallest text that a run changes: only the middle line moves, by the default step of four
// spaces, so src turns into done.
static const std::string src = "{\nx;\n}\n";
static const std::string done = "{\n    x;\n}\n";
// Compared by equality with an entry's text, so no file in a Tree can have exactly this content.
static const std::string dir_mark = "<dir>";

static std::string updated(int n) { return "\n" + std::to_string(n) + " file(s) updated\n"; }

// Looks for ".$" in the names of the top directory alone, so callers keep their sources there.
static bool has_temp(const TempDir& d) {
    for (const std::string& name : list_dir(d.path())) {
        if (name.find(".$") != std::string::npos) {
            return true;
        }
    }
    return false;
}

struct Entry {
    std::string text;   // dir_mark for a directory
    // Since 0 means "not set", expect_tree does not compare the mode of such an entry.
    int mode;           // permission bits; 0 leaves the default
};
using Tree = std::map<std::string, Entry>;

// The map hands out its keys in sorted order, "sub" before "sub/d.c", so a directory exists before
// its files are written, provided it has an entry of its own.
static void make_tree(const TempDir& d, const Tree& tree) {
    for (const auto& e : tree) {
        std::string path = d / e.first;
        if (e.second.text == dir_mark) {
            make_dir(path);
        } else {
            write_file(path, e.second.text);
        }
        // The mode comes after the write, because a file that is already 0444 would refuse its
        // text to an ordinary user.
        if (e.second.mode != 0) {
            set_mode(path, e.second.mode);
        }
    }
}

// Checks each entry, then the listing of the top directory. Files below a subdirectory are
// compared only where the tree names them; an extra one there goes unnoticed.
static void expect_tree(const TempDir& d, const Tree& tree) {
    std::vector<std::string> names;
    for (const auto& e : tree) {
        if (e.first.find('/') == std::string::npos) {
            names.push_back(e.first);
        }
        std::string path = d / e.first;
        // A failed ASSERT leaves this helper only; the caller goes on with its next case.
        ASSERT_NE(file_mode(path), -1) << e.first;
        if (e.second.text == dir_mark) {
            EXPECT_TRUE(is_dir(path)) << e.first;
            continue;
        }
        EXPECT_EQ(read_file(path), e.second.text) << e.first;
        // With 0640 the owner's write bit 0200 is set, so Windows is expected to show 0644; 0444
        // lacks it and stays 0444.
        if (e.second.mode != 0) {
            // Windows keeps the read-only attribute of a mode, nothing more.
            int want = !host_is_windows() ? e.second.mode : (e.second.mode & 0200) ? 0644 : 0444;
            EXPECT_EQ(file_mode(path), want) << e.first;
        }
    }
    // This catches a leftover temporary file or an unwanted backup. Both sides must be in byte
    // order, "Main.C" before "main.bak", since names follows the map.
    EXPECT_EQ(list_dir(d.path()), names);
}

TEST(CliUpdate, RunsOnOneDirectory) {
    struct Case {
        const char* name;
        Tree before;
        std::vector<std::string> args;
        // Standard input, one answer a line; when it is empty, the first prompt meets the end of
        // input.
        std::string input;
        std::string out;
        std::string err;  // after the banner
        Tree after;
        bool posix_only = false;  // names that differ in case only: one name on Windows
    };
    const Tree one = {{"prog.c", {src, 0}}};
    const Tree three = {{"a.c", {src, 0}}, {"b.c", {src, 0}}, {"c.c", {src, 0}}};
    const std::string not_updated = "file prog.c not updated\n\n";
    // Each question adds one prompt to the expected error text, so the prompts count the files
    // asked about. In "n, y, q" three prompts and a count of 1 mean that a.c was declined, b.c
    // written and c.c refused by the q. In "q stops the walk" the two spare y answers would update
    // more files if the run went on, yet one prompt is expected. Names are printed in lower case
    // and backups get lower-case names, while the source keeps its own: Main.C is shown as main.c
    // and backed up as main.bak.
    const Case cases[] = {
        {"default backup replaces an old one", {{"prog.c", {src, 0}}, {"prog.bak", {"old", 0}}},
         {"prog.c"}, "", "prog.c\n", updated(1),
         {{"prog.c", {done, 0}}, {"prog.bak", {src, 0}}}},
        {"own backup extension", one, {"prog.c", "/b:old"}, "", "prog.c\n", updated(1),
         {{"prog.c", {done, 0}}, {"prog.old", {src, 0}}}},
        {"no backup", one, {"prog.c", "/bn"}, "", "prog.c\n", updated(1), {{"prog.c", {done, 0}}}},
        {"answer y", one, {"prog.c", "/a"}, "y\n", "prog.c\n", prompt + updated(1),
         {{"prog.c", {done, 0}}, {"prog.bak", {src, 0}}}},
        {"answer Y", one, {"/a", "prog.c", "/bn"}, "Y\n", "prog.c\n", prompt + updated(1),
         {{"prog.c", {done, 0}}}},
        {"answer yes", one, {"prog.c", "/a", "/bn"}, "yes\n", "prog.c\n", prompt + updated(1),
         {{"prog.c", {done, 0}}}},
        {"empty answer, then y", one, {"prog.c", "/a", "/bn"}, "\ny\n", "prog.c\n",
         prompt + "invalid input\n" + prompt + updated(1), {{"prog.c", {done, 0}}}},
        {"end of input at the prompt", one, {"prog.c", "/a"}, "", "prog.c\n" + not_updated,
         prompt + updated(0), one},
        {"a updates the rest without asking", three, {"*.c", "/a", "/bn"}, "a\n",
         "a.c\nb.c\nc.c\n", prompt + updated(3),
         {{"a.c", {done, 0}}, {"b.c", {done, 0}}, {"c.c", {done, 0}}}},
        {"n, y, q", three, {"*.c", "/a", "/bn"}, "n\ny\nq\n",
         "a.c\nfile a.c not updated\n\nb.c\nc.c\nfile c.c not updated\n\n",
         prompt + prompt + prompt + updated(1),
         {{"a.c", {src, 0}}, {"b.c", {done, 0}}, {"c.c", {src, 0}}}},
        {"q stops the walk",
         {{"a.c", {src, 0}}, {"b.c", {src, 0}}, {"sub", {dir_mark, 0}}, {"sub/d.c", {src, 0}}},
         {"*.c", "/a", "/s:1"}, "q\ny\ny\n", "a.c\nfile a.c not updated\n\n", prompt + updated(0),
         {{"a.c", {src, 0}}, {"b.c", {src, 0}}, {"sub", {dir_mark, 0}}, {"sub/d.c", {src, 0}}}},
        {"read-only source without backup", {{"prog.c", {src, 0444}}}, {"prog.c", "/bn"}, "",
         "prog.c\naccess error on file: prog.c\nfile not updated\n\n", updated(0),
         {{"prog.c", {src, 0444}}}},
        {"read-only old backup", {{"prog.c", {src, 0}}, {"prog.bak", {"old", 0444}}}, {"prog.c"},
         "", "prog.c\naccess error on file: prog.bak\n" + not_updated, updated(0),
         {{"prog.c", {src, 0}}, {"prog.bak", {"old", 0444}}}},
        {"directory in the backup's place", {{"prog.c", {src, 0}}, {"prog.bak", {dir_mark, 0}}},
         {"prog.c"}, "", "prog.c\naccess error on file: prog.bak\n" + not_updated, updated(0),
         {{"prog.c", {src, 0}}, {"prog.bak", {dir_mark, 0}}}},
        {"name and mode kept", {{"Main.C", {src, 0640}}}, {"*.c"}, "", "main.c\n", updated(1),
         {{"Main.C", {done, 0640}}, {"main.bak", {src, 0640}}}},
        {"a neighbour that differs in case only is left alone",
         {{"xt_connmark.h", {src, 0}}, {"xt_CONNMARK.h", {"other", 0}}}, {"*.h"}, "",
         "xt_connmark.h\n", updated(1),
         {{"xt_connmark.h", {done, 0}}, {"xt_CONNMARK.h", {"other", 0}},
          {"xt_connmark.bak", {src, 0}}},
         true},
        {"read-only source with backup stays read-only", {{"prog.c", {src, 0444}}}, {"prog.c"},
         "", "prog.c\n", updated(1), {{"prog.c", {done, 0444}}, {"prog.bak", {src, 0444}}}},
        {"style options",
         {{"prog.c",
           {"namespace a {\nclass C {\npublic:\nint x;\n};\n}\nvoid f()\n{\nout:\nif (a)\n{\nx;\n}\n"
            "else if (b)\ny;\n}\n",
            0}}},
         {"prog.c", "/bn", "/tn", "/n", "/e", "/p", "/g", "/k"}, "", "prog.c\n", updated(1),
         {{"prog.c",
           {"namespace a {\nclass C {\npublic:\n    int x;\n};\n}\nvoid f()\n{\nout:\n    if (a)\n"
            "        {\n            x;\n        }\n    else if (b)\n        y;\n}\n",
            0}}}},
        {"style options of steps and templates",
         {{"prog.c", {"int f()\n{\n    if (a)\n  x();\n}\ntemplate <class T>\nstruct S;\n", 0}}},
         {"prog.c", "/bn", "/i:2", "/m", "/w", "/f"}, "", "prog.c\n", updated(1),
         {{"prog.c",
           {"int f()\n{\n    if (a)\n        x();\n}\ntemplate <class T>\n    struct S;\n", 0}}}},
        {"unbalanced braces still updated", {{"prog.c", {"{\nx;\n", 0}}}, {"prog.c", "/bn"}, "",
         "prog.c\n\tmissing brackets/braces at end of file\n",
         updated(1) + "\n1 error(s) found\n", {{"prog.c", {"{\n    x;\n", 0}}}},
    };
    for (const Case& c : cases) {
        if (c.posix_only && host_is_windows()) {
            continue;
        }
        SCOPED_TRACE(c.name);
        TempDir dir;
        make_tree(dir, c.before);
        RunOptions opts;
        opts.cwd = dir.path();
        opts.input = c.input;
        RunResult r = run_program(KOLV_BIN, c.args, opts);
        // Declined, refused and unbalanced files also end with status 0; only the texts tell them
        // apart.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, banner + c.err);
        expect_tree(dir, c.after);
    }
}

// A path far past the 260 characters of old DOS and Windows limits is walked,
// named and updated like a short one, whether the search finds it below the
// start or the file specification names its directory.
TEST(CliUpdate, PathsPastTheOldLimitWork) {
    TempDir dir;
    std::string rel;
    // Five names of 60 letters and four slashes make 304 characters. Each level is created as soon
    // as it is appended, so its parent is there.
    for (int i = 0; i < 5; i++) {
        rel += (rel.empty() ? "" : "/") + std::string(60, static_cast<char>('a' + i));
        make_dir(dir / rel);
    }
    // The capital L shows that the printed path and the backup are in lower case while the source
    // keeps its name.
    const std::string name = "Long" + std::string(100, 'x') + ".c";
    std::string dos_rel = rel + "/" + name;
    // Turns the path into the form the program prints: backslashes for slashes, and ASCII capitals
    // moved up by 32, so 'L' (76) becomes 'l' (108).
    for (char& c : dos_rel) {
        c = c == '/' ? '\\' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    // 304 characters, a slash and a name of 106 give 411.
    ASSERT_GT(dos_rel.size(), 400u);
    RunOptions opts;
    opts.cwd = dir.path();
    for (const std::string& spec : {std::string("*.c"), dos_rel}) {
        SCOPED_TRACE(spec.substr(0, 8));
        // The pass before left formatted text, so the source is put back; otherwise the second
        // specification would have nothing to change.
        write_file(dir / rel + "/" + name, src);
        RunResult r = run_program(KOLV_BIN, {spec, "/s:9"}, opts);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, dos_rel + "\n");
        EXPECT_EQ(r.err, banner + updated(1));
        EXPECT_EQ(read_file(dir / rel + "/" + name), done);
        EXPECT_EQ(read_file(dir / rel + "/long" + std::string(100, 'x') + ".bak"), src);
    }
}

TEST(CliUpdate, FailedWriteKeepsTheSource) {
    if (host_is_windows()) {
        GTEST_SKIP() << "Windows has no file size limit of a process to make the write fail";
    }
    TempDir dir;
    std::string big;
    // Seven bytes a block make 140,000, already above the limit of 100,000 set below, and
    // formatting adds four more to each block.
    for (int i = 0; i < 20000; i++) {
        big += "{\nx;\n}\n";
    }
    write_file(dir / "prog.c", big);
    RunOptions opts;
    opts.cwd = dir.path();
    opts.fsize_limit = 100000;
    // The write past the limit fails, whether the whole text goes to the
    // temporary file or the comparing stream opens it at the first change.
    const std::vector<std::vector<std::string>> runs = {
        {"prog.c", "/a", "/b:bak"}, {"prog.c", "/a", "/bn"}, {"prog.c", "/a", "/bn", "/u"}};
    // The runs share one directory: each relies on the one before having left the source whole and
    // nothing beside it, which the last two checks confirm.
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args.back());
        RunResult r = run_program(KOLV_BIN, args, opts);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "prog.c\nfile prog.c not updated\n\n");
        // Under /u a second count follows; a file whose write failed is in neither count.
        std::string unchanged = args.back() == "/u" ? "\n0 file(s) unchanged\n" : "";
        EXPECT_EQ(r.err, banner + updated(0) + unchanged);  // not asked
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"prog.c"});
        EXPECT_EQ(read_file(dir / "prog.c"), big);
    }
}

TEST(CliUpdate, LineNumbersBeyondSixteenBits) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 40000; i++) {
        text += "x;\n";
    }
    text += "}\n";
    write_file(dir / "long.c", text);
    RunOptions opts;
    opts.cwd = dir.path();
    RunResult r = run_program(KOLV_BIN, {"long.c", "/bn"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "long.c\n\tnon matching brackets/braces at line 40001\n");
    // Statements outside braces are already in place, so the text stays the same although an error
    // is reported.
    EXPECT_EQ(read_file(dir / "long.c"), text);
}

// A run over several large files is ended by SIGTERM once its first temporary
// file shows: the status tells of the signal, no temporary file is left and
// every source holds its old or its new text, nothing in between.
static bool shows_temp(void* dir) { return has_temp(*static_cast<const TempDir*>(dir)); }

TEST(CliUpdate, SignalLeavesOldOrNewText) {
    if (host_is_windows()) {
        GTEST_SKIP() << "Ctrl-C reaches only a process of the same console, which the runner "
                        "has not";
    }
    TempDir dir;
    std::string old_text;
    std::string new_text;
    // Each source is 4.2 MB and its result 6.6 MB, which gives the polling time to see a temporary
    // file before the run is over.
    for (int i = 0; i < 600000; i++) {
        old_text += "{\nx;\n}\n";
        new_text += "{\n    x;\n}\n";
    }
    const std::vector<std::string> names = {"a.c", "b.c", "c.c", "d.c"};
    for (const std::string& name : names) {
        write_file(dir / name, old_text);
    }
    for (const char* backup : {"/b:bak", "/bn"}) {
        SCOPED_TRACE(backup);
        // shows_temp gets the directory through the untyped pointer, so the argument must be the
        // address of a TempDir.
        EXPECT_TRUE(run_and_terminate(KOLV_BIN, {"*.c", backup}, dir.path(), shows_temp, &dir));
        EXPECT_FALSE(has_temp(dir));
        for (const std::string& name : names) {
            std::string text = read_file(dir / name);
            // Files finished before the signal hold the new text, those after it the old; a
            // mixture or a shortened file equals neither.
            EXPECT_TRUE(text == old_text || text == new_text) << name;
        }
        for (const std::string& name : list_dir(dir.path())) {
            // The length test comes first because size() - 4 is unsigned: for a shorter name it
            // would wrap and substr would throw.
            if (name.size() > 4 && name.substr(name.size() - 4) == ".bak") {
                EXPECT_EQ(read_file(dir / name), old_text) << name;
                // Backups go once checked, so that the /bn pass does not find those of the pass
                // before.
                std::remove((dir / name).c_str());
            }
        }
        for (const std::string& name : names) {
            // Puts back the old text in the files that were updated, so the next pass again has
            // all four to format.
            write_file(dir / name, old_text);
        }
    }
}
