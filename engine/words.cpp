// engine/words.cpp - the word scanner and the two lookup tables.
#include "engine/words.h"

#include <cstring>

#include "engine/formatter.h"
#include "engine/reader.h"

struct word_row {
    char name[8];  // NUL-padded
    int code;
};

static const word_row directive_table[] = {
    {"if", PP_OPEN},  {"ifdef", PP_OPEN}, {"ifndef", PP_OPEN},
    {"else", PP_ALT}, {"elif", PP_ALT},   {"endif", PP_CLOSE},
};

struct reserved_row {
    char name[17];  // NUL-padded; the longest keyword has 16 characters
    int kind;       // WORD_ code
};

// The keywords of C and C++, in byte order for the binary search.
static constexpr reserved_row reserved_table[] = {
    {"_Alignas", WORD_RESERVED}, {"_Alignof", WORD_RESERVED}, {"_Atomic", WORD_RESERVED},
    {"_Bool", WORD_RESERVED}, {"_Complex", WORD_RESERVED}, {"_Generic", WORD_RESERVED},
    {"_Imaginary", WORD_RESERVED}, {"_Noreturn", WORD_RESERVED}, {"_Static_assert", WORD_RESERVED},
    {"_Thread_local", WORD_RESERVED}, {"alignas", WORD_RESERVED}, {"alignof", WORD_RESERVED},
    {"and", WORD_RESERVED}, {"and_eq", WORD_RESERVED}, {"asm", WORD_RESERVED},
    {"auto", WORD_RESERVED}, {"bitand", WORD_RESERVED}, {"bitor", WORD_RESERVED},
    {"bool", WORD_RESERVED}, {"break", WORD_RESERVED}, {"case", WORD_RESERVED},
    {"catch", WORD_RESERVED}, {"char", WORD_RESERVED}, {"char16_t", WORD_RESERVED},
    {"char32_t", WORD_RESERVED}, {"char8_t", WORD_RESERVED}, {"class", WORD_RESERVED},
    {"co_await", WORD_RESERVED}, {"co_return", WORD_RESERVED}, {"co_yield", WORD_RESERVED},
    {"compl", WORD_RESERVED}, {"concept", WORD_RESERVED}, {"const", WORD_RESERVED},
    {"const_cast", WORD_RESERVED}, {"consteval", WORD_RESERVED}, {"constexpr", WORD_RESERVED},
    {"constinit", WORD_RESERVED}, {"continue", WORD_RESERVED}, {"decltype", WORD_RESERVED},
    {"default", WORD_RESERVED}, {"delete", WORD_RESERVED}, {"do", WORD_RESERVED},
    {"double", WORD_RESERVED}, {"dynamic_cast", WORD_RESERVED}, {"else", WORD_RESERVED},
    {"enum", WORD_RESERVED}, {"explicit", WORD_RESERVED}, {"export", WORD_RESERVED},
    {"extern", WORD_EXTERN}, {"false", WORD_RESERVED}, {"float", WORD_RESERVED},
    {"for", WORD_RESERVED}, {"friend", WORD_RESERVED}, {"goto", WORD_RESERVED},
    {"if", WORD_RESERVED}, {"inline", WORD_INLINE}, {"int", WORD_RESERVED}, {"long", WORD_RESERVED},
    {"mutable", WORD_RESERVED}, {"namespace", WORD_NAMESPACE}, {"new", WORD_RESERVED},
    {"noexcept", WORD_RESERVED}, {"not", WORD_RESERVED}, {"not_eq", WORD_RESERVED},
    {"nullptr", WORD_RESERVED}, {"operator", WORD_RESERVED}, {"or", WORD_RESERVED},
    {"or_eq", WORD_RESERVED}, {"private", WORD_ACCESS}, {"protected", WORD_ACCESS},
    {"public", WORD_ACCESS}, {"register", WORD_RESERVED}, {"reinterpret_cast", WORD_RESERVED},
    {"requires", WORD_REQUIRES}, {"restrict", WORD_RESERVED}, {"return", WORD_RESERVED},
    {"short", WORD_RESERVED}, {"signed", WORD_RESERVED}, {"sizeof", WORD_RESERVED},
    {"static", WORD_RESERVED}, {"static_assert", WORD_RESERVED}, {"static_cast", WORD_RESERVED},
    {"struct", WORD_RESERVED}, {"switch", WORD_RESERVED}, {"template", WORD_TEMPLATE},
    {"this", WORD_RESERVED}, {"thread_local", WORD_RESERVED}, {"throw", WORD_RESERVED},
    {"true", WORD_RESERVED}, {"try", WORD_RESERVED}, {"typedef", WORD_RESERVED},
    {"typeid", WORD_RESERVED}, {"typename", WORD_RESERVED}, {"typeof", WORD_RESERVED},
    {"union", WORD_RESERVED}, {"unsigned", WORD_RESERVED}, {"using", WORD_RESERVED},
    {"virtual", WORD_RESERVED}, {"void", WORD_RESERVED}, {"volatile", WORD_RESERVED},
    {"wchar_t", WORD_RESERVED}, {"while", WORD_RESERVED}, {"xor", WORD_RESERVED},
    {"xor_eq", WORD_RESERVED},
};
enum { RESERVED_ROWS = sizeof reserved_table / sizeof reserved_table[0] };

static constexpr int compare_names(const char* a, const char* b) {
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return (unsigned char)*a - (unsigned char)*b;
}

static constexpr bool reserved_table_sorted() {
    for (int i = 1; i < RESERVED_ROWS; i++) {
        if (compare_names(reserved_table[i - 1].name, reserved_table[i].name) >= 0)
            return false;
    }
    return true;
}
static_assert(reserved_table_sorted(), "reserved_table must be in byte order");

// Stores the word characters that follow in the stream's buffer, at most room of
// them; returns how many.
static int take_word_span(dos_stream* in, char* dst, int room) {
    int n;
    const unsigned char* p = dos_read_span(in, &n);
    if (n > room)
        n = room;
    int k = 0;
    while (k < n && is_word_char(p[k]))
        k++;
    // A fixed-size copy of the whole room, when the span holds it, is one move;
    // the bytes past k are overwritten or ignored.
    if (n == room && room == WORD_MAX - 1)
        std::memcpy(dst, p, WORD_MAX - 1);
    else
        std::memcpy(dst, p, (size_t)k);
    dos_skip(in, k);
    return k;
}

// The hot loop of the engine: a word is read straight from the stream's buffer,
// and the reader's fields are brought up to date once for the whole word (word
// characters are neither tabs nor newlines, so each moves the column by one).
void scan_word(formatter* f) {
    if (f->word_len > 0 || !is_word_char(f->cur_ch))
        return;
    dos_stream* in = f->in_file;
    char* buf = f->word_buf;
    buf[0] = (char)f->cur_ch;
    int n = 1;
    int next = DOS_EOF;
    for (;;) {
        int k = take_word_span(in, buf + n, WORD_MAX - n);
        n += k;
        next = dos_getc(in);
        if (n == WORD_MAX || next == DOS_EOF || !is_word_char(next))
            break;
        buf[n++] = (char)next;
    }
    buf[n] = '\0';
    f->word_len = n;
    f->prev_ch = (unsigned char)buf[n - 1];
    f->in_col += n;
    extend_word_run(f, (const unsigned char*)buf, n);
    take_lookahead(f, next);
}

// The statement keywords by length, at most two of each; a word is compared
// only with those of its length, and in full only when its first byte agrees.
struct keyword_pair {
    word_row v[2];  // the keywords of one length; a row with an empty name is unused
};

static constexpr keyword_pair keywords_by_length[8] = {
    {},
    {},
    {{{"if", KW_IF}, {"do", KW_DO}}},
    {{{"for", KW_LOOP}, {"", KW_NONE}}},
    {{{"else", KW_ELSE}, {"case", KW_CASE}}},
    {{{"while", KW_LOOP}, {"", KW_NONE}}},
    {{{"switch", KW_SWITCH}, {"", KW_NONE}}},
    {{{"default", KW_CASE}, {"", KW_NONE}}},
};

// Every statement keyword begins with one of keyword_prefixes, and every prefix
// begins one.
static constexpr bool prefixes_match_keywords() {
    for (const keyword_pair& p : keywords_by_length) {
        for (const word_row& r : p.v) {
            if (r.code != KW_NONE && r.code != KW_ELSE && !is_keyword_prefix(r.name[0], r.name[1]))
                return false;
        }
    }
    for (const char* k : keyword_prefixes) {
        bool found = false;
        for (const keyword_pair& p : keywords_by_length) {
            for (const word_row& r : p.v)
                found = found || (r.code != KW_NONE && r.code != KW_ELSE &&
                                  r.name[0] == k[0] && r.name[1] == k[1]);
        }
        if (!found)
            return false;
    }
    return true;
}
static_assert(prefixes_match_keywords(), "keyword_prefixes must begin the statement keywords");

// The table of the hot paths agrees with the list. A pair whose first byte
// begins no prefix reads as none in both, so the pairs with a byte of a
// prefix decide.
static constexpr bool prefix_class_matches() {
    for (int c = 0; c < 256; c++) {
        for (const char* k : keyword_prefixes) {
            unsigned char a = (unsigned char)k[0];
            unsigned char b = (unsigned char)k[1];
            if (begins_keyword_prefix(a, (unsigned char)c) != is_keyword_prefix(a, c) ||
                begins_keyword_prefix((unsigned char)c, b) != is_keyword_prefix(c, b))
                return false;
        }
    }
    return true;
}
static_assert(prefix_class_matches(), "prefix_class must hold keyword_prefixes");

static int keyword_code(const unsigned char* w, int len) {
    if (len < 2 || len > 7)
        return KW_NONE;
    for (const word_row& r : keywords_by_length[len].v) {
        if ((unsigned char)r.name[0] == w[0] && std::memcmp(r.name, w, (size_t)len) == 0)
            return r.code;
    }
    return KW_NONE;
}

bool starts_statement(const unsigned char* w, int len) {
    int code = keyword_code(w, len);
    return code != KW_NONE && code != KW_ELSE;
}

int peek_held_keyword(formatter* f) {
    scan_word(f);
    return keyword_code((const unsigned char*)f->word_buf, f->word_len);
}

int directive_code(const unsigned char* w, int len) {
    if (len == 0 || len > 7)
        return PP_NONE;
    for (const word_row& r : directive_table) {
        if ((unsigned char)r.name[0] == w[0] && r.name[len] == '\0' &&
            std::memcmp(r.name, w, (size_t)len) == 0)
            return r.code;
    }
    return PP_NONE;
}

int peek_directive(formatter* f) {
    scan_word(f);
    return directive_code((const unsigned char*)f->word_buf, f->word_len);
}

int held_word_kind(const formatter* f) {
    if (is_digit_char(f->word_buf[0]))
        return WORD_NUMBER;
    int lo = 0;
    int hi = RESERVED_ROWS - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = compare_names(f->word_buf, reserved_table[mid].name);
        if (c == 0)
            return reserved_table[mid].kind;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return WORD_NAME;
}
