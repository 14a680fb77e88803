// tests/engine_test.cpp - the entry point format_text: the text kolv would
// write with its line ends and Ctrl-Z tail, the messages with their lines, the
// results of a cut pass, and passes in several threads at once.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/dos_memory.h"
#include "tests/engine_harness.h"
#include "tests/test_support.h"

namespace {

struct Outcome {
    format_result rc;
    std::string out;
    std::vector<engine_message> msgs;
};

Outcome run(const std::string& in, const engine_options* opt) {
    Outcome o;
    o.rc = format_text(in.data(), in.size(), opt, &o.out, &o.msgs);
    return o;
}

TEST(Engine, FormatsAsKolvWrites) {
    engine_options two = default_engine_options();
    two.opt_indent_step = 2;
    two.opt_use_tabs = 0;
    const struct {
        const char* name;
        std::string in;
        const engine_options* opt;
        std::string out;
        format_result rc;
        std::string messages;
    } rows[] = {
        {"defaults", "{\nx;\n}\n", nullptr, "{\n    x;\n}\n", FORMAT_OK, ""},
        {"options", "{\n{\nx;\n}\n}\n", &two, "{\n  {\n    x;\n  }\n}\n", FORMAT_OK, ""},
        {"line ends kept", "{\r\nx;\ny;\r\n}", nullptr, "{\r\n    x;\n    y;\r\n}", FORMAT_OK,
         ""},
        {"ctrl-z tail kept", std::string("{\nx;\n}\n\x1a{\n\0x\r", 11), nullptr,
         std::string("{\n    x;\n}\n\x1a{\n\0x\r", 15), FORMAT_OK, ""},
        {"messages with lines", "a)\n{\n#endif\n", nullptr, "a)\n{\n#endif\n", FORMAT_OK,
         "\tnon matching brackets/braces at line 1\n"
         "\tnon matching #else / #endif at line 3\n"
         "\tmissing brackets/braces at end of file\n"},
        // Cut short before the brace past the limit.
        {"too deep", std::string(1001, '{'), nullptr, std::string(1000, '{'), FORMAT_TOO_DEEP,
         "\tnesting too deep at line 1\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Outcome o = run(r.in, r.opt);
        EXPECT_EQ(r.rc, o.rc);
        EXPECT_EQ(r.out, o.out);
        EXPECT_EQ(r.messages, message_text(o.msgs));
    }
}

TEST(Engine, OutOfMemoryIsAResultAndMessagesMayBeDropped) {
    std::string out = "old";
    dos_fail_alloc_after(0);
    format_result rc = format_text("x;\n", 3, nullptr, &out, nullptr);
    dos_fail_alloc_after(-1);
    EXPECT_EQ(FORMAT_NO_MEMORY, rc);
    EXPECT_EQ(FORMAT_OK, format_text("a)\n", 3, nullptr, &out, nullptr));
    EXPECT_EQ("a)\n", out);
}

// A caller shows the messages with these texts; a code the engine never gives
// has none, rather than a text read from beyond the table.
TEST(Engine, MessageTextsOfTheCodes) {
    EXPECT_STREQ("\tnon matching #else / #endif at line %lld\n",
                 engine_message_text(EMSG_NON_MATCHING_COND));
    EXPECT_STREQ("\tmemory allocation error at line %lld\n", engine_message_text(EMSG_NO_MEMORY));
    for (int code : {0, -1, (int)EMSG_COUNT, 1000})
        EXPECT_STREQ("", engine_message_text(code)) << code;
}

// Every input is formatted in several threads at once, each thread starting at
// another input, and each result must be the one of the single-threaded pass.
TEST(Engine, PassesInThreadsAtOnceGiveTheSingleThreadedResults) {
    std::vector<std::string> inputs;
    for (const char* name : {"ring_buffer.h", "config_parse.c", "event_queue.hpp"}) {
        std::string text = read_file(std::string(KOLV_FIXTURES) + "/real/" + name);
        inputs.push_back(text);
        inputs.push_back(strip_leading_blanks(text));
    }
    inputs.push_back("if (a)\r\n{\r\nb(c,\r\nd);\r\n}\r\n\x1atail");
    inputs.push_back("#if A\n{\n#else\n}\n#endif\n)\n");
    inputs.push_back(std::string(1200, '(') + "\n");
    std::vector<engine_options> opts(2, default_engine_options());
    opts[1].opt_indent_step = 3;
    opts[1].opt_use_tabs = 0;
    opts[1].opt_indent_comments = 0;
    std::vector<Outcome> expected;
    for (const engine_options& o : opts)
        for (const std::string& in : inputs)
            expected.push_back(run(in, &o));
    const int threads = 8, rounds = 4;
    size_t cases = expected.size();
    std::vector<std::vector<size_t>> wrong(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++) {
        pool.emplace_back([&, t] {
            for (size_t k = 0; k < rounds * cases; k++) {
                size_t c = (k + (size_t)t * 3) % cases;
                Outcome o = run(inputs[c % inputs.size()], &opts[c / inputs.size()]);
                const Outcome& e = expected[c];
                if (o.rc != e.rc || o.out != e.out || message_text(o.msgs) != message_text(e.msgs))
                    wrong[t].push_back(c);
            }
        });
    }
    for (std::thread& th : pool)
        th.join();
    for (int t = 0; t < threads; t++)
        EXPECT_TRUE(wrong[t].empty()) << "thread " << t << ": " << wrong[t].size() << " wrong";
}

}  // namespace
