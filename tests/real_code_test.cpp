// tests/real_code_test.cpp - whole files of ordinary C and C++ kept with the
// tests: each formats with only its leading whitespace changed and stably, and
// with its indentation stripped comes back as the pinned result beside it.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine_harness.h"
#include "tests/test_support.h"

namespace {

const char* const kFiles[] = {"ring_buffer.h", "config_parse.c", "event_queue.hpp"};

std::string fixture(const std::string& name) {
    return read_file(std::string(KOLV_FIXTURES) + "/real/" + name);
}

TEST(RealCode, OnlyLeadingWhitespaceChangesAndResultIsStable) {
    for (const char* name : kFiles) {
        SCOPED_TRACE(name);
        std::string text = fixture(name);
        ASSERT_FALSE(text.empty());
        FormatResult once = format_text(text);
        EXPECT_EQ("", once.messages);
        EXPECT_EQ(strip_leading_blanks(text), strip_leading_blanks(once.out));
        EXPECT_EQ(once.out, format_text(once.out).out) << "not stable";
    }
}

TEST(RealCode, StrippedTextComesBackAsPinned) {
    for (const char* name : kFiles) {
        SCOPED_TRACE(name);
        FormatResult r = format_text(strip_leading_blanks(fixture(name)));
        EXPECT_EQ("", r.messages);
        EXPECT_EQ(fixture(std::string(name) + ".formatted"), r.out);
    }
}

}  // namespace
