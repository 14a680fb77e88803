// tests/console_test.cpp - the string routines, the centred output, the answer
// reader and the number reader of the command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/console.h"
#include "driver/command_line.h"
#include "tests/test_support.h"

TEST(Console, TrimRightDropsBlanksControlsAndHighBytes) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"abc \t\r\n", "abc"},
        {"a b  ", "a b"},
        {"   ", ""},
        {"x\x01\x1f", "x"},
        {"x\x80\xff\xa0", "x"},    // every byte from 128 on counts as blank
        {"x\x7f", "x\x7f"},        // DEL is 127, above 32
        {"\xe4x \xe4", "\xe4x"},   // high bytes before the end stay
        {"a!", "a!"},              // '!' is 33
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s", c.input);
        EXPECT_EQ(trim_right(buf), static_cast<int>(std::string(c.expected).size()));
        EXPECT_STREQ(buf, c.expected);
    }
}

TEST(Console, LowerStringChangesOnlyAsciiCapitals) {
    char buf[] = "AZaz@[`{09 \xc4\xd6\xdc/B:TXT";
    lower_string(buf);
    EXPECT_STREQ(buf, "azaz@[`{09 \xc4\xd6\xdc/b:txt");
}

static std::string centred(const char* text, int column) {
    FILE* f = std::tmpfile();
    print_centred(f, text, column);
    std::rewind(f);
    std::string got;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        got += static_cast<char>(c);
    }
    std::fclose(f);
    return got;
}

TEST(Console, PrintCentredCountsTheNewlineInTheLength) {
    EXPECT_EQ(centred("KOLV v2.22\n", 35), std::string(30, ' ') + "KOLV v2.22\n");
    EXPECT_EQ(centred("beautifier for C/C++ source code\n", 35),
              std::string(19, ' ') + "beautifier for C/C++ source code\n");
    EXPECT_EQ(centred("abcd", 2), "abcd");      // no blanks when the count is 0
    EXPECT_EQ(centred("abcdef", 1), "abcdef");  // nor when it is negative
    EXPECT_EQ(centred("", 3), "   ");
    EXPECT_EQ(centred("%d%s", 2), "%d%s");      // written as it stands
}

// Answers come from a file put in the place of standard input.
TEST(Console, AskChoiceReadsThreeCharactersOfALine) {
    TempDir dir;
    write_file(dir / "answers", "Yes\nn\n  \n\xe4\x80\nAQ\nq");
    ASSERT_NE(std::freopen((dir / "answers").c_str(), "r", stdin), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ask_choice("ynaq", "prompt %d ", 1), 0);  // "Yes": the first letter counts
    EXPECT_EQ(ask_choice("ynaq", "x"), -1);              // the newline left after "Yes"
    EXPECT_EQ(ask_choice("ynaq", "x"), 1);               // "n"
    EXPECT_EQ(ask_choice("ynaq", "x"), -1);              // blanks only
    EXPECT_EQ(ask_choice("ynaq", "x"), -1);              // high bytes are trimmed
    EXPECT_EQ(ask_choice("", "x"), -1);                  // "AQ": nothing is allowed
    EXPECT_EQ(ask_choice("ynaq", "x"), 3);               // "q" without a newline
    EXPECT_EQ(ask_choice("ynaq", "x"), -2);              // end of input
    EXPECT_EQ(ask_choice("ynaq", "x"), -2);
    std::string prompts = testing::internal::GetCapturedStderr();
    EXPECT_EQ(prompts, "prompt 1 xxxxxxxx");
    EXPECT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
}

TEST(Console, ReadAnswerLeavesTheRestOfALongLine) {
    TempDir dir;
    write_file(dir / "answers", "abcdef\n");
    ASSERT_NE(std::freopen((dir / "answers").c_str(), "r", stdin), nullptr);
    char buf[4];
    EXPECT_EQ(read_answer(buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(read_answer(buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "def");
    EXPECT_EQ(read_answer(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "\n");
    EXPECT_EQ(read_answer(buf, sizeof buf), -1);
    EXPECT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
}

TEST(CommandLine, ParseNumberReadsTheLeadingSignedNumber) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 0},
        {"3x", 3},
        {"12", 12},
        {"-3", -3},
        {"+7", 7},
        {" \t 5", 5},
        {"- 5", 0},      // the sign must touch the digits
        {"+-5", 0},
        {"--5", 0},
        {"0009", 9},
        {"4 2", 4},
        {"32767", 32767},
        {"-32768", -32768},
        {"32768", 32767},
        {"-32769", -32768},
        {"99999999999999999999999999", 32767},
        {"-99999999999999999999999999", -32768},
        {"000000000000000000000000000012", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_number(c.text), c.expected);
    }
}

// A capture that cannot grow keeps the pieces it holds and drops every later
// one, so that no message is replayed out of place; emptying it makes it
// usable again.
TEST(Console, CaptureWithoutRoomKeepsWhatItHolds) {
    console_capture capture;
    set_console_capture(&capture);
    msg_out("kept %d\n", 1);
    console_fail_capture_after(0);
    msg_err("lost\n");
    console_fail_capture_after(-1);
    msg_out("lost too\n");
    set_console_capture(nullptr);
    EXPECT_TRUE(capture.no_memory);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    replay_console_capture(&capture);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kept 1\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(capture.no_memory);
    set_console_capture(&capture);
    msg_out("again\n");
    set_console_capture(nullptr);
    testing::internal::CaptureStdout();
    replay_console_capture(&capture);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "again\n");
}
