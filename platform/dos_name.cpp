// platform/dos_name.cpp - names and paths as DOS sees them.
#include "platform/dos_name.h"

#include <cstring>

#include "platform/dos_path.h"

// Stops at the first difference but not at a terminator, so equal strings shorter than n would be
// read past their ends; n of 0 gives true.
bool dos_same_fold(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (dos_lower(a[i]) != dos_lower(b[i]))
            return false;
    }
    return true;
}

// One field of the name against one field of the pattern. '?' also matches a missing
// character at the end of a shorter field; '*' ends the comparison of the field.
static int match_field(const char* pat, int plen, const char* name, int nlen) {
    for (int i = 0; i < plen; i++) {
        char p = pat[i];
        // The rest of the pattern field is never looked at: "a*b" matches "axc".
        if (p == '*')
            return 1;
        if (p == '?')
            continue;
        // The length test comes first because name[nlen] is the dot or the terminator, not part of
        // this field.
        if (i >= nlen || dos_lower(p) != dos_lower(name[i]))
            return 0;
    }
    return nlen <= plen;
}

// Gives the index of the last dot, or len when there is none: 3 for "a.b.c", 3 for "abc".
static int field_split(const char* s, int len) {
    for (int i = len - 1; i >= 0; i--) {
        if (s[i] == '.')
            return i;
    }
    return len;
}

bool dos_name_matches(const char* pattern, const char* name) {
    int plen = (int)strlen(pattern);
    int nlen = (int)strlen(name);
    int pdot = field_split(pattern, plen);
    int ndot = field_split(name, nlen);
    // A missing extension and an empty one both become "", so "abc" matches "abc.", while "*"
    // alone does not match "a.c".
    const char* pext = pdot < plen ? pattern + pdot + 1 : "";
    const char* next = ndot < nlen ? name + ndot + 1 : "";
    return match_field(pattern, pdot, name, ndot) &&
           match_field(pext, (int)strlen(pext), next, (int)strlen(next));
}

static bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One pass suffices, as later separators and dots overwrite earlier ones: "c:src\main.c" gives 2,
// 6, 10 and 12.
void dos_split_path(const char* path, dos_path_parts* parts) {
    size_t drive = is_letter(path[0]) && path[1] == ':' ? 2 : 0;
    size_t dir_end = drive;
    size_t dot = 0;
    bool has_dot = false;
    size_t i = drive;
    for (; path[i] != '\0'; i++) {
        if (path[i] == '\\' || path[i] == '/') {
            dir_end = i + 1;
            // A dot before this separator belongs to a directory, so "a.b\c" has no extension.
            has_dot = false;
        } else if (path[i] == '.') {
            dot = i;
            has_dot = true;
        }
    }
    parts->drive_end = drive;
    parts->dir_end = dir_end;
    parts->ext_start = has_dot ? dot : i;
    parts->end = i;
}

bool dos_is_dos_name(const char* name) {
    if (is_letter(name[0]) && name[1] == ':')
        return false;
    return std::strchr(name, '\\') == nullptr;
}

bool dos_names_one_entry(const char* pattern) {
    if (std::strchr(pattern, '*') != nullptr || std::strchr(pattern, '?') != nullptr)
        return false;
    const char* dot = std::strrchr(pattern, '.');
    return dot != nullptr && dot[1] != '\0';
}

bool dos_is_temp_name(const char* name) {
    const char* dot = std::strrchr(name, '.');
    // Each test guards the next, so a short name ends the chain at its terminator; "x.$07" passes,
    // "x.$7" and "x.$123" do not.
    return dot != nullptr && dot[1] == '$' && dot[2] >= '0' && dot[2] <= '9' && dot[3] >= '0' &&
           dot[3] <= '9' && dot[4] == '\0';
}

// Resolves into a local buffer first, so buf is untouched on failure.
int dos_host_name(const char* path, char* buf, int cap) {
    char host[DOS_PATH_MAX];
    int rc = dos_host_path(path, host, nullptr);
    if (rc != DOS_OK)
        return rc;
    // An equal length fails too, since the terminator needs a byte: a cap of 8 holds 7 characters.
    if (std::strlen(host) >= (size_t)cap)
        return DOS_ERR_TOO_LONG;
    std::strcpy(buf, host);
    return DOS_OK;
}
