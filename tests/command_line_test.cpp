// tests/command_line_test.cpp - the two passes over the arguments: the option
// record, the file specification, /help and the invalid-argument lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/messages.h"
#include "driver/options.h"

// The option fields that differ from their defaults, in record order.
static std::string changed_options() {
    // The defaults are written out here and not read back from reset_options, so a default that
    // changes there fails even the row without arguments.
    std::string s;
    auto add = [&s](const char* name, int value, int default_value) {
        // A field at its default adds nothing, and the blank goes only before the second and later
        // entries: "/cn" with "/ci:5" gives "comments=0 comment_indent=5".
        if (value != default_value) {
            s += std::string(s.empty() ? "" : " ") + name + "=" + std::to_string(value);
        }
    };
    add("backup", options.opt_backup, 1);
    // The extension is text, which add cannot take; the conversion to std::string makes this a
    // comparison of characters and not of addresses. It is independent of the backup switch, so
    // "/bn" with "/b:old" lists both.
    if (std::string(options.opt_backup_ext) != ".bak") {
        s += std::string(s.empty() ? "" : " ") + "ext=" + options.opt_backup_ext;
    }
    add("ack", options.opt_acknowledge, 0);
    add("subdirs", options.opt_subdir_levels, 0);
    add("indent", options.engine.opt_indent_step, 4);
    add("comments", options.engine.opt_indent_comments, 1);
    add("comment_indent", options.engine.opt_comment_indent, 3);
    // "/t:4" followed by "/t:0" must list only tabs=0, so a width of zero also puts the size back
    // to 8. "/tn" leaves the size alone, whether "/t:4" comes before or after it.
    add("tab", options.engine.opt_tab_size, 8);
    add("tabs", options.engine.opt_use_tabs, 1);
    add("changed_only", options.opt_changed_only, 0);
    // Shown as a number: 1 for /l, 2 for /d, 3 for /x. The last one given wins, so "/d" then "/l"
    // ends as check=1.
    add("check", options.opt_check, CHECK_NONE);
    // The style switches are bits joined in one number: /n is 1, /e is 2 and /p is 4. Giving /p
    // twice still yields 4, and /k /g /p /e /n together yield 31 in any order.
    add("style", options.engine.opt_style, 0);
    add("bracket_step", options.engine.opt_bracket_step, 0);
    add("statement_step", options.engine.opt_statement_step, 0);
    add("workers", options.opt_workers, 1);
    add("quiet", options.opt_quiet, 0);
    add("no_config", options.opt_no_config, 0);
    return s;
}

struct ParseCase {
    std::vector<std::string> args;
    // Compared as one whole string, so the entries must stand in the order of the add calls in
    // changed_options, one blank apart.
    const char* options;  // the fields that changed
    // Expected in lower case, whatever the case of the argument. Only the first name counts and a
    // second is an error, but after "--" a name like G.C neither sets this field nor gives a
    // message.
    const char* source;   // source_file, or null
    int help;
    // One line for each rejected argument, in the order given and in lower case: "/D:3" is
    // reported as "/d:3".
    const char* errors;   // what pass 2 prints on standard error
};

// The rows pin limits as well as spellings. Large numbers stop at 32767, as in "/i:999999". "/i:0"
// is raised to 1, but "/s:0" and "/j:0" are rejected, and "/z:16" is taken where "/z:17" is not.
// "/bnx", "/cnfoo" and "/tn2" are accepted despite the extra characters, while "/qx" and "/nx" are
// not. A value equal to the default, such as "/j:1", lists nothing. "/" and "/99" are passed over
// without a message.
static const ParseCase parse_cases[] = {
    {{}, "", nullptr, 0, ""},
    {{"Src\\F.C"}, "", "src\\f.c", 0, ""},
    {{"f.c", "/A"}, "ack=1", "f.c", 0, ""},
    {{"/abc"}, "ack=1", nullptr, 0, ""},
    {{"/bn"}, "backup=0", nullptr, 0, ""},
    {{"/bnx"}, "backup=0", nullptr, 0, ""},
    {{"/b:txt"}, "ext=.txt", nullptr, 0, ""},
    {{"/B:TXT"}, "ext=.txt", nullptr, 0, ""},
    {{"/b:"}, "ext=.", nullptr, 0, ""},
    {{"/bn", "/b:old"}, "backup=0 ext=.old", nullptr, 0, ""},
    {{"/b:text"}, "", nullptr, 0, "invalid parameter: /b:text\n"},
    {{"/b"}, "", nullptr, 0, "invalid parameter: /b\n"},
    {{"/bx"}, "", nullptr, 0, "invalid parameter: /bx\n"},
    {{"/cn"}, "comments=0", nullptr, 0, ""},
    {{"/cnfoo"}, "comments=0", nullptr, 0, ""},
    {{"/ci:5"}, "comment_indent=5", nullptr, 0, ""},
    {{"/ci:-2"}, "comment_indent=-2", nullptr, 0, ""},
    {{"/cn", "/ci:5"}, "comments=0 comment_indent=5", nullptr, 0, ""},
    {{"/ci"}, "", nullptr, 0, "invalid parameter: /ci\n"},
    {{"/ci5"}, "", nullptr, 0, "invalid parameter: /ci5\n"},
    {{"/c"}, "", nullptr, 0, "invalid parameter: /c\n"},
    {{"/cx"}, "", nullptr, 0, "invalid parameter: /cx\n"},
    {{"/help"}, "", nullptr, 1, ""},
    {{"/HELP"}, "", nullptr, 1, ""},
    {{"/h"}, "", nullptr, 0, "invalid parameter: /h\n"},
    {{"/helpme"}, "", nullptr, 0, "invalid parameter: /helpme\n"},
    {{"/i:0"}, "indent=1", nullptr, 0, ""},
    {{"/i:-3"}, "indent=1", nullptr, 0, ""},
    {{"/i:12"}, "indent=12", nullptr, 0, ""},
    {{"/i:3x"}, "indent=3", nullptr, 0, ""},
    {{"/i:999999"}, "indent=32767", nullptr, 0, ""},
    {{"/i"}, "", nullptr, 0, "invalid parameter: /i\n"},
    {{"/i3"}, "", nullptr, 0, "invalid parameter: /i3\n"},
    {{"/s:2"}, "subdirs=2", nullptr, 0, ""},
    {{"/s:70000"}, "subdirs=32767", nullptr, 0, ""},
    {{"/s"}, "", nullptr, 0, "invalid parameter: /s\n"},
    {{"/s:0"}, "", nullptr, 0, "invalid parameter: /s:0\n"},
    {{"/s:-1"}, "", nullptr, 0, "invalid parameter: /s:-1\n"},
    {{"/s:abc"}, "", nullptr, 0, "invalid parameter: /s:abc\n"},
    {{"/s2"}, "", nullptr, 0, "invalid parameter: /s2\n"},
    {{"/j:8"}, "workers=8", nullptr, 0, ""},
    {{"/j:1"}, "", nullptr, 0, ""},
    {{"/j"}, "", nullptr, 0, "invalid parameter: /j\n"},
    {{"/j:0"}, "", nullptr, 0, "invalid parameter: /j:0\n"},
    {{"/j4"}, "", nullptr, 0, "invalid parameter: /j4\n"},
    {{"/t:1"}, "tab=1", nullptr, 0, ""},
    {{"/t:0"}, "tabs=0", nullptr, 0, ""},
    {{"/t:abc"}, "tabs=0", nullptr, 0, ""},
    {{"/t:9"}, "", nullptr, 0, ""},
    {{"/t:4", "/tn"}, "tab=4 tabs=0", nullptr, 0, ""},
    {{"/tn", "/t:4"}, "tab=4 tabs=0", nullptr, 0, ""},
    {{"/t:4", "/t:0"}, "tabs=0", nullptr, 0, ""},
    {{"/tn2"}, "tabs=0", nullptr, 0, ""},
    {{"/t"}, "", nullptr, 0, "invalid parameter: /t\n"},
    {{"/tx"}, "", nullptr, 0, "invalid parameter: /tx\n"},
    {{"/x", "/", "f.c"}, "check=3", "f.c", 0, ""},
    {{"/Q", "f.c"}, "quiet=1", "f.c", 0, ""},
    {{"/qx"}, "", nullptr, 0, "invalid parameter: /qx\n"},
    {{"/V", "f.c"}, "no_config=1", "f.c", 0, ""},
    {{"/vx", "/v:1"}, "", nullptr, 0, "invalid parameter: /vx\ninvalid parameter: /v:1\n"},
    {{"--HELP", "f.c"}, "", "f.c", 1, ""},
    {{"--", "/s", "/help", "--help", "--"}, "", nullptr, 0, ""},
    {{"/i:2", "F.C", "--", "G.C", "/t:3"}, "indent=2", "f.c", 0, ""},
    {{"-", "--", "g.c", "-"}, "", "-", 0, "invalid parameter: -\n"},
    {{"--version", "--helpme", "--"}, "", "--helpme", 0, ""},
    {{"/u"}, "changed_only=1", nullptr, 0, ""},
    {{"/U", "f.c"}, "changed_only=1", "f.c", 0, ""},
    {{"/l"}, "check=1", nullptr, 0, ""},
    {{"/d"}, "check=2", nullptr, 0, ""},
    {{"/L", "/D"}, "check=2", nullptr, 0, ""},
    {{"/d", "/l", "/u"}, "changed_only=1 check=1", nullptr, 0, ""},
    {{"-", "/d"}, "check=2", "-", 0, ""},
    {{"/X", "/l"}, "check=1", nullptr, 0, ""},
    {{"/d", "/x:1"}, "check=2", nullptr, 0, "invalid parameter: /x:1\n"},
    {{"/ux"}, "", nullptr, 0, "invalid parameter: /ux\n"},
    {{"/list"}, "", nullptr, 0, "invalid parameter: /list\n"},
    {{"/D:3"}, "", nullptr, 0, "invalid parameter: /d:3\n"},
    {{"/d", "/lx", "/u"}, "changed_only=1 check=2", nullptr, 0, "invalid parameter: /lx\n"},
    {{"/n"}, "style=1", nullptr, 0, ""},
    {{"/E"}, "style=2", nullptr, 0, ""},
    {{"/p", "/p"}, "style=4", nullptr, 0, ""},
    {{"/g", "f.c", "/K"}, "style=24", "f.c", 0, ""},
    {{"/k", "/g", "/p", "/e", "/n"}, "style=31", nullptr, 0, ""},
    {{"/nx"}, "", nullptr, 0, "invalid parameter: /nx\n"},
    {{"/m", "/W", "/f"}, "style=224", nullptr, 0, ""},
    {{"/mx", "/f:2", "/w"}, "style=64", nullptr, 0,
     "invalid parameter: /mx\ninvalid parameter: /f:2\n"},
    {{"/e", "/k:1", "/gn"}, "style=2", nullptr, 0,
     "invalid parameter: /k:1\ninvalid parameter: /gn\n"},
    {{"a.c", "B.C"}, "", "a.c", 0, "invalid parameter: b.c\n"},
    {{"/o:2", "/Z:16", "/y"}, "style=256 bracket_step=2 statement_step=16", nullptr, 0, ""},
    {{"/o:4", "/o:1"}, "bracket_step=1", nullptr, 0, ""},
    {{"/o:0", "/z:17", "/o", "/z4", "/yx", "/y:1"}, "", nullptr, 0,
     "invalid parameter: /o:0\ninvalid parameter: /z:17\ninvalid parameter: /o\n"
     "invalid parameter: /z4\ninvalid parameter: /yx\ninvalid parameter: /y:1\n"},
    {{"/S", "a.c", "/i:2", "/99", "/t"}, "indent=2", "a.c", 0,
     "invalid parameter: /s\ninvalid parameter: /t\n"},
};

// Both passes, as the run does them; pass 1 must stay silent.
TEST(CommandLine, ParseArgumentsSetsOptionsAndReportsInvalidArguments) {
    for (const ParseCase& c : parse_cases) {
        std::string name;
        for (const std::string& a : c.args) {
            name += a + " ";
        }
        // The joined arguments appear in each failure message, which would otherwise not tell
        // which row of the loop failed.
        SCOPED_TRACE(name);
        // The parser takes char*, so it gets a writable copy and the constant table stays
        // untouched.
        std::vector<std::string> storage = c.args;
        // The program name fills argv[0]. It has to go in before the pointers are collected, since
        // an insertion moves the strings and would leave the pointers dangling.
        storage.insert(storage.begin(), "kolv");
        std::vector<char*> argv;
        for (std::string& a : storage) {
            argv.push_back(&a[0]);
        }
        // The results live in globals, so each row has to clear what the row before it left, the
        // error count and file name included.
        reset_options();
        error_count = 0;
        source_file = nullptr;
        help_requested = 0;

        testing::internal::CaptureStderr();
        parse_arguments(1, static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(error_count, 0);
        // Pass 1 must leave the file name unset even in rows that expect one; only pass 2 stores
        // it. Help, in contrast, is already known after pass 1.
        EXPECT_EQ(source_file, nullptr);
        EXPECT_EQ(help_requested, c.help);
        std::string after_pass_1 = changed_options();

        // Nothing is reset between the passes, so pass 2 works on the options that pass 1 has set.
        // Both snapshots are compared with the same string, which shows that applying the
        // arguments twice changes nothing.
        testing::internal::CaptureStderr();
        parse_arguments(2, static_cast<int>(argv.size()), argv.data());
        std::string errors = testing::internal::GetCapturedStderr();

        EXPECT_EQ(after_pass_1, c.options);
        EXPECT_EQ(changed_options(), c.options);
        EXPECT_EQ(errors, c.errors);
        int lines = 0;
        for (char ch : errors) {
            // The comparison adds 1 for each newline. Every message ends in one, so the two
            // messages for "/vx" and "/v:1" require an error_count of 2.
            lines += ch == '\n';
        }
        EXPECT_EQ(error_count, lines);
        EXPECT_EQ(help_requested, c.help);
        if (c.source == nullptr) {
            EXPECT_EQ(source_file, nullptr);
        } else {
            // ASSERT and not EXPECT, so that a null name never reaches the string comparison. A
            // failure here leaves the test, and the rows after it do not run.
            ASSERT_NE(source_file, nullptr);
            EXPECT_STREQ(source_file, c.source);
        }
    }
}
