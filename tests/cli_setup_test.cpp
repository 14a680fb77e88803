// tests/cli_setup_test.cpp - the built kolvinst, run with scripted answers from a
// copy beside a small image, in a tree of its own with a controlled PATH. Standard
// error is compared whole; the installed copy must equal the image and keep its bits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_support.h"

static const std::string banner = "\n\n" + std::string(21, ' ') +
                                  "Setup utility for KOLV v2.22\n" + std::string(19, ' ') +
                                  "beautifier for C/C++ source code\n" + "\n\n";
static const std::string installed = "\n\n\nKOLV has been installed\n\n";
static const std::string failed =
    "\n\n\nKOLV could not be correctly installed.\nPlease correct the errors and try again\n";

static std::string prompt(const std::string& target) {
    return "\n\n\nIf you wish to install KOLV at the path\n" + target +
           "\nonly press the <return> key.\n\nIf you wish to choose an alternate path,\n"
           "type the desired path and press <return>.\n\nIf you wish to terminate the setup "
           "program,\ntype the letter q and press <return>.\n# ";
}

static std::string access_error(const std::string& path) {
    return "access error on file: " + path + "\n";
}

// A host path as the setup shows it: with its drive (c on POSIX), backslashes,
// lower case.
static std::string dos_form(const std::string& host) {
    std::string s = host_is_windows() ? "" : "c:";
    for (char c : host) {
        s += c == '/' ? '\\' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return s;
}

static std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return s;
}

static unsigned mode_of(const std::string& path) {
    int mode = file_mode(path);
    return mode < 0 ? 0 : static_cast<unsigned>(mode);
}

// The image's bits, which the copy gets: on Windows only its read-only attribute.
static unsigned image_bits() { return host_is_windows() ? 0644u : 0751u; }

// PATH written with ':' between entries, as the host separates them.
static std::string host_path_list(const std::string& path) {
    std::string s = path;
    if (host_is_windows()) {
        for (char& c : s) {
            c = c == ':' ? ';' : c;
        }
    }
    return s;
}

// An image that crosses block boundaries and holds the bytes a text stream would
// change: NUL, CR LF, Ctrl-Z and bytes above 127.
static std::string sample_image() {
    std::string s;
    for (int i = 0; i < 700; i++) {
        s += static_cast<char>((i * 37) % 256);
    }
    return s + "\r\n\x1a\xff";
}

// root/inst holds kolvinst and its image, root/work is the current directory and
// root/bin an empty directory that PATH names alone unless a test says otherwise.
class CliSetup : public testing::Test {
protected:
    void SetUp() override {
        root = real_path(tmp.path());
        for (const char* d : {"inst", "work", "bin"}) {
            make_dir(root + "/" + d);
        }
        program = root + "/inst/kolvinst" + (host_is_windows() ? ".exe" : "");
        write_file(program, read_file(KOLVINST_BIN));
        set_mode(program, 0755);
        put_image(image);
        path_var = root + "/bin";
    }
    void put_image(const std::string& bytes) {
        write_file(root + "/inst/kolv222.bin", bytes);
        set_mode(root + "/inst/kolv222.bin", 0751);
    }
    RunResult run(const std::string& input, long fsize_limit = -1) {
        RunOptions opts;
        opts.cwd = root + "/work";
        opts.input = input;
        opts.env = {"PATH=" + path_var};
        opts.fsize_limit = fsize_limit;
        return run_program(program, {}, opts);
    }
    // The copy at rel is the image, byte for byte, with the image's bits.
    void expect_installed(const std::string& rel) {
        EXPECT_EQ(read_file(root + "/" + rel), image);
        EXPECT_EQ(mode_of(root + "/" + rel), image_bits());
    }
    void expect_work_empty() { EXPECT_EQ(list_dir(root + "/work"), std::vector<std::string>{}); }

    TempDir tmp;
    std::string root;       // tmp's real path, as the setup sees it
    std::string program;    // the copy of kolvinst
    std::string path_var;   // PATH for the run
    std::string image = sample_image();
    std::string proposal() const { return dos_form(root) + "\\work\\kolv.exe"; }
};

// The proposal follows the probe names first and PATH second; q then ends the
// setup with nothing more printed, status 1 and nothing made.
TEST_F(CliSetup, ProposalComesFromTheFirstProbedProgramFound) {
    struct Case {
        std::string name;
        std::vector<std::string> files;  // made below root; a trailing '/' makes a directory
        std::string path;                // PATH: @ stands for root, % for root in DOS form,
                                         // $ for that without its drive
        std::string expected;            // the proposal: @ for root in lower case, % as above
        bool posix_only = false;         // a bare name, which matches where programs lack one
    };
    const Case cases[] = {
        {"nothing found", {}, "@/bin", "%\\work\\kolv.exe"},
        {"name order beats PATH order", {"dos/sort.exe", "bin2/link.exe"}, "@/dos:@/bin2",
         "@/bin2/kolv.exe"},
        {"bare host name", {"bin2/xcopy"}, "@/bin:@/bin2", "@/bin2/kolv.exe", true},
        {"a directory is no match", {"bin/cc.exe/", "bin2/cl.exe"}, "@/bin:@/bin2",
         "@/bin2/kolv.exe"},
        {"empty entries are skipped", {"bin/share.exe"}, "::@/bin:", "@/bin/kolv.exe"},
        {"entry ending in a separator", {"bin/sort.exe"}, "@/bin/", "@/bin/kolv.exe"},
        // A drive would be split off at the ':' that separates PATH entries.
        {"entry in DOS form", {"bin/sort.exe"}, "$\\BIN", "$\\bin\\kolv.exe"},
        {"entry too long for a path is passed over", {"bin2/link.exe"},
         std::string(5000, 'x') + ":@/bin2", "@/bin2/kolv.exe"},
        {"current directory first", {"work/sort.exe", "bin/sort.exe"}, "@/bin",
         "%\\work\\kolv.exe"},
    };
    auto fill = [&](const std::string& text, const std::string& host) {
        std::string out;
        for (char ch : text) {
            out += ch == '@'   ? host
                   : ch == '%' ? dos_form(root)
                   : ch == '$' ? dos_form(root).substr(2)
                               : std::string(1, ch);
        }
        return out;
    };
    for (const Case& c : cases) {
        if (c.posix_only && host_is_windows()) {
            continue;
        }
        SCOPED_TRACE(c.name);
        for (const std::string& f : c.files) {
            std::string full = root + "/" + f;
            std::string dir = full.substr(0, full.find_last_of('/', full.size() - 2));
            make_dir(dir);
            if (f.back() == '/') {
                make_dir(full);
            } else {
                write_file(full, "");
            }
        }
        path_var = fill(host_path_list(c.path), root);
        RunResult r = run("q\n");
        EXPECT_EQ(r.err, banner + prompt(fill(c.expected, lower(root))));
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(file_exists(root + "/work/kolv.exe"));
        for (const std::string& f : c.files) {
            std::remove((root + "/" + f).c_str());
        }
    }
}

// Every answer but an empty one and q is a new target, shown at the next prompt.
TEST_F(CliSetup, AnswerMakesTheNextTarget) {
    const std::string name(80, 'n'), ext(30, 'e');
    struct Case {
        std::string answers;                // lines typed before the closing q
        std::vector<std::string> targets;   // the targets shown after the proposal
    };
    const Case cases[] = {
        {"D:\\TOOLS   \n", {"d:\\tools\\kolv.exe"}},
        {"d:\\tools\\beauty.exe\n", {"d:\\tools\\beauty.exe"}},
        {"D:\\Tools\\Beauty.EXE\n", {"d:\\tools\\beauty.exe"}},
        {"tools\n", {"c:tools\\kolv.exe"}},
        {"d:\n", {"d:kolv.exe"}},
        {"d:\\tools\\\n", {"d:\\tools\\\\kolv.exe"}},
        {"q:\\x\n", {"q:\\x\\kolv.exe"}},
        {"qq\n", {"c:qq\\kolv.exe"}},
        {"\\a\\b.txt\n", {"c:\\a\\b.txt\\kolv.exe"}},
        {"/usr/x/\n", {"c:/usr/x/\\kolv.exe"}},
        {"\\x\\" + name + "." + ext + "\n", {"c:\\x\\" + name + "." + ext + "\\kolv.exe"}},
        {"\\x\\" + name + "." + ext + ".exe\n", {"c:\\x\\" + name + "." + ext + ".exe"}},
        // Trailing bytes above 127 go with the blanks; inner ones stay.
        {"ab\xe9\xff \n", {"c:ab\\kolv.exe"}},
        {"\xc3\xa9t\xc3\xa9\n", {"c:\xc3\xa9t\\kolv.exe"}},
        {std::string(200, 'A') + "\n",
         {"c:" + std::string(127, 'a') + "\\kolv.exe", "c:" + std::string(73, 'a') + "\\kolv.exe"}},
        {"one\ntwo\n", {"c:one\\kolv.exe", "c:two\\kolv.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.substr(0, 40));
        std::string expected = banner + prompt(proposal());
        for (const std::string& t : c.targets) {
            expected += prompt(t);
        }
        RunResult r = run(c.answers + "q\n");
        EXPECT_EQ(r.err, expected);
        EXPECT_EQ(r.status, 1);
        expect_work_empty();
    }
}

// Whole dialogues that end in an installation. In answers and targets '@' stands
// for root in lower case (the setup finds the real entries whatever their case)
// and '%' for root in DOS form.
TEST_F(CliSetup, InstallsWhereTheDialogueLeads) {
    struct Case {
        std::string name;
        std::string input;
        std::vector<std::string> targets;  // prompts after the proposal, '@' for root in DOS form
        std::string questions;             // what follows the last prompt before the success text
        std::string installed_at;          // below root
    };
    // A path that starts with a drive keeps it; on POSIX the setup adds c: to one
    // that has none.
    const std::string c_drive = host_is_windows() ? "" : "c:";
    const Case cases[] = {
        {"proposal accepted", "\n", {}, "", "work/kolv.exe"},
        {"end of input accepts", "", {}, "", "work/kolv.exe"},
        {"relative name in the current dir", "beauty.exe\n\n", {"c:beauty.exe"}, "",
         "work/beauty.exe"},
        {"existing directory", "%\\bin\n\n", {"%\\bin\\kolv.exe"}, "", "bin/kolv.exe"},
        {"missing parents made", "a\\b\\c\n\ny\n", {"c:a\\b\\c\\kolv.exe"},
         "directory c:a\\b\\c does not exist; create? (y/n)", "work/a/b/c/kolv.exe"},
        {"Y creates", "d1\n\nY\n", {"c:d1\\kolv.exe"},
         "directory c:d1 does not exist; create? (y/n)", "work/d1/kolv.exe"},
        {"yes creates", "d2\n\nyes\n", {"c:d2\\kolv.exe"},
         "directory c:d2 does not exist; create? (y/n)", "work/d2/kolv.exe"},
        {"empty and other answers are invalid", "d3\\\n\n\n?\n y\ny\n", {"c:d3\\\\kolv.exe"},
         "directory c:d3 does not exist; create? (y/n)invalid input\n"
         "directory c:d3 does not exist; create? (y/n)invalid input\n"
         "directory c:d3 does not exist; create? (y/n)invalid input\n"
         "directory c:d3 does not exist; create? (y/n)",
         "work/d3/kolv.exe"},
        {"proposal accepted after a refusal", "nd\n\nn\n\n", {"c:nd\\kolv.exe"},
         "directory c:nd does not exist; create? (y/n)" + prompt("%\\work\\kolv.exe"),
         "work/kolv.exe"},
        {"host separators in the scan", "@/new/deep/\n\ny\n", {c_drive + "@/new/deep/\\kolv.exe"},
         "directory " + c_drive + "@/new/deep does not exist; create? (y/n)", "new/deep/kolv.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fill = [&](const std::string& text) {
            std::string s;
            for (char ch : text) {
                s += ch == '@' ? lower(root) : ch == '%' ? dos_form(root) : std::string(1, ch);
            }
            return s;
        };
        std::string expected = banner + prompt(proposal());
        for (const std::string& t : c.targets) {
            expected += prompt(fill(t));
        }
        expected += fill(c.questions) + installed;
        RunResult r = run(fill(c.input));
        EXPECT_EQ(r.err, expected);
        EXPECT_EQ(r.status, 0);
        expect_installed(c.installed_at);
    }
}

// A link to a directory is taken as that directory, as /bin is on many hosts.
TEST_F(CliSetup, LinkToADirectoryIsADirectory) {
    if (host_is_windows()) {
        GTEST_SKIP() << "a symbolic link needs a privilege on Windows";
    }
    ASSERT_TRUE(make_link(root + "/bin", root + "/linked", true));
    RunResult r = run(dos_form(root) + "\\linked\n\n");
    EXPECT_EQ(r.err, banner + prompt(proposal()) + prompt(dos_form(root) + "\\linked\\kolv.exe") +
                         installed);
    EXPECT_EQ(r.status, 0);
    expect_installed("bin/kolv.exe");
}

TEST_F(CliSetup, ExistingTargetIsReplacedAndEmptyImageGivesEmptyCopy) {
    write_file(root + "/work/kolv.exe", "old and longer than nothing");
    put_image("");
    RunResult r = run("\n");
    EXPECT_EQ(r.err, banner + prompt(proposal()) + installed);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(root + "/work/kolv.exe"), "");
}

// A missing image, or a directory in its place, fails before any question.
TEST_F(CliSetup, MissingImageFailsAtOnce) {
    const std::string image_path = dos_form(root) + "\\inst\\kolv222.bin";
    std::remove((root + "/inst/kolv222.bin").c_str());
    RunResult r = run("\n");
    EXPECT_EQ(r.err, banner + access_error(image_path) + failed);
    EXPECT_EQ(r.status, 1);

    make_dir(root + "/inst/kolv222.bin");
    r = run("\n");
    EXPECT_EQ(r.err, banner + access_error(image_path) + failed);
    EXPECT_EQ(r.status, 1);
    expect_work_empty();
}

// The directory step fails back to a fresh proposal; when input ends after such a
// failure the setup fails instead of taking a proposal the user never chose.
TEST_F(CliSetup, DirectoryFailuresGoBackToTheProposal) {
    write_file(root + "/work/afile", "x");
    const std::string again = prompt(proposal());
    const std::string ask = " does not exist; create? (y/n)";
    struct Case {
        std::string name;
        std::string input;
        std::string expected;  // after the banner, the proposal's prompt and the answer's
    };
    const Case cases[] = {
        {"file in the way", "afile\n\nq\n", "error while creating directory c:afile\n" + again},
        {"directory cannot be made", "afile\\sub\n\ny\nq\n",
         "directory c:afile\\sub" + ask + "file c:afile\\sub already exists\n\n" + again},
        {"parent cannot be made", "afile\\x\\y\n\ny\nq\n",
         "directory c:afile\\x\\y" + ask + "file c:afile\\x already exists\n\n" + again},
        {"refused", "newdir\n\nn\nq\n", "directory c:newdir" + ask + again},
        {"input ends at the question", "newdir\n\n", "directory c:newdir" + ask + failed},
        {"input ends after a refusal", "newdir\n\nn\n", "directory c:newdir" + ask + again + failed},
        {"input ends after a file in the way", "afile\n\n",
         "error while creating directory c:afile\n" + again + failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string answer = c.input.substr(0, c.input.find('\n'));
        RunResult r = run(c.input);
        EXPECT_EQ(r.err, banner + again + prompt("c:" + answer + "\\kolv.exe") + c.expected);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(list_dir(root + "/work"), std::vector<std::string>{"afile"});
    }
}

// A directory in the way of the proposal, with no answers left: one failure, no loop.
TEST_F(CliSetup, EndOfInputNeverLoops) {
    write_file(root + "/work/blocker", "");
    RunResult r = run("blocker\\\n");
    EXPECT_EQ(r.err, banner + prompt(proposal()) + prompt("c:blocker\\\\kolv.exe") +
                         "error while creating directory c:blocker\n" + failed);
    EXPECT_EQ(r.status, 1);
}

TEST_F(CliSetup, CopyFailuresAreReportedWithTheTarget) {
    make_dir(root + "/work/taken.exe");
    RunResult r = run("taken.exe\n\n");
    EXPECT_EQ(r.err, banner + prompt(proposal()) + prompt("c:taken.exe") +
                         access_error("c:taken.exe") + failed);
    EXPECT_EQ(r.status, 1);
    std::remove((root + "/work/taken.exe").c_str());
    if (host_is_windows()) {
        GTEST_SKIP() << "Windows has no file size limit of a process to make the write fail";
    }

    // The first block fits under the file size limit, the rest does not: an old
    // copy stays whole and no part of the new one is left under any name.
    for (bool old : {false, true}) {
        SCOPED_TRACE(old ? "old copy" : "no old copy");
        if (old) {
            write_file(root + "/work/kolv.exe", "old copy");
        }
        r = run("\n", 300);
        EXPECT_EQ(r.err, banner + prompt(proposal()) + access_error(proposal()) + failed);
        EXPECT_EQ(r.status, 1);
        if (old) {
            EXPECT_EQ(read_file(root + "/work/kolv.exe"), "old copy");
            EXPECT_EQ(list_dir(root + "/work"), std::vector<std::string>{"kolv.exe"});
        } else {
            expect_work_empty();
        }
    }

    // A target the process may not write is refused, as an open for writing would be.
    if (!running_as_root()) {
        set_mode(root + "/work/kolv.exe", 0444);
        r = run("\n");
        EXPECT_EQ(r.err, banner + prompt(proposal()) + access_error(proposal()) + failed);
        EXPECT_EQ(read_file(root + "/work/kolv.exe"), "old copy");
    }
}

// The target is never the image itself: a second name of it, or a link to it, is
// refused before anything is written, and the image keeps every byte.
TEST_F(CliSetup, TargetThatIsTheImageIsRefused) {
    const std::string img = root + "/inst/kolv222.bin", target = root + "/work/kolv.exe";
    struct Case {
        const char* name;
        bool symbolic;
    };
    const Case cases[] = {{"hard link", false}, {"symbolic link", true}};
    for (const Case& c : cases) {
        if (c.symbolic && host_is_windows()) {
            continue;  // a symbolic link needs a privilege on Windows
        }
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(make_link(img, target, c.symbolic));
        RunResult r = run("\n");
        EXPECT_EQ(r.err, banner + prompt(proposal()) + access_error(proposal()) + failed);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(read_file(img), image);
        EXPECT_EQ(read_file(target), image);
        EXPECT_EQ(list_dir(root + "/work"), std::vector<std::string>{"kolv.exe"});
        std::remove(target.c_str());
    }
}

// An old copy is replaced by a new file with the image's bits, so one that had
// lost them runs again and another name of the old file keeps the old text. The
// old copy's entry keeps its spelling, and a file in the way of the first
// temporary name is left alone.
TEST_F(CliSetup, OldCopyIsReplacedByANewFile) {
    const std::string old = root + "/work/Kolv.Exe";
    write_file(old, "old copy");
    set_mode(old, 0644);
    ASSERT_TRUE(make_link(old, root + "/bin/second", false));
    write_file(root + "/work/kolv.$00", "not ours");
    RunResult r = run("\n");
    EXPECT_EQ(r.err, banner + prompt(proposal()) + installed);
    EXPECT_EQ(r.status, 0);
    expect_installed("work/Kolv.Exe");
    EXPECT_EQ(read_file(root + "/bin/second"), "old copy");
    EXPECT_EQ(read_file(root + "/work/kolv.$00"), "not ours");
    EXPECT_EQ(list_dir(root + "/work"), (std::vector<std::string>{"Kolv.Exe", "kolv.$00"}));
}

// An answer that holds a NUL byte is refused whole; cut at the NUL it would accept
// the proposal, quit, or name a path the user did not type.
TEST_F(CliSetup, AnswerWithANulByteIsRefused) {
    const std::string bin = dos_form(root) + "\\bin";
    struct Case {
        std::string answer;  // the line typed, before the closing q
        std::string echo;    // what the refusal names
    };
    const Case cases[] = {
        {std::string("\0\n", 2), ""},
        {std::string("q\0x\n", 4), "q"},
        {bin + std::string("\0\\evil\n", 7), lower(bin)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.echo);
        RunResult r = run(c.answer + "q\n");
        EXPECT_EQ(r.err, banner + prompt(proposal()) + access_error(c.echo) + prompt(proposal()));
        EXPECT_EQ(r.status, 1);
        expect_work_empty();
        EXPECT_EQ(list_dir(root + "/bin"), std::vector<std::string>{});
    }
}

// With standard input closed, the setup must not read a file it opened (its own
// image) as the answers: input has ended, and the proposal is taken.
TEST_F(CliSetup, ClosedInputIsTheEndOfInput) {
    RunOptions opts;
    opts.cwd = root + "/work";
    opts.env = {"PATH=" + path_var};
    opts.closed_fds = {0};
    RunResult r = run_program(program, {}, opts);
    EXPECT_EQ(r.err, banner + prompt(proposal()) + installed);
    EXPECT_EQ(r.status, 0);
    expect_installed("work/kolv.exe");
}

// kolvinst takes no arguments: any argument is answered with the usage line and
// installs nothing, although the end of input would accept the proposal. Only
// --help and --version alone succeed, on standard output.
TEST_F(CliSetup, ArgumentsAreAnsweredAndNothingIsInstalled) {
    const std::string usage = "usage: kolvinst [--help | --version]\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    };
    const Case cases[] = {
        {{"--help"}, usage, "", 0},
        {{"--version"}, "kolvinst 2.22\n", "", 0},
        {{"--help", "x"}, "", usage, 1},
        {{"--HELP"}, "", usage, 1},
        {{"-h"}, "", usage, 1},
        {{"q"}, "", usage, 1},
        {{""}, "", usage, 1},
        {{"/help"}, "", usage, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        RunOptions opts;
        opts.cwd = root + "/work";
        opts.env = {"PATH=" + path_var};
        RunResult r = run_program(program, c.args, opts);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        expect_work_empty();
        EXPECT_EQ(list_dir(root + "/bin"), std::vector<std::string>{});
    }
}
