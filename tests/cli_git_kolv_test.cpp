// tests/cli_git_kolv_test.cpp - git-kolv in a scratch repository: only the
// lines that differ from the commit are re-indented, in modified, renamed and
// added files and in names with blanks; deleted and other files are left
// alone; --diff only shows; --staged checks the index and refuses a file that
// is only partly staged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// The committed texts: every line but the first of each body needs indentation.
const std::map<std::string, std::string> committed = {
    {"a.c", "int f()\n{\n  a;\n  b;\n  c;\n}\n"},
    {"my file.c", "int g()\n{\n  x;\n}\n"},
    {"old.c", "int h()\n{\n  p;\n  q;\n}\n"},
    {"gone.c", "{\nx;\n}\n"},
    {"crlf.c", "{\r\n  a;\r\n  b;\r\n}\r\n"},
    {"notes.txt", "  text\n"},
};

class GitKolv : public testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/git", X_OK) != 0)
            GTEST_SKIP() << "no git";
        repo = dir / "repo";
        bin = dir / "bin";
        RunResult r = sh("mkdir bin && cp '" KOLV_BIN "' bin/kolv && cp '" GIT_KOLV_SCRIPT
                         "' bin/git-kolv && git init -q repo && cd repo && "
                         "git config user.email t@example.org && git config user.name t");
        ASSERT_EQ(0, r.status) << r.err;
        for (const auto& f : committed)
            write_file(repo + "/" + f.first, f.second);
        r = sh("cd repo && git add . && git commit -qm one");
        ASSERT_EQ(0, r.status) << r.err;
    }

    // Runs script with bash in the temporary directory, with git-kolv and kolv
    // side by side in bin on PATH, as an installation puts them.
    RunResult sh(const std::string& script) {
        RunOptions opts;
        opts.cwd = dir.path();
        opts.env = {"HOME=" + dir.path(), "GIT_CONFIG_NOSYSTEM=1", "PATH=" + bin + ":/usr/bin:/bin",
                    "LC_ALL=C"};
        return run_program("/bin/bash", {"-c", script}, opts);
    }

    // The changes of a working day: a modified line, a line added to a name
    // with blanks, a rename with a change, a deletion, a staged new file, a
    // changed CR LF line and a text that is no source.
    void change_the_tree() {
        write_file(repo + "/a.c", "int f()\n{\n  a;\n  bb;\n  c;\n}\n");
        write_file(repo + "/my file.c", "int g()\n{\n  x;\n  y;\n}\n");
        write_file(repo + "/crlf.c", "{\r\n  a;\r\n  bb;\r\n}\r\n");
        write_file(repo + "/notes.txt", "  text\n  more\n");
        write_file(repo + "/add.c", "{\n  added;\n}\n");
        RunResult r = sh("cd repo && git mv old.c 'new *.c' && git rm -q gone.c && git add add.c");
        ASSERT_EQ(0, r.status) << r.err;
        write_file(repo + "/new *.c", "int h()\n{\n  p;\n  qq;\n}\n");
    }

    std::string text(const std::string& name) { return read_file(repo + "/" + name); }

    TempDir dir;
    std::string repo;
    std::string bin;
};

const std::map<std::string, std::string> reindented = {
    {"a.c", "int f()\n{\n  a;\n\tbb;\n  c;\n}\n"},
    {"add.c", "{\n\tadded;\n}\n"},
    {"crlf.c", "{\r\n  a;\r\n\tbb;\r\n}\r\n"},
    {"my file.c", "int g()\n{\n  x;\n\ty;\n}\n"},
    {"new *.c", "int h()\n{\n  p;\n\tqq;\n}\n"},
};

TEST_F(GitKolv, ReindentsTheChangedLinesOfTheWorkTree) {
    change_the_tree();
    RunResult r = sh("cd repo && git kolv /t:4");
    EXPECT_EQ("a.c\nadd.c\ncrlf.c\nmy file.c\nnew *.c\n", r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.status);
    for (const auto& f : reindented)
        EXPECT_EQ(f.second, text(f.first)) << f.first;
    EXPECT_EQ("  text\n  more\n", text("notes.txt"));
    EXPECT_FALSE(file_exists(repo + "/gone.c"));
    // Nothing is left to do, and no temporary file is left behind.
    r = sh("cd repo && git kolv /t:4 && git status --porcelain --untracked-files=all");
    EXPECT_EQ(" M a.c\nAM add.c\n M crlf.c\nD  gone.c\n M \"my file.c\"\nRM old.c -> \"new *.c\"\n"
              " M notes.txt\n",
              r.out);
    EXPECT_EQ(0, r.status);
}

TEST_F(GitKolv, DiffOnlyShowsWhatItWouldDo) {
    change_the_tree();
    RunResult r = sh("cd repo && git kolv --diff /t:4 -- a.c 'new *.c'");
    EXPECT_EQ("--- a/a.c\n+++ b/a.c\n@@ -1,6 +1,6 @@\n int f()\n {\n   a;\n-  bb;\n+\tbb;\n   c;\n"
              " }\n"
              "--- a/new *.c\t\n+++ b/new *.c\t\n@@ -1,5 +1,5 @@\n int h()\n {\n   p;\n-  qq;\n"
              "+\tqq;\n }\n",
              r.out);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("int f()\n{\n  a;\n  bb;\n  c;\n}\n", text("a.c"));
    // A path given is still looked at for sources only.
    r = sh("cd repo && git kolv --diff /t:4 -- notes.txt .");
    EXPECT_EQ(0u, r.out.find("--- a/a.c\n"));
    EXPECT_EQ(std::string::npos, r.out.find("notes.txt"));
    EXPECT_EQ(2, r.status);
    // The whole diff, applied, gives what git kolv writes.
    r = sh("cd repo && git kolv --diff /t:4 > ../all.diff; echo $?; git apply ../all.diff");
    EXPECT_EQ("2\n", r.out);
    EXPECT_EQ("", r.err);
    for (const auto& f : reindented)
        EXPECT_EQ(f.second, text(f.first)) << f.first;
    // patch -p1 reads the same diff, names with blanks included.
    if (access("/usr/bin/patch", X_OK) == 0) {
        r = sh("cd repo && patch -p1 -R --dry-run --batch -s < ../all.diff");
        EXPECT_EQ("", r.out + r.err);
        EXPECT_EQ(0, r.status);
    }
}

// The user's diff settings do not widen the lines: hunks that git would join
// keep the lines between them as they are.
TEST_F(GitKolv, OnlyTheChangedLinesWhateverTheDiffSettings) {
    write_file(repo + "/a.c", "int f()\n{\n  aa;\n  b;\n  cc;\n}\n");
    RunResult r = sh("cd repo && git config diff.interHunkContext 5 && git kolv /t:4");
    EXPECT_EQ("a.c\n", r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ("int f()\n{\n\taa;\n  b;\n\tcc;\n}\n", text("a.c"));
}

// A name with a line end, a quote or a backslash is quoted in the headers, as
// git writes it: unquoted, the line end would make the diff name another file.
TEST_F(GitKolv, DiffQuotesANameThatWouldBreakItsHeader) {
    RunResult r = sh("cd repo && mkdir \"z\n+++ b\" && printf '{\\nx;\\n}\\n' | "
                     "tee q.c \"z\n+++ b/q.c\" 't\"\\.c' > /dev/null && git add . && "
                     "git commit -qm two");
    ASSERT_EQ(0, r.status) << r.err;
    write_file(repo + "/z\n+++ b/q.c", "{\nx;\ny;\n}\n");
    write_file(repo + "/q.c", "{\nx;\ny;\n}\n");
    write_file(repo + "/t\"\\.c", "{\nx;\ny;\n}\n");
    r = sh("cd repo && git commit -qm three q.c && git kolv --diff -- z* t* > ../n.diff; "
           "echo $?; git apply ../n.diff");
    EXPECT_EQ("2\n", r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ("{\nx;\n    y;\n}\n", text("z\n+++ b/q.c"));
    EXPECT_EQ("{\nx;\n    y;\n}\n", text("t\"\\.c"));
    EXPECT_EQ("{\nx;\ny;\n}\n", text("q.c"));
    EXPECT_EQ(0u, read_file(dir / "n.diff").find("--- \"a/t\\\"\\\\.c\"\n+++ \"b/t\\\"\\\\.c\"\n"));
    if (access("/usr/bin/patch", X_OK) == 0) {
        r = sh("cd repo && patch -p1 -R --batch -s < ../n.diff");
        EXPECT_EQ("", r.out + r.err);
        EXPECT_EQ(0, r.status);
        EXPECT_EQ("{\nx;\ny;\n}\n", text("z\n+++ b/q.c"));
        EXPECT_EQ("{\nx;\ny;\n}\n", text("t\"\\.c"));
    }
}

TEST_F(GitKolv, TakesTheStyleOfTheEditorconfigFiles) {
    write_file(repo + "/.editorconfig", "root = true\n[*.c]\nindent_style = space\nindent_size = 2\n");
    write_file(repo + "/my file.c", "int g()\n{\n  x;\ny;\n}\n");
    RunResult r = sh("cd repo && git kolv --diff");
    EXPECT_EQ("--- a/my file.c\t\n+++ b/my file.c\t\n@@ -1,5 +1,5 @@\n int g()\n {\n   x;\n-y;\n"
              "+  y;\n }\n",
              r.out);
    EXPECT_EQ(2, r.status);
    r = sh("cd repo && git add 'my file.c' && git kolv --staged > /dev/null; echo $?; git kolv");
    EXPECT_EQ("2\nmy file.c\n", r.out);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("int g()\n{\n  x;\n  y;\n}\n", text("my file.c"));
}

TEST_F(GitKolv, StagedChecksTheIndexAndRefusesAPartlyStagedFile) {
    write_file(repo + "/a.c", "int f()\n{\n  a;\n  bb;\n  c;\n}\n");
    RunResult r = sh("cd repo && git add a.c && git kolv --staged; echo $?; git kolv --staged HEAD");
    EXPECT_EQ("--- a/a.c\n+++ b/a.c\n@@ -1,6 +1,6 @@\n int f()\n {\n   a;\n-  bb;\n+    bb;\n   c;\n"
              " }\n2\n"
              "--- a/a.c\n+++ b/a.c\n@@ -1,6 +1,6 @@\n int f()\n {\n   a;\n-  bb;\n+    bb;\n   c;\n"
              " }\n",
              r.out);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("int f()\n{\n  a;\n  bb;\n  c;\n}\n", text("a.c"));

    write_file(repo + "/a.c", "int f()\n{\n  a;\n  bb;\n  cc;\n}\n");
    r = sh("cd repo && git kolv --staged");
    EXPECT_EQ("", r.out);
    EXPECT_EQ("git-kolv: a.c: partly staged: its work tree differs from the index; stage all of "
              "it or stash the rest\n",
              r.err);
    EXPECT_EQ(1, r.status);

    write_file(repo + "/a.c", "int f()\n{\n  a;\n    bb;\n  c;\n}\n");
    r = sh("cd repo && git add a.c && git kolv --staged");
    EXPECT_EQ("", r.out + r.err);
    EXPECT_EQ(0, r.status);
}

// kolv is a wrapper that runs the real one and then does what another program
// could do at that moment.
TEST_F(GitKolv, WritesNothingElseThanTheFileAndNoTextThatChanged) {
    write_file(dir / "after-kolv", "#!/bin/bash\n\"$REAL\" \"$@\"; rc=$?\neval \"$AFTER\"\nexit $rc\n");
    RunResult r = sh("chmod +x after-kolv && mkdir outside && cd repo && ln -s ../outside d && "
                     "mkdir \"d\n\" && printf '{\\nx;\\n}\\n' > \"d\n/x.c\" && git add . && "
                     "git commit -qm two");
    ASSERT_EQ(0, r.status) << r.err;
    write_file(repo + "/a.c", "int f()\n{\n  a;\n  bb;\n  c;\n}\n");
    // Another program appends to the file while kolv formats it: its text stays.
    r = sh("cd repo && REAL=$PWD/../bin/kolv KOLV=$PWD/../after-kolv "
           "AFTER='printf \"d;\\n\" >> a.c' git kolv");
    EXPECT_EQ("", r.out);
    EXPECT_EQ("git-kolv: a.c: changed while kolv formatted it, not updated\n", r.err);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("int f()\n{\n  a;\n  bb;\n  c;\n}\nd;\n", text("a.c"));
    // A file of a directory whose name ends in a line end is written beside
    // itself, not through a link named like that directory without its end.
    write_file(repo + "/a.c", "int f()\n{\n  a;\n  b;\n  c;\n}\n");
    write_file(repo + "/d\n/x.c", "{\nx;\ny;\n}\n");
    r = sh("cd repo && REAL=$PWD/../bin/kolv KOLV=$PWD/../after-kolv "
           "AFTER='ls -A ../outside >> ../seen' git kolv /t:4");
    EXPECT_EQ("d\n/x.c\n", r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("{\nx;\n\ty;\n}\n", text("d\n/x.c"));
    EXPECT_EQ("", read_file(dir / "seen"));
    r = sh("ls -A outside; cd repo && git status --porcelain --untracked-files=all");
    EXPECT_EQ(" M \"d\\n/x.c\"\n", r.out);
}

TEST_F(GitKolv, RefusesWhatItCannotDo) {
    const std::pair<std::string, std::string> cases[] = {
        {"git kolv nosuch", "git-kolv: not a commit: nosuch\n"},
        {"git kolv /r:1-2", "git-kolv: /r:1-2: git-kolv chooses the lines and the mode itself\n"},
        // Options that make kolv print something other than the text (a report, the
        // help pages) would put that in place of the file's text.
        {"git kolv /x", "git-kolv: /x: git-kolv chooses the lines and the mode itself\n"},
        {"git kolv /HELP", "git-kolv: /HELP: git-kolv chooses the lines and the mode itself\n"},
        {"git kolv /i:2 /h", "git-kolv: /h: git-kolv chooses the lines and the mode itself\n"},
        {"git kolv --all", "git-kolv: unknown option: --all\n"},
        {"git add deep.c && git kolv -- deep.c",
         "REPO/deep.c:1: nesting too deep\ngit-kolv: deep.c: kolv could not format it\n"},
    };
    write_file(repo + "/a.c", "int f()\n{\n  a;\n  bb;\n  c;\n}\n");
    write_file(repo + "/deep.c", std::string(1001, '{') + "\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        RunResult r = sh("cd repo && " + c.first);
        EXPECT_EQ("", r.out);
        std::string err = c.second;
        if (err.compare(0, 5, "REPO/") == 0)
            err.replace(0, 4, repo);
        EXPECT_EQ(err, r.err);
        EXPECT_EQ(1, r.status);
        EXPECT_EQ("int f()\n{\n  a;\n  bb;\n  c;\n}\n", text("a.c"));
    }
}

}  // namespace
