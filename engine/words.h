// engine/words.h - words and keyword tables.
// Reads the next word into word_buf without writing it, so that the caller can
// choose the indentation first, and looks it up among keywords or directives.
#ifndef ENGINE_WORDS_H
#define ENGINE_WORDS_H

#include "engine/formatter.h"

enum {
    KW_NONE = 0,    // not a statement keyword
    KW_IF = 1,      // if
    KW_ELSE = 2,    // else
    KW_LOOP = 3,    // for, while
    KW_SWITCH = 4,  // switch
    KW_CASE = 5,    // case, default
    KW_DO = 6,      // do
};

enum {
    PP_NONE = 0,    // not a conditional directive
    PP_OPEN = 1,    // if, ifdef, ifndef
    PP_ALT = 2,     // else, elif
    PP_CLOSE = 3,   // endif
};

// Character classes. The _STOP classes name the bytes that end a plain run in
// one context: every byte outside the class is copied as it stands there, and
// moves both columns by one. Every control byte stops every run.
enum {
    CC_WORD = 0x01,        // ASCII letter, digit or underscore
    CC_DIGIT = 0x02,       // ASCII digit
    CC_CODE_STOP = 0x04,   // code: words and every byte that the structural code acts on
    CC_BLOCK_STOP = 0x08,  // block comment: the slash that may close it
    CC_LINE_STOP = 0x10,   // line comment
    CC_DQ_STOP = 0x20,     // string literal: the quote and the backslash
    CC_SQ_STOP = 0x40,     // character literal: the apostrophe and the backslash
    CC_PP_STOP = 0x80,     // directive line: words, literals, comments, the backslash
};

// True when c is one of the bytes of set; for building the class tables at
// compile time.
constexpr bool is_one_of(int c, const char* set) {
    for (; *set; set++) {
        if (c == (unsigned char)*set)
            return true;
    }
    return false;
}

// Character classes of the engine, by byte value; never the locale's. This is
// the one table of them: the bulk classes and the SIMD compares of bulk.cpp
// and bulk_x86.cpp are derived from it or checked against it at compile time.
struct char_table {
    unsigned char v[256];  // CC_ bits of each byte
};

constexpr char_table make_char_classes() {
    char_table t = {};
    for (int c = 0; c < 256; c++) {
        unsigned char v = 0;
        if (c >= '0' && c <= '9')
            v = CC_WORD | CC_DIGIT;
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
            v = CC_WORD;
        // Every control byte ends every run: tab and newline move the columns
        // differently, CR and Ctrl-Z need the stream's conversion, and the
        // rules that look at the bytes of a statement see each of the others
        // by itself whichever way finds the runs.
        bool always = c < 0x20;
        if (always || (v & CC_WORD) || is_one_of(c, "\"'/#()[]{};:"))
            v |= CC_CODE_STOP;
        if (always || c == '/')
            v |= CC_BLOCK_STOP;
        if (always)
            v |= CC_LINE_STOP;
        if (always || c == '"' || c == '\\')
            v |= CC_DQ_STOP;
        if (always || c == '\'' || c == '\\')
            v |= CC_SQ_STOP;
        if (always || (v & CC_WORD) || is_one_of(c, "\"'/\\"))
            v |= CC_PP_STOP;
        t.v[c] = v;
    }
    return t;
}

inline constexpr char_table char_class = make_char_classes();

inline bool is_word_char(int c) { return char_class.v[c & 0xFF] & CC_WORD; }
inline bool is_digit_char(int c) { return char_class.v[c & 0xFF] & CC_DIGIT; }

// Reads the word at cur_ch into word_buf (at most WORD_MAX characters) unless a
// word is already held. Consumes nothing when cur_ch cannot start a word.
void scan_word(formatter* f);
// scan_word, then the KW_ code of the held word; the word stays held.
int peek_held_keyword(formatter* f);
inline int peek_keyword(formatter* f) {
    if (f->word_len == 0 && !is_word_char(f->cur_ch))
        return KW_NONE;
    return peek_held_keyword(f);
}
// Whether the len word characters at w make a word that format_statement acts
// on: a keyword other than else.
bool starts_statement(const unsigned char* w, int len);
// The first two bytes of the statement keywords other than else: a word that
// begins otherwise starts no statement, so the bulk walk stops only at the word
// starts that begin so (words.cpp checks the list against the keywords).
constexpr char keyword_prefixes[][3] = {"ca", "de", "do", "fo", "if", "sw", "wh"};
enum { KEYWORD_PREFIXES = sizeof keyword_prefixes / sizeof keyword_prefixes[0] };

constexpr bool is_keyword_prefix(int a, int b) {
    for (const char* k : keyword_prefixes) {
        if (a == k[0] && b == k[1])
            return true;
    }
    return false;
}

// Bit k of first and second: the byte is the first or the second byte of
// keyword_prefixes[k].
struct prefix_table {
    unsigned char first[256];
    unsigned char second[256];
};

constexpr prefix_table make_prefixes() {
    prefix_table t = {};
    for (int k = 0; k < KEYWORD_PREFIXES; k++) {
        t.first[(unsigned char)keyword_prefixes[k][0]] |= (unsigned char)(1 << k);
        t.second[(unsigned char)keyword_prefixes[k][1]] |= (unsigned char)(1 << k);
    }
    return t;
}

inline constexpr prefix_table prefix_class = make_prefixes();
static_assert(KEYWORD_PREFIXES <= 8, "a byte of bits for each prefix");

// is_keyword_prefix of the bytes a and b, from prefix_class.
constexpr bool begins_keyword_prefix(unsigned char a, unsigned char b) {
    return (prefix_class.first[a] & prefix_class.second[b]) != 0;
}

// The PP_ code of the len word characters at w, as the name of a directive.
int directive_code(const unsigned char* w, int len);
// scan_word, then the PP_ code of the held word; the word stays held.
int peek_directive(formatter* f);

// What the held word is to the style rules.
enum {
    WORD_NAME = 0,       // an identifier that is no keyword of C or C++
    WORD_RESERVED = 1,   // a keyword without a rule of its own
    WORD_NAMESPACE = 2,  // namespace
    WORD_INLINE = 3,     // inline
    WORD_EXTERN = 4,     // extern
    WORD_ACCESS = 5,     // public, protected, private
    WORD_NUMBER = 6,     // a word that begins with a digit
    WORD_TEMPLATE = 7,   // template
    WORD_REQUIRES = 8,   // requires
};

// The WORD_ code of the held word (which must not be empty).
int held_word_kind(const formatter* f);

#endif
