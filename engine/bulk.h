// engine/bulk.h - finding the plain bytes of a run in bulk.
// Classifies 64 bytes at a time into the bytes that end a run and the word
// characters, with SIMD compares where the processor has them and a table
// otherwise; every way gives the same masks, so the output never depends on it.
#ifndef ENGINE_BULK_H
#define ENGINE_BULK_H

#include <cstdint>

#include "engine/words.h"

enum {
    BULK_BYTES = 0,     // no bulk: runs are found byte by byte with char_class
    BULK_PORTABLE = 1,  // bulk, classified with a table
    BULK_SSE2 = 2,      // bulk, 16-byte SIMD compares (x86-64)
    BULK_AVX2 = 3,      // bulk, 32-byte SIMD compares (x86-64 with AVX2)
    BULK_BEST = 4,      // ask for the fastest way this processor has
};

// What ends a plain run. Every byte below 0x20 ends each kind (tab and newline
// move the columns differently, CR and Ctrl-Z need the stream's conversion).
enum {
    RUN_CODE = 0,   // code: the bytes the structure acts on, " ' / # ( ) [ ] { } ; :
    RUN_BLOCK = 1,  // block comment: the slash that may close it
    RUN_LINE = 2,   // line comment: nothing more
    RUN_DQ = 3,     // string literal: " and backslash
    RUN_SQ = 4,     // character literal: ' and backslash
    RUN_PP = 5,     // directive line: " ' / and backslash
    RUN_KINDS = 6,
};

// The class of char_class that each kind stops at. A word character never ends
// a run in bulk: the word mask holds it, and the walk over the masks decides.
constexpr unsigned char run_class[RUN_KINDS] = {CC_CODE_STOP, CC_BLOCK_STOP, CC_LINE_STOP,
                                                CC_DQ_STOP,   CC_SQ_STOP,    CC_PP_STOP};

constexpr bool run_stops(int kind, int c) {
    return (char_class.v[c] & run_class[kind]) && !(char_class.v[c] & CC_WORD);
}

enum {
    BULK_BLOCK_SIZE = 64,  // bytes classified at once
    BULK_LANE_SIZE = 32,   // bytes of code classified at once by the walk over code
};

struct bulk_masks {
    uint64_t stop;  // bit i: byte i ends a run of the kind
    uint64_t word;  // bit i: byte i is a word character (never also a stop)
};

// The way to use for way (BULK_BEST picks the fastest this processor has; the
// others are kept, except a SIMD way the processor lacks, which falls back).
int bulk_choose(int way);

// Classifies the 64 bytes at p for the run kind.
void bulk_classify(int way, int kind, const unsigned char* p, bulk_masks* m);

// A lane of code: bit i for byte i of BULK_LANE_SIZE.
struct code_lane {
    unsigned stop;  // the byte ends a code run
    unsigned word;  // it is a word character (never also a stop)
    unsigned keys;  // it and the byte after it are keyword_prefixes (the byte after
                    // the lane included)
};

// Classifies the BULK_LANE_SIZE bytes at p and the byte after them for
// RUN_CODE, of which only avail may be read (the bytes past them classify as
// stops and begin no keyword).
void bulk_code_lane(int way, const unsigned char* p, int avail, code_lane* l);

// The length of the longest prefix of the n bytes at p that holds no stop byte
// of kind.
int bulk_plain_length(int way, int kind, const unsigned char* p, int n);

// The length of the prefix of the n bytes at p that code can copy as it stands,
// when the byte before p is no word character: it ends at the first stop byte,
// or at the start of a word that reaches the end of the n bytes, that is longer
// than word_max, or (with keywords) for which starts_statement holds.
int bulk_code_length(int way, const unsigned char* p, int n, int word_max, int keywords);

// The processor-specific classifiers (bulk_x86.cpp); 0 when the build or the
// processor has none.
int bulk_has_sse2();
int bulk_has_avx2();
void bulk_classify_sse2(int kind, const unsigned char* p, bulk_masks* m);
void bulk_classify_avx2(int kind, const unsigned char* p, bulk_masks* m);
// The lane at p, of which BULK_LANE_SIZE + 1 bytes are read.
void bulk_code_lane_sse2(const unsigned char* p, code_lane* l);
void bulk_code_lane_avx2(const unsigned char* p, code_lane* l);

#endif
