// tests/engine_harness.h - runs the formatting pass on a text in memory and
// returns what it wrote and printed; checks the two properties that every
// formatting result must have.
#ifndef TESTS_ENGINE_HARNESS_H
#define TESTS_ENGINE_HARNESS_H

#include <string>
#include <utility>
#include <vector>

// The options that the engine reads, with their defaults.
struct EngineOptions {
    int step = 4;              // /i:n
    int tab_size = 8;          // /t:n
    bool use_tabs = true;      // /tn clears it
    bool indent_comments = true;  // /cn clears it
    int comment_indent = 3;    // /ci:n
    int bulk = 4;              // BULK_BEST; expect_format also checks every other way
    int style = 0;             // STYLE_ bits: /n /e /p /g /k
    int bracket_step = 0;      // /o:n
    int statement_step = 0;    // /z:n
    // /r: the lines re-indented, first and last, ascending and apart; none: all.
    std::vector<std::pair<long long, long long>> ranges;
};

struct FormatResult {
    std::string out;       // the formatted text
    std::string messages;  // the pass's messages, as kolv prints them
    int errors;            // structural errors the pass counted
    bool too_deep;         // the pass stopped at the nesting limit
    bool no_memory;        // the pass stopped at a failed allocation
};

FormatResult format_text(const std::string& input, const EngineOptions& opts = EngineOptions());

struct engine_message;

// The messages as kolv prints them, one after the other.
std::string message_text(const std::vector<engine_message>& msgs);

// Deletes the blanks and tabs at the start of every line.
std::string strip_leading_blanks(const std::string& text);

// Formats input and checks: the output is expected, the messages are expected,
// only leading whitespace changed, and (when stable) formatting the expected
// text again gives it back. Reports failures through gtest.
void expect_format(const std::string& input, const EngineOptions& opts,
                   const std::string& expected, const std::string& messages = "",
                   bool stable = true);

// One case of a table: its input, the expected output and messages.
struct FormatRow {
    const char* name;
    std::string input;
    std::string expected;
    std::string messages;
};

// expect_format on every row, each under its name.
void expect_rows(const std::vector<FormatRow>& rows, const EngineOptions& opts);

struct formatter;

// Starts a pass by hand: the reader is primed on input, the writer goes to
// memory; returns the pass's record. finish_pass() ends it and returns what
// was written.
formatter* start_pass(const std::string& input, const EngineOptions& opts = EngineOptions());
std::string finish_pass();

#endif
