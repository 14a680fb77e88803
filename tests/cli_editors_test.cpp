// tests/cli_editors_test.cpp - the editor recipes of the README, as they stand
// there, run against the built kolv: vim's whole buffer and gq over a range
// with its context, the VS Code tasks' commands and, where Emacs is installed,
// its region command.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// Lines 5 and 6 need new indentation; the range must see the blocks around it.
const std::string src = "int f(void)\n{\n  if (a) {\n  b();\n  c();\n      d();\n  }\n}\n";

// The README's indented block from the line that begins with first on, up to
// the next line that is not indented, with the four blanks of the block taken
// off each line.
std::string readme_block(const std::string& first) {
    std::string readme = read_file(KOLV_README);
    size_t at = readme.find("\n    " + first);
    EXPECT_NE(std::string::npos, at) << first;
    if (at == std::string::npos)
        return "";
    std::string block;
    for (at++; at < readme.size();) {
        size_t nl = readme.find('\n', at);
        std::string line = readme.substr(at, nl - at);
        if (!line.empty() && line.compare(0, 4, "    ") != 0)
            break;
        block += (line.empty() ? line : line.substr(4)) + "\n";
        at = nl + 1;
    }
    return block;
}

// The first line of that block.
std::string readme_line(const std::string& first) {
    std::string block = readme_block(first);
    return block.substr(0, block.find('\n'));
}

std::string kolv_dir() {
    std::string bin = KOLV_BIN;
    return bin.substr(0, bin.rfind('/'));
}

RunResult run_with_kolv(const TempDir& dir, const std::string& program,
                        const std::vector<std::string>& args) {
    RunOptions opts;
    opts.cwd = dir.path();
    opts.env = {"HOME=" + dir.path(), "PATH=" + kolv_dir() + ":/usr/bin:/bin"};
    opts.close_input = true;
    return run_program(program, args, opts);
}

TEST(Editors, VimFormatsARangeInItsContext) {
    if (access("/usr/bin/vim", X_OK) != 0)
        GTEST_SKIP() << "no vim";
    TempDir dir;
    write_file(dir / "recipe.vim", readme_block("function! KolvFormat()"));
    write_file(dir / "t.c", src);
    RunResult r = run_with_kolv(dir, "/usr/bin/vim",
                                {"-es", "-N", "-u", "NONE", "-i", "NONE", "-c", "source recipe.vim",
                                 "-c", "normal! 5Ggqj", "-c", "wq", "t.c"});
    EXPECT_EQ(0, r.status) << r.out << r.err;
    EXPECT_EQ("int f(void)\n{\n  if (a) {\n  b();\n\tc();\n\td();\n  }\n}\n", read_file(dir / "t.c"));

    write_file(dir / "t.c", src);
    r = run_with_kolv(dir, "/usr/bin/vim",
                      {"-es", "-N", "-u", "NONE", "-i", "NONE", "-c",
                       readme_line(":%!kolv -"), "-c", "wq", "t.c"});
    EXPECT_EQ(0, r.status) << r.out << r.err;
    EXPECT_EQ("int f(void)\n{\n    if (a) {\n\tb();\n\tc();\n\td();\n    }\n}\n",
              read_file(dir / "t.c"));
}

// The tasks' commands as VS Code runs them, with its variables filled in; a
// name with a blank stays one word.
TEST(Editors, VsCodeTasksRewriteTheFile) {
    std::string tasks = readme_block("{\n      \"version\"");
    std::vector<std::string> commands;
    for (size_t at = 0; (at = tasks.find("\"command\": \"", at)) != std::string::npos;) {
        at += 12;
        std::string cmd;
        for (; tasks[at] != '"'; at++) {
            if (tasks[at] == '\\')
                at++;
            cmd += tasks[at];
        }
        commands.push_back(cmd);
    }
    ASSERT_EQ(2u, commands.size());
    const std::string want[] = {
        "int f(void)\n{\n    if (a) {\n\tb();\n\tc();\n\td();\n    }\n}\n",
        "int f(void)\n{\n  if (a) {\n  b();\n  c();\n\td();\n  }\n}\n",
    };
    for (size_t i = 0; i < commands.size(); i++) {
        SCOPED_TRACE(commands[i]);
        TempDir dir;
        std::string file = dir / "my file.c";
        write_file(file, src);
        std::string cmd = commands[i];
        for (const auto& var : {std::make_pair(std::string("${file}"), file),
                                std::make_pair(std::string("${lineNumber}"), std::string("6"))}) {
            for (size_t at; (at = cmd.find(var.first)) != std::string::npos;)
                cmd.replace(at, var.first.size(), var.second);
        }
        RunResult r = run_with_kolv(dir, "/bin/sh", {"-c", cmd});
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(want[i], read_file(file));
        EXPECT_EQ(std::vector<std::string>{"my file.c"}, list_dir(dir.path()));
    }
}

TEST(Editors, EmacsFormatsTheRegionInItsContext) {
    if (access("/usr/bin/emacs", X_OK) != 0)
        GTEST_SKIP() << "no emacs";
    TempDir dir;
    write_file(dir / "recipe.el", readme_block("(defun kolv-buffer ()"));
    write_file(dir / "t.c", src);
    RunResult r = run_with_kolv(
        dir, "/usr/bin/emacs",
        {"-Q", "--batch", "-l", "recipe.el", "t.c", "--eval",
         "(progn (goto-char (point-min)) (forward-line 4) (set-mark (point)) (forward-line 2)"
         " (kolv-region (region-beginning) (region-end)) (save-buffer))"});
    EXPECT_EQ(0, r.status) << r.out << r.err;
    EXPECT_EQ("int f(void)\n{\n  if (a) {\n  b();\n\tc();\n\td();\n  }\n}\n", read_file(dir / "t.c"));
}

}  // namespace
