// engine/bulk_x86.cpp - the SIMD classifiers of the bulk runs on x86-64.
// SSE2 is part of every x86-64 processor; the AVX2 functions carry their own
// target attribute and run only after the processor said it has AVX2. Elsewhere
// this file gives no classifier and the table is used.
#include "engine/bulk.h"

// Each set is built from a few compares: bytes up to 0x1F with one unsigned
// maximum, pairs of neighbours (" #, ( ), : ;) with their low bit cleared, and
// [ ] { } with bit 5 set.
#define KOLV_CLASSIFY_BODY(V, SET1, EQ, OR, AND, MAXU, MINU, SUB, ANDNOT)            \
    V ctrl = EQ(MAXU(x, SET1(0x1F)), SET1(0x1F));                                     \
    V stop = ctrl;                                                                    \
    switch (kind) {                                                                   \
    case RUN_CODE: {                                                                  \
        V even = AND(x, SET1((char)0xFE));                                            \
        V upper = OR(x, SET1(0x20));                                                  \
        stop = OR(OR(OR(ctrl, EQ(even, SET1(0x22))), OR(EQ(even, SET1(0x28)),         \
                                                         EQ(even, SET1(0x3A)))),      \
                  OR(OR(EQ(upper, SET1(0x7B)), EQ(upper, SET1(0x7D))),                \
                     OR(EQ(x, SET1('\'')), EQ(x, SET1('/')))));                       \
        break;                                                                        \
    }                                                                                 \
    case RUN_BLOCK:                                                                   \
        stop = OR(ctrl, EQ(x, SET1('/')));                                            \
        break;                                                                        \
    case RUN_LINE:                                                                    \
        stop = ctrl;                                                                  \
        break;                                                                        \
    case RUN_DQ:                                                                      \
        stop = OR(ctrl, OR(EQ(x, SET1('"')), EQ(x, SET1('\\'))));                     \
        break;                                                                        \
    case RUN_SQ:                                                                      \
        stop = OR(ctrl, OR(EQ(x, SET1('\'')), EQ(x, SET1('\\'))));                    \
        break;                                                                        \
    default:                                                                          \
        stop = OR(OR(ctrl, OR(EQ(x, SET1('"')), EQ(x, SET1('\'')))),                  \
                  OR(EQ(x, SET1('/')), EQ(x, SET1('\\'))));                           \
        break;                                                                        \
    }                                                                                 \
    V digit = SUB(x, SET1('0'));                                                      \
    V alpha = SUB(OR(x, SET1(0x20)), SET1('a'));                                      \
    V word = OR(OR(EQ(MINU(digit, SET1(9)), digit), EQ(MINU(alpha, SET1(25)), alpha)), \
                EQ(x, SET1('_')));                                                    \
    word = ANDNOT(stop, word);

// The bytes x that begin keyword_prefixes with the bytes y after them.
#define KOLV_KEYWORD_BODY(V, SET1, EQ, OR, AND)                                          \
    V keys = OR(OR(OR(AND(EQ(x, SET1('c')), EQ(y, SET1('a'))),                            \
                      AND(EQ(x, SET1('d')), OR(EQ(y, SET1('e')), EQ(y, SET1('o'))))),      \
                   OR(AND(EQ(x, SET1('f')), EQ(y, SET1('o'))),                            \
                      AND(EQ(x, SET1('i')), EQ(y, SET1('f'))))),                          \
                OR(AND(EQ(x, SET1('s')), EQ(y, SET1('w'))),                               \
                   AND(EQ(x, SET1('w')), EQ(y, SET1('h')))));

// The compares, run on single bytes at compile time, must give the classes of
// char_class for every byte and kind: a byte lane is 0xFF for true.
namespace byte_lane {
// The byte_lane functions mirror the vector operations on one unsigned byte, so the two macros
// expand unchanged with unsigned char as their vector type. A constant such as (char)0xFE may
// arrive negative, and the cast brings it back to 0xFE.
constexpr unsigned char set1(int c) { return (unsigned char)c; }
constexpr unsigned char eq(unsigned char a, unsigned char b) { return a == b ? 0xFF : 0; }
constexpr unsigned char or_(unsigned char a, unsigned char b) { return a | b; }
constexpr unsigned char and_(unsigned char a, unsigned char b) { return a & b; }
constexpr unsigned char max_u(unsigned char a, unsigned char b) { return a > b ? a : b; }
constexpr unsigned char min_u(unsigned char a, unsigned char b) { return a < b ? a : b; }
// Wraps modulo 256, which the range tests for digits and letters rely on. '7' - '0' is 7 and
// min(7, 9) gives 7 back, so it is a digit; '/' - '0' wraps to 0xFF, whose minimum with 9 is 9, so
// it is not.
constexpr unsigned char sub(unsigned char a, unsigned char b) { return (unsigned char)(a - b); }
// Complements the first operand, as the andnot intrinsics do. The macro therefore passes stop
// first, to clear the stop bytes out of word; swapping the two would keep the wrong set.
constexpr unsigned char and_not(unsigned char a, unsigned char b) {
    return (unsigned char)(~a & b);
}

// Runs the classifier on one byte and compares it with run_stops and CC_WORD. Both results must
// also be exactly 0 or 0xFF: the vector code keeps just the top bit of each byte, so a half-set
// lane could otherwise pass for true or false.
constexpr bool agrees(int kind, unsigned char x) {
    // The macro reads kind and x from the scope around it and declares stop and word there. For
    // '[' under RUN_CODE, 0x5B | 0x20 is 0x7B, the value of '{', so one compare covers both.
    KOLV_CLASSIFY_BODY(unsigned char, set1, eq, or_, and_, max_u, min_u, sub, and_not)
    return (stop == 0xFF) == run_stops(kind, x) && (word == 0xFF) == (!run_stops(kind, x) &&
           (char_class.v[x] & CC_WORD)) && (stop == 0 || stop == 0xFF) &&
           (word == 0 || word == 0xFF);
}

// Here x is the byte and y the one after it, under the names the macro expects; 'i' with 'f' gives
// 0xFF, 'i' with 'g' gives 0.
constexpr bool begins_keyword(unsigned char x, unsigned char y) {
    KOLV_KEYWORD_BODY(unsigned char, set1, eq, or_, and_)
    return keys == 0xFF;
}

constexpr bool every_byte_agrees() {
    for (int kind = 0; kind < RUN_KINDS; kind++) {
        for (int c = 0; c < 256; c++) {
            if (!agrees(kind, (unsigned char)c))
                return false;
        }
    }
    // The compares look at each byte of a pair alone, so every pair of a byte
    // of the prefixes with any byte, and of any byte with one of no prefix,
    // decides for all pairs.
    for (int c = 0; c < 256; c++) {
        // The round at k == KEYWORD_PREFIXES goes one past the table on purpose: it uses '.',
        // which occurs in no prefix, for both bytes, and the conditionals below keep the table
        // from being read there.
        for (int k = 0; k <= KEYWORD_PREFIXES; k++) {
            int a = k < KEYWORD_PREFIXES ? keyword_prefixes[k][0] : '.';
            int b = k < KEYWORD_PREFIXES ? keyword_prefixes[k][1] : '.';
            // The first compare holds a first byte fixed and varies the second, the other holds a
            // second byte fixed and varies the first, so a wrong match on either side shows up.
            if (begins_keyword((unsigned char)a, (unsigned char)c) != is_keyword_prefix(a, c) ||
                begins_keyword((unsigned char)c, (unsigned char)b) != is_keyword_prefix(c, b))
                return false;
        }
    }
    return true;
}
}  // namespace byte_lane

// Stands outside the processor test, so builds that use only the table check the compares too. A
// change to char_class, run_class or keyword_prefixes that the macros do not follow stops the
// build here.
static_assert(byte_lane::every_byte_agrees(), "the SIMD compares must give char_class");

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

// Every byte value repeated over a lane. The compares read their constants from
// here as memory operands: the compiler, which cannot see through the empty asm,
// would otherwise build each constant in three instructions on every call.
struct splat_table {
    // The aligned loads below fault on a misaligned address. Each row is 32 bytes long, so
    // aligning the array to 32 aligns every row, for the 16-byte loads as well, which read the
    // first half of a row.
    alignas(32) unsigned char v[256][32];
};

static constexpr splat_table make_splats() {
    splat_table t = {};
    for (int c = 0; c < 256; c++) {
        for (unsigned char& b : t.v[c])
            b = (unsigned char)c;
    }
    return t;
}

static constexpr splat_table splats = make_splats();

// The "+r" constraint tells the compiler that the asm may have changed k, so it can no longer
// assume which table k points to. No instruction is emitted and k still holds the address of
// splats.
static inline const splat_table* opaque_splats() {
    const splat_table* k = &splats;
    __asm__("" : "+r"(k));
    return k;
}

// Both macros need a local k from opaque_splats. The cast matters for (char)0xFE: where char is
// signed it is -2, and without the cast it would index before the table instead of row 254.
#define SSE2_SET1(c) _mm_load_si128((const __m128i*)k->v[(unsigned char)(c)])
#define AVX2_SET1(c) _mm256_load_si256((const __m256i*)k->v[(unsigned char)(c)])

static inline __m128i sse2_or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
static inline __m128i sse2_and(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
static inline __m128i sse2_andnot(__m128i a, __m128i b) { return _mm_andnot_si128(a, b); }

// Classifies the 16 bytes at p, which need no alignment. Bit i of each result is the top bit of
// byte lane i, and bits 16 and up are zero, so callers can shift and OR the results together.
static inline void sse2_lane(int kind, const unsigned char* p, unsigned* stop_bits,
                             unsigned* word_bits) {
    __m128i x = _mm_loadu_si128((const __m128i*)p);
    const splat_table* k = opaque_splats();
    KOLV_CLASSIFY_BODY(__m128i, SSE2_SET1, _mm_cmpeq_epi8, sse2_or, sse2_and, _mm_max_epu8,
                       _mm_min_epu8, _mm_sub_epi8, sse2_andnot)
    *stop_bits = (unsigned)_mm_movemask_epi8(stop);
    *word_bits = (unsigned)_mm_movemask_epi8(word);
}

int bulk_has_sse2() { return 1; }

// Joins four lanes of 16 bytes, the lowest address in the lowest bits: byte 5 of lane 3 becomes
// bit 53. The masks are widened before the shift, since a shift by 32 or 48 does not fit in
// unsigned.
void bulk_classify_sse2(int kind, const unsigned char* p, bulk_masks* m) {
    uint64_t stop = 0, word = 0;
    for (int i = 0; i < 4; i++) {
        unsigned s, w;
        sse2_lane(kind, p + 16 * i, &s, &w);
        stop |= (uint64_t)s << (16 * i);
        word |= (uint64_t)w << (16 * i);
    }
    m->stop = stop;
    m->word = word;
}

// Loads the same 16 bytes twice, one byte apart, so that lane i compares byte i with byte i + 1.
// This reads 17 bytes: for "if" at bytes 15 and 16, bit 15 is set although the 'f' lies past the
// lane.
static inline unsigned sse2_keys(const unsigned char* p) {
    __m128i x = _mm_loadu_si128((const __m128i*)p);
    __m128i y = _mm_loadu_si128((const __m128i*)(p + 1));
    const splat_table* k = opaque_splats();
    KOLV_KEYWORD_BODY(__m128i, SSE2_SET1, _mm_cmpeq_epi8, sse2_or, sse2_and)
    return (unsigned)_mm_movemask_epi8(keys);
}

void bulk_code_lane_sse2(const unsigned char* p, code_lane* l) {
    unsigned s0, w0, s1, w1;
    sse2_lane(RUN_CODE, p, &s0, &w0);
    sse2_lane(RUN_CODE, p + 16, &s1, &w1);
    l->stop = s0 | s1 << 16;
    l->word = w0 | w1 << 16;
    // The second call reads up to p[32], the byte after the lane, which is why the caller must
    // supply BULK_LANE_SIZE + 1 readable bytes. The shift binds tighter than the OR.
    l->keys = sse2_keys(p) | sse2_keys(p + 16) << 16;
}

// The small helpers carry the attribute as well, because a function with a wider target cannot be
// inlined into one with a narrower target. The other way round is allowed, so opaque_splats needs
// none.
#define KOLV_AVX2 __attribute__((target("avx2")))

KOLV_AVX2 static inline __m256i avx2_or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
KOLV_AVX2 static inline __m256i avx2_and(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
KOLV_AVX2 static inline __m256i avx2_andnot(__m256i a, __m256i b) {
    return _mm256_andnot_si256(a, b);
}

// The 32-byte counterpart of sse2_lane. When byte 31 matches, movemask returns a negative int; the
// cast to unsigned keeps the later widening to 64 bits from spreading that sign over the upper
// half.
KOLV_AVX2 static inline void avx2_lane(int kind, const unsigned char* p, unsigned* stop_bits,
                                       unsigned* word_bits) {
    __m256i x = _mm256_loadu_si256((const __m256i*)p);
    const splat_table* k = opaque_splats();
    KOLV_CLASSIFY_BODY(__m256i, AVX2_SET1, _mm256_cmpeq_epi8, avx2_or, avx2_and,
                       _mm256_max_epu8, _mm256_min_epu8, _mm256_sub_epi8, avx2_andnot)
    *stop_bits = (unsigned)_mm256_movemask_epi8(stop);
    *word_bits = (unsigned)_mm256_movemask_epi8(word);
}

// The builtin promises only a nonzero value for yes, so it is brought down to 1 or 0. bulk_choose
// relies on this answer before it gives out BULK_AVX2.
int bulk_has_avx2() { return __builtin_cpu_supports("avx2") ? 1 : 0; }

// Two lanes fill the 64 bits, bytes 32 to 63 in the upper half. Both are widened first, as a shift
// by 32 is undefined on a 32-bit unsigned.
KOLV_AVX2 void bulk_classify_avx2(int kind, const unsigned char* p, bulk_masks* m) {
    unsigned s0, w0, s1, w1;
    avx2_lane(kind, p, &s0, &w0);
    avx2_lane(kind, p + 32, &s1, &w1);
    m->stop = (uint64_t)s0 | (uint64_t)s1 << 32;
    m->word = (uint64_t)w0 | (uint64_t)w1 << 32;
}

// One lane covers all of BULK_LANE_SIZE, so stop and word go straight into l. The keyword compare
// then loads from p + 1 too, and so reads p[32].
KOLV_AVX2 void bulk_code_lane_avx2(const unsigned char* p, code_lane* l) {
    avx2_lane(RUN_CODE, p, &l->stop, &l->word);
    __m256i x = _mm256_loadu_si256((const __m256i*)p);
    __m256i y = _mm256_loadu_si256((const __m256i*)(p + 1));
    const splat_table* k = opaque_splats();
    KOLV_KEYWORD_BODY(__m256i, AVX2_SET1, _mm256_cmpeq_epi8, avx2_or, avx2_and)
    l->keys = (unsigned)_mm256_movemask_epi8(keys);
}

#else

// With both answers 0, bulk_choose steps from BULK_AVX2 to BULK_SSE2 and on to BULK_PORTABLE, and
// BULK_BEST ends there too.
int bulk_has_sse2() { return 0; }
int bulk_has_avx2() { return 0; }
// These empty bodies satisfy the calls in bulk.cpp at link time. They leave the masks unwritten,
// so a way must come from bulk_choose, which gives out neither SIMD way here.
void bulk_classify_sse2(int, const unsigned char*, bulk_masks*) {}
void bulk_classify_avx2(int, const unsigned char*, bulk_masks*) {}
void bulk_code_lane_sse2(const unsigned char*, code_lane*) {}
void bulk_code_lane_avx2(const unsigned char*, code_lane*) {}

#endif
