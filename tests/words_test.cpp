// tests/words_test.cpp - the word scanner and the keyword and directive tables.
#include <gtest/gtest.h>

#include <string>

#include "engine/formatter.h"
#include "engine/reader.h"
#include "engine/words.h"
#include "tests/engine_harness.h"

namespace {

// Each test starts a pass over a short input, peeks at the word at its front and checks the
// scanner's state, then ends the pass with finish_pass, which returns the output. A peek leaves
// the word pending and cur_ch on the character after it, so both tables can be asked about one
// word.
TEST(Words, KeywordCodes) {
    const struct {
        std::string input;
        int keyword, directive;
        int next;  // cur_ch after the peek
    } rows[] = {
        {"(x", KW_NONE, PP_NONE, '('},       {"else{", KW_ELSE, PP_ALT, '{'},
        {"default:", KW_CASE, PP_NONE, ':'}, {"if(", KW_IF, PP_OPEN, '('},
        {"elseif ", KW_NONE, PP_NONE, ' '},  {"If ", KW_NONE, PP_NONE, ' '},
        {"_if ", KW_NONE, PP_NONE, ' '},     {"if2 ", KW_NONE, PP_NONE, ' '},
        {"ifdef ", KW_NONE, PP_OPEN, ' '},   {"do ", KW_DO, PP_NONE, ' '},
        {"for(", KW_LOOP, PP_NONE, '('},     {"while(", KW_LOOP, PP_NONE, '('},
        {"switch(", KW_SWITCH, PP_NONE, '('}, {"case ", KW_CASE, PP_NONE, ' '},
        {"endif\n", KW_NONE, PP_CLOSE, '\n'}, {"elif ", KW_NONE, PP_ALT, ' '},
        {"ifndef ", KW_NONE, PP_OPEN, ' '},  {"endifx ", KW_NONE, PP_NONE, ' '},
        {"if\x80", KW_IF, PP_OPEN, 0x80},    {"\x80if", KW_NONE, PP_NONE, 0x80},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.input);
        formatter* f = start_pass(r.input);
        EXPECT_EQ(r.keyword, peek_keyword(f));
        EXPECT_EQ(r.directive, peek_directive(f));
        EXPECT_EQ(r.keyword, peek_keyword(f)) << "a second peek reads no input";
        // Bytes above 127 are expected as positive values: after "if\x80" cur_ch is 128, not -128.
        EXPECT_EQ(r.next, f->cur_ch);
        finish_pass();
    }
}

TEST(Words, LongWordIsScannedInPieces) {
    std::string word = std::string(64, 'a') + "switch";
    formatter* f = start_pass(word + "(");
    EXPECT_EQ(KW_NONE, peek_keyword(f));
    // The scan stops at 64 characters, so the 70-letter word gives 64 first; once they are
    // flushed, the remaining "switch" is looked up as a word of its own.
    EXPECT_EQ(64, f->word_len);
    flush_word(f);
    EXPECT_EQ(KW_SWITCH, peek_keyword(f));
    EXPECT_EQ('(', f->cur_ch);
    // The '(' was read only as cur_ch, so it is not in the output.
    EXPECT_EQ(word, finish_pass());
}

TEST(Words, WordAtEndOfInput) {
    formatter* f = start_pass("foo");
    EXPECT_EQ(KW_NONE, peek_keyword(f));
    EXPECT_TRUE(f->at_eof);
    // The word was never flushed here, yet it must still come out.
    EXPECT_EQ("foo", finish_pass());
}

}  // namespace
