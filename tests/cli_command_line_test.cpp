// tests/cli_command_line_test.cpp - the command line of the built kolv: banner,
// usage, help pages, invalid arguments and the summary of a run that finds
// nothing. Standard error is compared whole, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

static const std::string banner = kolv_banner();
static const std::string usage = kolv_usage();

// The three pages, each followed by its prompt.
static std::string help_pages() { return read_file(KOLV_FIXTURES "/help_pages.txt"); }

// A directory holding one source file, and the run of kolv inside it.
class CliCommandLine : public testing::Test {
protected:
    void SetUp() override { write_file(dir / "a.c", source); }
    RunResult run(const std::vector<std::string>& args, const std::string& input = "") {
        RunOptions opts;
        opts.cwd = dir.path();
        opts.input = input;
        return run_program(KOLV_BIN, args, opts);
    }
    void expect_untouched() {
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"a.c"});
        EXPECT_EQ(read_file(dir / "a.c"), source);
    }
    TempDir dir;
    const std::string source = "int f()\n{\nreturn 1;\n}\n";
};

TEST_F(CliCommandLine, NoArgumentsPrintsBannerAndUsage) {
    RunResult r = run({});
    EXPECT_EQ(r.err, banner + usage);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    expect_untouched();
}

// /help wins over bad arguments, which are then not reported; each page waits
// for one line, and at the end of standard input the pages still follow.
TEST_F(CliCommandLine, HelpShowsThePagesWhateverElseIsGiven) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
    };
    const Case cases[] = {
        {{"/help"}, "\n\n\n"},
        {{"/HELP"}, "\n\n\n"},
        {{"a.c", "/s", "/help", "b.c", "/b:toolong"}, "\n\n\n"},
        {{"/help"}, ""},
        {{"/help"}, "yes\nno\nq\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " input " + std::to_string(c.input.size()));
        RunResult r = run(c.args, c.input);
        EXPECT_EQ(r.err, banner + usage + help_pages());
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 0);
        expect_untouched();
    }
}

TEST_F(CliCommandLine, InvalidArgumentIsNamedAndNothingIsTouched) {
    struct Case {
        std::string arg;
        std::string named;  // as the message names it
    };
    const Case cases[] = {
        {"/h", "/h"},         {"/helpme", "/helpme"}, {"/HELPME", "/helpme"},
        {"/b", "/b"},         {"/bx", "/bx"},         {"/b:text", "/b:text"},
        {"/B:TEXT", "/b:text"}, {"/c", "/c"},         {"/cx", "/cx"},
        {"/ci", "/ci"},       {"/ci5", "/ci5"},       {"/i", "/i"},
        {"/i3", "/i3"},       {"/s", "/s"},           {"/s:0", "/s:0"},
        {"/s:-1", "/s:-1"},   {"/s2", "/s2"},         {"/t", "/t"},
        {"/tx", "/tx"},       {"B.C", "b.c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        RunResult r = run({"a.c", c.arg});
        EXPECT_EQ(r.err, banner + "invalid parameter: " + c.named + "\n" + usage);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1);
        expect_untouched();
    }
}

TEST_F(CliCommandLine, EveryInvalidArgumentIsNamedInOrder) {
    RunResult r = run({"/S", "a.c", "/i:2", "/Tx", "x.c", "y.c"});
    EXPECT_EQ(r.err, banner + "invalid parameter: /s\n" + "invalid parameter: /tx\n" +
                         "invalid parameter: x.c\n" + "invalid parameter: y.c\n" + usage);
    EXPECT_EQ(r.status, 1);
    expect_untouched();
}

// Options without a file specification still end with the usage text.
TEST_F(CliCommandLine, OptionsAloneEndWithTheUsage) {
    RunResult r = run({"/a", "/bn", "/x", "/"});
    EXPECT_EQ(r.err, banner + usage);
    EXPECT_EQ(r.status, 1);
    expect_untouched();
}

// Unknown option characters and a lone "/" are ignored; the file specification
// is named in lower case.
TEST_F(CliCommandLine, NoFilesFoundNamesTheSpecificationInLowerCase) {
    const std::vector<std::string> arg_lists[] = {
        {"NONE*.CPP"},
        {"/9", "NONE*.CPP", "/", "/S:3"},
    };
    for (const std::vector<std::string>& args : arg_lists) {
        SCOPED_TRACE(args.size());
        RunResult r = run(args);
        EXPECT_EQ(r.err, banner + "\nno files found for: none*.cpp\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 0);
        expect_untouched();
    }
}

// The summary counts the updated files and, when there are any, the structural
// errors of all of them.
TEST_F(CliCommandLine, SummaryCountsUpdatesAndErrors) {
    write_file(dir / "b.c", "int g()\n{\nreturn 2;\n");
    RunResult r = run({"*.C", "/bn"});
    EXPECT_EQ(r.err, banner + "\n2 file(s) updated\n\n1 error(s) found\n");
    EXPECT_NE(r.out.find("\tmissing brackets/braces at end of file\n"), std::string::npos);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"a.c", "b.c"}));
}

TEST_F(CliCommandLine, SummaryReportsNoUpdateAndNoErrorLine) {
    RunResult r = run({"a.c", "/a"}, "n\n");
    EXPECT_EQ(r.err, banner + "write updates to file? (y=yes, n=no, a=all, q=quit) " +
                         "\n0 file(s) updated\n");
    EXPECT_EQ(r.status, 0);
    expect_untouched();
}
