// tests/bulk_test.cpp - the bulk classifiers and the plain runs they find.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/bulk.h"
#include "engine/words.h"

namespace {

// The ways this processor can run; each must give the table's masks.
std::vector<int> ways() {
    std::vector<int> w = {BULK_PORTABLE};
    if (bulk_choose(BULK_SSE2) == BULK_SSE2)
        w.push_back(BULK_SSE2);
    if (bulk_choose(BULK_AVX2) == BULK_AVX2)
        w.push_back(BULK_AVX2);
    return w;
}

bool is_word(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool is_stop(int kind, unsigned char c) {
    const char* sets[RUN_KINDS] = {"\"'/#()[]{};:", "/", "", "\"\\", "'\\", "\"'/\\"};
    return c < 0x20 || (c != 0 && std::strchr(sets[kind], c) != nullptr);
}

TEST(Bulk, EveryByteInEveryLaneClassifiesAsTheTableSays) {
    for (int way : ways()) {
        for (int kind = 0; kind < RUN_KINDS; kind++) {
            for (int c = 0; c < 256; c++) {
                unsigned char block[BULK_BLOCK_SIZE];
                // Each byte value in turn at every position, among neighbours of
                // its own kind and of the other.
                for (int i = 0; i < BULK_BLOCK_SIZE; i++)
                    block[i] = (unsigned char)((i % 3) ? c : 'a' + (c + i) % 7 * 11 % 40);
                bulk_masks m;
                bulk_classify(way, kind, block, &m);
                for (int i = 0; i < BULK_BLOCK_SIZE; i++) {
                    bool stop = is_stop(kind, block[i]);
                    ASSERT_EQ(stop, (m.stop >> i) & 1) << way << " " << kind << " " << c << " " << i;
                    ASSERT_EQ(!stop && is_word(block[i]), (m.word >> i) & 1)
                        << way << " " << kind << " " << c << " " << i;
                }
            }
        }
    }
}

bool begins_keyword(unsigned char a, unsigned char b) {
    for (const char* k : {"if", "do", "for", "case", "while", "switch", "default"}) {
        if (a == k[0] && b == k[1])
            return true;
    }
    return false;
}

// The lanes of code give the masks of the table too, and mark the bytes that
// begin a statement keyword with the byte after them, the one past the lane
// included; past the bytes that may be read every byte is a stop and begins
// nothing.
TEST(Bulk, CodeLanesClassifyAsTheTableSays) {
    const char letters[] = "cadeofiswhx_";
    for (int way : ways()) {
        for (int c = 0; c < 256; c++) {
            unsigned char lane[BULK_LANE_SIZE + 1];
            for (int i = 0; i <= BULK_LANE_SIZE; i++)
                lane[i] = (unsigned char)((i % 3) ? c : letters[(c + i) % (sizeof letters - 1)]);
            for (int avail : {(int)BULK_LANE_SIZE + 1, (int)BULK_LANE_SIZE, 5}) {
                code_lane l;
                bulk_code_lane(way, lane, avail, &l);
                for (int i = 0; i < BULK_LANE_SIZE; i++) {
                    bool is_stop_byte = i >= avail || is_stop(RUN_CODE, lane[i]);
                    bool key = i + 1 < avail && begins_keyword(lane[i], lane[i + 1]);
                    ASSERT_EQ(is_stop_byte, (l.stop >> i) & 1) << way << " " << c << " " << i;
                    ASSERT_EQ(!is_stop_byte && is_word(lane[i]), (l.word >> i) & 1)
                        << way << " " << c << " " << i;
                    ASSERT_EQ(key, (l.keys >> i) & 1) << way << " " << c << " " << i;
                }
            }
        }
    }
}

// The code run byte by byte: what bulk_code_length must find.
int code_length_by_bytes(const std::string& s, int n, int word_max, int keywords) {
    int i = 0;
    while (i < n) {
        unsigned char c = (unsigned char)s[i];
        if (is_stop(RUN_CODE, c))
            return i;
        if (!is_word(c)) {
            i++;
            continue;
        }
        int e = i;
        while (e < n && is_word((unsigned char)s[e]))
            e++;
        if (e >= n || e - i > word_max ||
            (keywords && starts_statement((const unsigned char*)s.data() + i, e - i)))
            return i;
        i = e;
    }
    return n;
}

TEST(Bulk, RunsEndWhereTheByteByByteScanEndsThem) {
    const struct {
        std::string text;
        int keywords, want;
    } rows[] = {
        {" x = y + z;", 1, 10},    {" a if (b)", 1, 3},        {" a iffy b(", 1, 9},
        {" a if (b)", 0, 6},       {" ab", 1, 1},              {" a\tb", 1, 2},
        {" else x;", 1, 7},        {" default:", 1, 1},        {" x \x80\xff y{", 1, 7},
        {" x\r\ny", 1, 2},         {" x \x1a y", 1, 3},        {" do{", 1, 1},
    };
    for (const auto& r : rows) {
        for (int way : ways()) {
            SCOPED_TRACE(r.text);
            const unsigned char* p = (const unsigned char*)r.text.data();
            int n = (int)r.text.size();
            EXPECT_EQ(r.want, bulk_code_length(way, p, n, 64, r.keywords)) << way;
            EXPECT_EQ(r.want, code_length_by_bytes(r.text, n, 64, r.keywords));
        }
    }
}

// Random texts of a small alphabet, long enough to cross blocks, with words
// split at every length around a block and the word limit.
TEST(Bulk, RandomTextsAgreeWithTheByteByByteScan) {
    const char alphabet[] = "aaaaifdoorwhilecase_9 \t(;\"\x80";
    std::mt19937 rng(12345);
    for (int round = 0; round < 4000; round++) {
        int len = 1 + (int)(rng() % 300);
        std::string s;
        int plain = (int)(rng() % 3);
        for (int i = 0; i < len; i++) {
            int a = (int)(rng() % (sizeof alphabet - 1));
            if (plain && a >= (int)sizeof alphabet - 6)
                a = (int)(rng() % 4);
            s += alphabet[a];
        }
        int n = (int)(rng() % (len + 1));
        int word_max = round % 2 ? 64 : 1 + (int)(rng() % 70);
        int keywords = (int)(rng() % 2);
        int want = code_length_by_bytes(s, n, word_max, keywords);
        const unsigned char* p = (const unsigned char*)s.data();
        for (int way : ways()) {
            ASSERT_EQ(want, bulk_code_length(way, p, n, word_max, keywords))
                << way << " [" << s.substr(0, (size_t)n) << "] " << word_max;
            for (int kind = 0; kind < RUN_KINDS; kind++) {
                int k = 0;
                while (k < n && !is_stop(kind, p[k]))
                    k++;
                ASSERT_EQ(k, bulk_plain_length(way, kind, p, n)) << way << " " << kind;
            }
        }
    }
}

}  // namespace
