// driver/editorconfig.cpp - the reader of .editorconfig files.
// A glob is parsed into atoms and compiled into a graph of steps, which the
// matcher walks with one set of states per position of the path: no pattern,
// however its stars and braces nest, costs more than steps times path length,
// so a hostile file cannot make a lookup slow.
#include "driver/editorconfig.h"

#include <cstring>

enum {
    EC_STEP_MATCH = 0,     // the whole path matched
    EC_STEP_BYTE = 1,      // one byte equal to byte
    EC_STEP_ANY = 2,       // '?': one byte but '/'
    EC_STEP_SET = 3,       // '[...]': one byte of the set
    EC_STEP_STAR = 4,      // '*': any bytes but '/'
    EC_STEP_STARSTAR = 5,  // '**': any bytes
    EC_STEP_DIRS = 6,      // "**/" at a part's start: nothing, or bytes up to a '/'
    EC_STEP_DIRS_IN = 7,   // inside such a run of directories
    EC_STEP_NUMBER = 8,    // '{low..high}': a whole number in the range
    EC_STEP_SPLIT = 9,     // '{a,b}': next or alt
};

enum {
    NUMBER_DIGITS_MAX = 18,
    // Braces nested deeper than this are plain bytes: the parse and the
    // compile recurse once per level.
    BRACES_MAX = 32,
};

// A parsed piece of a glob; alternatives hold the parts of a brace list.
struct glob_atom {
    int kind;
    unsigned char byte;
    int set;
    long long low;
    long long high;
    std::vector<std::vector<glob_atom> > parts;
};

typedef std::vector<glob_atom> glob_seq;

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

static char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }

static glob_atom make_atom(int kind, unsigned char byte) {
    glob_atom a;
    a.kind = kind;
    a.byte = byte;
    a.set = -1;
    a.low = 0;
    a.high = 0;
    return a;
}

// Braces that do not pair up over the whole glob are all taken literally.
static bool braces_paired(const std::string& g) {
    long depth = 0;
    for (size_t i = 0; i < g.size(); i++) {
        if (g[i] == '\\') {
            i++;
        } else if (g[i] == '{') {
            depth++;
        } else if (g[i] == '}') {
            depth--;
        }
    }
    return depth == 0;
}

// The '}' that closes the '{' at open, before end; end when there is none.
static size_t closing_brace(const std::string& g, size_t open, size_t end) {
    int depth = 0;
    for (size_t i = open; i < end; i++) {
        if (g[i] == '\\') {
            i++;
        } else if (g[i] == '{') {
            depth++;
        } else if (g[i] == '}' && --depth == 0) {
            return i;
        }
    }
    return end;
}

// Reads an optionally negative whole number of at most NUMBER_DIGITS_MAX
// digits from g[*i] on, up to end. Returns false when there is none.
static bool read_number(const std::string& g, size_t* i, size_t end, long long* value) {
    bool negative = *i < end && g[*i] == '-';
    size_t j = *i + (negative ? 1 : 0);
    size_t first = j;
    long long v = 0;
    while (j < end && g[j] >= '0' && g[j] <= '9' && j - first < NUMBER_DIGITS_MAX) {
        v = v * 10 + (g[j] - '0');
        j++;
    }
    if (j == first) {
        return false;
    }
    *value = negative ? -v : v;
    *i = j;
    return true;
}

// "{low..high}" with whole numbers.
static bool number_range(const std::string& g, size_t b, size_t e, glob_atom* a) {
    size_t i = b;
    long long low;
    long long high;
    if (!read_number(g, &i, e, &low) || e - i < 2 || g[i] != '.' || g[i + 1] != '.') {
        return false;
    }
    i += 2;
    if (!read_number(g, &i, e, &high) || i != e) {
        return false;
    }
    *a = make_atom(EC_STEP_NUMBER, 0);
    a->low = low;
    a->high = high;
    return true;
}

// A class "[...]" from g[b] (the '['); a '/' inside or no ']' makes the '['
// a plain byte. Returns the index after the ']' or b when it is no class.
static size_t parse_class(const std::string& g, size_t b, size_t e, ec_section* s, glob_atom* a) {
    std::vector<unsigned char> set(256, 0);
    size_t j = b + 1;
    bool negate = j < e && g[j] == '!';
    if (negate) {
        j++;
    }
    bool first = true;
    for (; j < e; first = false) {
        unsigned char c = (unsigned char)g[j];
        if (c == ']' && !first) {
            break;
        }
        if (c == '/') {
            return b;
        }
        if (c == '\\' && j + 1 < e) {
            c = (unsigned char)g[++j];
        }
        j++;
        if (j + 1 < e && g[j] == '-' && g[j + 1] != ']') {
            unsigned char hi = (unsigned char)g[j + 1];
            if (hi == '\\' && j + 2 < e) {
                hi = (unsigned char)g[j + 2];
                j++;
            }
            for (int k = c; k <= hi; k++) {
                set[k] = 1;
            }
            j += 2;
        } else {
            set[c] = 1;
        }
    }
    if (j >= e) {
        return b;
    }
    if (negate) {
        for (int k = 0; k < 256; k++) {
            set[k] = !set[k];
        }
    }
    set['/'] = 0;
    *a = make_atom(EC_STEP_SET, 0);
    a->set = (int)s->sets.size();
    s->sets.push_back(set);
    return j + 1;
}

static void parse_seq(const std::string& g, size_t b, size_t e, int braces, ec_section* s,
                      glob_seq* out);

// The brace list from g[b] (the '{') to its '}' at m: alternatives, a number
// range, or, with neither, the braces as plain bytes around their contents.
static void parse_braces(const std::string& g, size_t b, size_t m, int braces, ec_section* s,
                         glob_seq* out) {
    std::vector<size_t> cuts;
    int depth = 0;
    for (size_t i = b + 1; i < m; i++) {
        if (g[i] == '\\') {
            i++;
        } else if (g[i] == '{') {
            depth++;
        } else if (g[i] == '}') {
            depth--;
        } else if (g[i] == ',' && depth == 0) {
            cuts.push_back(i);
        }
    }
    glob_atom a;
    if (cuts.empty() && number_range(g, b + 1, m, &a)) {
        out->push_back(a);
        return;
    }
    if (cuts.empty()) {
        out->push_back(make_atom(EC_STEP_BYTE, '{'));
        parse_seq(g, b + 1, m, braces - 1, s, out);
        out->push_back(make_atom(EC_STEP_BYTE, '}'));
        return;
    }
    a = make_atom(EC_STEP_SPLIT, 0);
    size_t from = b + 1;
    cuts.push_back(m);
    for (size_t cut : cuts) {
        a.parts.emplace_back();
        parse_seq(g, from, cut, braces - 1, s, &a.parts.back());
        from = cut + 1;
    }
    out->push_back(a);
}

// "**" stands for whole directories where a '/' (or the glob's start) is
// before it and a '/' after it: "a/**/b" also matches "a/b".
static size_t parse_stars(const std::string& g, size_t i, size_t e, glob_seq* out) {
    size_t j = i;
    while (j < e && g[j] == '*') {
        j++;
    }
    if (j - i == 1) {
        out->push_back(make_atom(EC_STEP_STAR, 0));
    } else if ((i == 0 || g[i - 1] == '/') && j < e && g[j] == '/') {
        out->push_back(make_atom(EC_STEP_DIRS, 0));
        j++;
    } else {
        out->push_back(make_atom(EC_STEP_STARSTAR, 0));
    }
    return j;
}

// braces: how many levels of brace lists may still open; 0 when none may.
static void parse_seq(const std::string& g, size_t b, size_t e, int braces, ec_section* s,
                      glob_seq* out) {
    size_t i = b;
    while (i < e) {
        char c = g[i];
        glob_atom a;
        if (c == '\\') {
            out->push_back(make_atom(EC_STEP_BYTE, (unsigned char)(i + 1 < e ? g[i + 1] : c)));
            i += i + 1 < e ? 2 : 1;
        } else if (c == '*') {
            i = parse_stars(g, i, e, out);
        } else if (c == '?') {
            out->push_back(make_atom(EC_STEP_ANY, 0));
            i++;
        } else if (c == '[') {
            size_t after = parse_class(g, i, e, s, &a);
            out->push_back(after != i ? a : make_atom(EC_STEP_BYTE, '['));
            i = after != i ? after : i + 1;
        } else if (c == '{' && braces > 0 && closing_brace(g, i, e) < e) {
            size_t m = closing_brace(g, i, e);
            parse_braces(g, i, m, braces, s, out);
            i = m + 1;
        } else {
            out->push_back(make_atom(EC_STEP_BYTE, (unsigned char)c));
            i++;
        }
    }
}

static int add_step(ec_section* s, int kind, int next) {
    ec_step st;
    st.kind = kind;
    st.next = next;
    st.alt = -1;
    st.byte = 0;
    st.set = -1;
    st.low = 0;
    st.high = 0;
    s->steps.push_back(st);
    return (int)s->steps.size() - 1;
}

static int emit_seq(const glob_seq& seq, int follow, ec_section* s);

// Emits the atom before follow; returns the atom's first step.
static int emit_atom(const glob_atom& a, int follow, ec_section* s) {
    if (a.kind == EC_STEP_SPLIT) {
        int start = emit_seq(a.parts.back(), follow, s);
        for (size_t k = a.parts.size() - 1; k-- > 0;) {
            int part = emit_seq(a.parts[k], follow, s);
            int split = add_step(s, EC_STEP_SPLIT, part);
            s->steps[split].alt = start;
            start = split;
        }
        return start;
    }
    if (a.kind == EC_STEP_DIRS) {
        int inside = add_step(s, EC_STEP_DIRS_IN, follow);
        int dirs = add_step(s, EC_STEP_DIRS, follow);
        s->steps[dirs].alt = inside;
        return dirs;
    }
    int k = add_step(s, a.kind, follow);
    s->steps[k].byte = a.byte;
    s->steps[k].set = a.set;
    s->steps[k].low = a.low;
    s->steps[k].high = a.high;
    if (a.kind == EC_STEP_NUMBER) {
        s->has_numbers = true;
    }
    return k;
}

static int emit_seq(const glob_seq& seq, int follow, ec_section* s) {
    int start = follow;
    for (size_t k = seq.size(); k-- > 0;) {
        start = emit_atom(seq[k], start, s);
    }
    return start;
}

void ec_compile_glob(const std::string& glob, ec_section* section) {
    section->glob = glob;
    section->steps.clear();
    section->sets.clear();
    section->has_numbers = false;
    bool slash = glob.find('/') != std::string::npos;
    section->by_name = !slash && glob.find("**") == std::string::npos;
    // A glob with a '/' is anchored at the file's directory; one without
    // matches in every directory below it.
    std::string g = slash && glob[0] == '/' ? glob.substr(1) : glob;
    glob_seq seq;
    if (!slash && !section->by_name) {
        seq.push_back(make_atom(EC_STEP_DIRS, 0));
    }
    parse_seq(g, 0, g.size(), braces_paired(g) ? BRACES_MAX : 0, section, &seq);
    add_step(section, EC_STEP_MATCH, -1);
    section->start = emit_seq(seq, 0, section);
}

// The matcher's sets of states; the lookup runs on one thread.
struct match_room {
    std::vector<int> stamp;   // position + 1 at which a step was last put in a set
    std::vector<int> cur;
    std::vector<int> next;
    std::vector<int> stack;
    std::vector<std::vector<int> > later;  // steps reached by a number, by position
};

static match_room room;

// Puts step k and every step reached from it without a byte into set.
static void add_state(const ec_section* s, int k, int stamp, std::vector<int>* set) {
    room.stack.clear();
    room.stack.push_back(k);
    while (!room.stack.empty()) {
        int t = room.stack.back();
        room.stack.pop_back();
        if (room.stamp[t] == stamp) {
            continue;
        }
        room.stamp[t] = stamp;
        const ec_step& st = s->steps[t];
        switch (st.kind) {
        case EC_STEP_SPLIT:
        case EC_STEP_DIRS:
            room.stack.push_back(st.alt);
            room.stack.push_back(st.next);
            break;
        case EC_STEP_STAR:
        case EC_STEP_STARSTAR:
            set->push_back(t);
            room.stack.push_back(st.next);
            break;
        default:
            set->push_back(t);
            break;
        }
    }
}

// A number step at path[pos]: every whole number written without leading
// zeros that starts there and lies in the range goes on to its next step.
static void take_number(const ec_step& st, const char* path, size_t len, size_t pos) {
    size_t i = pos + (path[pos] == '-' ? 1 : 0);
    long long v = 0;
    for (size_t j = i; j < len && path[j] >= '0' && path[j] <= '9' && j - i < NUMBER_DIGITS_MAX;
         j++) {
        if (j > i && path[i] == '0') {
            break;
        }
        v = v * 10 + (path[j] - '0');
        long long n = path[pos] == '-' ? -v : v;
        if (n >= st.low && n <= st.high && !(n == 0 && path[pos] == '-')) {
            room.later[j + 1].push_back(st.next);
        }
    }
}

static void step_byte(const ec_section* s, int t, const char* path, size_t len, size_t pos,
                      int stamp) {
    const ec_step& st = s->steps[t];
    unsigned char c = (unsigned char)path[pos];
    switch (st.kind) {
    case EC_STEP_BYTE:
        if (c == st.byte) {
            add_state(s, st.next, stamp, &room.next);
        }
        break;
    case EC_STEP_ANY:
        if (c != '/') {
            add_state(s, st.next, stamp, &room.next);
        }
        break;
    case EC_STEP_SET:
        if (s->sets[st.set][c]) {
            add_state(s, st.next, stamp, &room.next);
        }
        break;
    case EC_STEP_STAR:
        if (c != '/') {
            add_state(s, t, stamp, &room.next);
        }
        break;
    case EC_STEP_STARSTAR:
        add_state(s, t, stamp, &room.next);
        break;
    case EC_STEP_DIRS_IN:
        add_state(s, t, stamp, &room.next);
        if (c == '/') {
            add_state(s, st.next, stamp, &room.next);
        }
        break;
    case EC_STEP_NUMBER:
        take_number(st, path, len, pos);
        break;
    default:
        break;
    }
}

static bool run_glob(const ec_section* s, const char* path, size_t len) {
    room.stamp.assign(s->steps.size(), 0);
    room.cur.clear();
    if (s->has_numbers) {
        room.later.assign(len + 1, std::vector<int>());
    }
    add_state(s, s->start, 1, &room.cur);
    for (size_t pos = 0; pos < len; pos++) {
        int stamp = (int)pos + 2;
        room.next.clear();
        for (int t : room.cur) {
            step_byte(s, t, path, len, pos, stamp);
        }
        if (s->has_numbers) {
            for (int t : room.later[pos + 1]) {
                add_state(s, t, stamp, &room.next);
            }
        }
        room.cur.swap(room.next);
        if (room.cur.empty() && !s->has_numbers) {
            return false;
        }
    }
    return room.stamp[0] == (int)len + 1;
}

bool ec_section_matches(const ec_section* section, const char* path, const char* name) {
    const char* subject = section->by_name ? name : path;
    return run_glob(section, subject, std::strlen(subject));
}

static void trim(const char** b, const char** e) {
    while (*b < *e && is_blank(**b)) {
        (*b)++;
    }
    while (*e > *b && is_blank((*e)[-1])) {
        (*e)--;
    }
}

// The properties whose values editors read without regard to case.
static bool value_folds(const std::string& key) {
    static const char* const keys[] = {"indent_style", "indent_size", "tab_width", "end_of_line",
                                       "charset", "insert_final_newline",
                                       "trim_trailing_whitespace", "root"};
    for (const char* k : keys) {
        if (key == k) {
            return true;
        }
    }
    return false;
}

// A section header: '[' and the last ']' that only blanks or a comment follow.
static bool section_name(const char* b, const char* e, std::string* name) {
    for (const char* p = e; p-- > b + 1;) {
        if (*p != ']') {
            continue;
        }
        const char* rest = p + 1;
        const char* end = e;
        trim(&rest, &end);
        if (rest == end || *rest == ';' || *rest == '#') {
            name->assign(b + 1, p);
            return true;
        }
    }
    return false;
}

static void add_setting(ec_file* file, const char* b, const char* eq, const char* e,
                        long long line) {
    const char* kb = b;
    const char* ke = eq;
    const char* vb = eq + 1;
    const char* ve = e;
    trim(&kb, &ke);
    trim(&vb, &ve);
    ec_property p;
    for (const char* k = kb; k < ke; k++) {
        p.key += ascii_lower(*k);
    }
    p.value.assign(vb, ve);
    p.line = line;
    if (value_folds(p.key)) {
        for (char& c : p.value) {
            c = ascii_lower(c);
        }
    }
    if (file->sections.empty()) {
        if (p.key == "root") {
            file->root = p.value == "true";
        }
        return;
    }
    file->sections.back().properties.push_back(p);
}

static void parse_line(ec_file* file, const char* b, const char* e, long long line) {
    trim(&b, &e);
    if (b == e || *b == ';' || *b == '#') {
        return;
    }
    std::string name;
    const char* eq = static_cast<const char*>(std::memchr(b, '=', (size_t)(e - b)));
    if (std::memchr(b, '\0', (size_t)(e - b)) != nullptr) {
        file->problems.push_back(ec_problem{line, EC_BAD_LINE});
    } else if (*b == '[' && section_name(b, e, &name)) {
        file->sections.emplace_back();
        ec_compile_glob(name, &file->sections.back());
    } else if (eq != nullptr && eq != b) {
        add_setting(file, b, eq, e, line);
    } else {
        file->problems.push_back(ec_problem{line, EC_BAD_LINE});
    }
}

void ec_parse(const char* text, size_t len, ec_file* file) {
    file->root = false;
    file->sections.clear();
    file->problems.clear();
    const char* p = text;
    const char* end = text + len;
    if (len >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        p += 3;
    }
    for (long long line = 1; p < end; line++) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', (size_t)(end - p)));
        const char* e = nl != nullptr ? nl : end;
        const char* next = nl != nullptr ? nl + 1 : end;
        if (e > p && e[-1] == '\r') {
            e--;
        }
        if (e - p > EC_LINE_MAX) {
            file->problems.push_back(ec_problem{line, EC_LONG_LINE});
        } else {
            parse_line(file, p, e, line);
        }
        p = next;
    }
}

static void set_property(ec_properties* props, const ec_property& p) {
    for (ec_property& q : *props) {
        if (q.key == p.key) {
            q.value = p.value;
            q.line = p.line;
            return;
        }
    }
    props->push_back(p);
}

void ec_apply_file(const ec_file* file, const char* path, const char* name, ec_properties* props) {
    for (const ec_section& s : file->sections) {
        if (s.properties.empty() || !ec_section_matches(&s, path, name)) {
            continue;
        }
        for (const ec_property& p : s.properties) {
            set_property(props, p);
        }
    }
}

const std::string* ec_find(const ec_properties* props, const char* key) {
    for (const ec_property& p : *props) {
        if (p.key == key) {
            return &p.value;
        }
    }
    return nullptr;
}

static void push_default(ec_properties* props, const char* key, const std::string& value) {
    ec_property p;
    p.key = key;
    p.value = value;
    p.line = 0;
    props->push_back(p);
}

void ec_add_defaults(ec_properties* props, int major, int minor, int patch) {
    (void)patch;
    bool from_0_9 = major > 0 || minor >= 9;
    const std::string* style = ec_find(props, "indent_style");
    if (from_0_9 && style != nullptr && *style == "tab" && ec_find(props, "indent_size") == nullptr) {
        push_default(props, "indent_size", "tab");
    }
    const std::string* size = ec_find(props, "indent_size");
    const std::string* tab = ec_find(props, "tab_width");
    if (size != nullptr && tab == nullptr && *size != "tab") {
        std::string copy = *size;
        push_default(props, "tab_width", copy);
    } else if (size != nullptr && tab != nullptr && *size == "tab") {
        std::string copy = *tab;
        for (ec_property& p : *props) {
            if (p.key == "indent_size") {
                p.value = copy;
            }
        }
    }
}
