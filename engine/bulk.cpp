// engine/bulk.cpp - the portable classifier and the walk over the masks.
// The walk is the same for every classifier; only the masks come from the
// table or from the SIMD compares of bulk_x86.cpp.
#include "engine/bulk.h"

#include <cstring>

struct bulk_table {
    unsigned char stop[256];  // bit k: the byte ends a run of kind k
    unsigned char word[256];  // 1 for a word character
};

// The classes of char_class, by kind bit, for the byte-by-byte lookups here.
static constexpr bulk_table make_table() {
    bulk_table t = {};
    for (int c = 0; c < 256; c++) {
        unsigned char bits = 0;
        for (int k = 0; k < RUN_KINDS; k++) {
            if (run_stops(k, c))
                bits |= (unsigned char)(1 << k);
        }
        t.stop[c] = bits;
        t.word[c] = (char_class.v[c] & CC_WORD) != 0;
    }
    return t;
}

static constexpr bulk_table bulk_class = make_table();

static void classify_portable(int kind, const unsigned char* p, bulk_masks* m) {
    uint64_t stop = 0, word = 0;
    for (int i = 0; i < BULK_BLOCK_SIZE; i++) {
        stop |= (uint64_t)((bulk_class.stop[p[i]] >> kind) & 1) << i;
        word |= (uint64_t)bulk_class.word[p[i]] << i;
    }
    m->stop = stop;
    m->word = word & ~stop;
}


void bulk_code_lane(int way, const unsigned char* p, int avail, code_lane* l) {
    unsigned char pad[BULK_LANE_SIZE + 1];
    if (avail < BULK_LANE_SIZE + 1) {
        std::memset(pad, 0, sizeof pad);
        std::memcpy(pad, p, (size_t)(avail > 0 ? avail : 0));
        p = pad;
    }
    if (way == BULK_AVX2) {
        bulk_code_lane_avx2(p, l);
        return;
    }
    if (way == BULK_SSE2) {
        bulk_code_lane_sse2(p, l);
        return;
    }
    unsigned s = 0, w = 0, k = 0;
    for (int i = 0; i < BULK_LANE_SIZE; i++) {
        unsigned is_stop = bulk_class.stop[p[i]] & 1;
        s |= is_stop << i;
        w |= (bulk_class.word[p[i]] & ~is_stop & 1) << i;
        k |= (unsigned)begins_keyword_prefix(p[i], p[i + 1]) << i;
    }
    l->stop = s;
    l->word = w;
    l->keys = k;
}

int bulk_choose(int way) {
    if (way == BULK_BEST)
        way = bulk_has_avx2() ? BULK_AVX2 : BULK_SSE2;
    if (way == BULK_AVX2 && !bulk_has_avx2())
        way = BULK_SSE2;
    if (way == BULK_SSE2 && !bulk_has_sse2())
        way = BULK_PORTABLE;
    return way;
}

void bulk_classify(int way, int kind, const unsigned char* p, bulk_masks* m) {
    switch (way) {
    case BULK_AVX2:
        bulk_classify_avx2(kind, p, m);
        break;
    case BULK_SSE2:
        bulk_classify_sse2(kind, p, m);
        break;
    default:
        classify_portable(kind, p, m);
        break;
    }
}

// The block at p, of which only avail bytes may be read: a short block is
// classified in a copy padded with zero bytes, which stop every kind.
static void classify_at(int way, int kind, const unsigned char* p, int avail, bulk_masks* m) {
    if (avail >= BULK_BLOCK_SIZE) {
        bulk_classify(way, kind, p, m);
        return;
    }
    unsigned char pad[BULK_BLOCK_SIZE] = {};
    std::memcpy(pad, p, (size_t)avail);
    bulk_classify(way, kind, pad, m);
}

// Most runs are a few bytes long: the first PROBE_SIZE bytes are looked at one
// by one, with the table, before any block is classified.
enum { PROBE_SIZE = 8 };

int bulk_plain_length(int way, int kind, const unsigned char* p, int n) {
    int probe = n < PROBE_SIZE ? n : PROBE_SIZE;
    for (int i = 0; i < probe; i++) {
        if ((bulk_class.stop[p[i]] >> kind) & 1)
            return i;
    }
    for (int base = probe; base < n; base += BULK_BLOCK_SIZE) {
        bulk_masks m;
        classify_at(way, kind, p + base, n - base, &m);
        if (m.stop) {
            int k = base + __builtin_ctzll(m.stop);
            return k < n ? k : n;
        }
    }
    return n;
}

// Whether the word of len bytes at w, which ends before byte end of the n
// bytes, ends the plain prefix at its start.
static bool word_ends_run(const unsigned char* w, int len, int end, int n, int word_max,
                          int keywords) {
    return end >= n || len > word_max || (keywords && starts_statement(w, len));
}

// The walk over the classified blocks, from the start of the n bytes at p.
static int code_length_in_blocks(int way, const unsigned char* p, int n, int word_max,
                                 int keywords) {
    int open_start = -1;    // start of a word that goes on past the last block
    uint64_t carry = 0;     // 1 when the last block ended in a word character
    for (int base = 0; base < n; base += BULK_BLOCK_SIZE) {
        bulk_masks m;
        classify_at(way, RUN_CODE, p + base, n - base, &m);
        uint64_t nonword = ~m.word;
        int next = 0;  // first bit of this block not yet looked at
        if (open_start >= 0) {
            if (nonword == 0) {
                carry = 1;
                continue;
            }
            int end = base + __builtin_ctzll(nonword);
            if (word_ends_run(p + open_start, end - open_start, end, n, word_max, keywords))
                return open_start;
            open_start = -1;
            next = end - base;
        }
        int first_stop = m.stop ? __builtin_ctzll(m.stop) : BULK_BLOCK_SIZE;
        uint64_t starts = m.word & ~((m.word << 1) | carry);
        if (first_stop < BULK_BLOCK_SIZE)
            starts &= ((uint64_t)1 << first_stop) - 1;
        starts &= next < BULK_BLOCK_SIZE ? ~(uint64_t)0 << next : 0;
        while (starts) {
            int i = __builtin_ctzll(starts);
            starts &= starts - 1;
            uint64_t after = nonword >> i;
            if (after == 0) {
                open_start = base + i;
                break;
            }
            int len = __builtin_ctzll(after);
            if (word_ends_run(p + base + i, len, base + i + len, n, word_max, keywords))
                return base + i;
        }
        if (first_stop < BULK_BLOCK_SIZE) {
            int k = base + first_stop;
            return k < n ? k : n;
        }
        carry = m.word >> 63;
    }
    return open_start >= 0 ? open_start : n;
}

int bulk_code_length(int way, const unsigned char* p, int n, int word_max, int keywords) {
    int i = 0;
    while (i < n && i < PROBE_SIZE) {
        unsigned char c = p[i];
        if (bulk_class.stop[c] & (1 << RUN_CODE))
            return i;
        if (!bulk_class.word[c]) {
            i++;
            continue;
        }
        int end = i + 1;
        while (end < n && bulk_class.word[p[end]])
            end++;
        if (word_ends_run(p + i, end - i, end, n, word_max, keywords))
            return i;
        i = end;
    }
    // p[i] is no word character, so no word starts at the first byte of the rest.
    return i + code_length_in_blocks(way, p + i, n - i, word_max, keywords);
}
