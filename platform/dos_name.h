// platform/dos_name.h - names and paths as DOS sees them: the one ASCII case fold,
// the one splitter of a path into drive, directory, base name and extension, and
// the names that are no DOS names.
#ifndef PLATFORM_DOS_NAME_H
#define PLATFORM_DOS_NAME_H

#include <cstddef>

// ASCII letters only; every other byte stays as it is.
inline char dos_lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }
inline char dos_upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c; }

// true when a and b (n bytes each) are equal ignoring ASCII case.
[[nodiscard]] bool dos_same_fold(const char* a, const char* b, size_t n);

// The parts of a DOS path, as offsets into it: the drive is [0, drive_end) (a
// letter and a colon, or empty), the directory [drive_end, dir_end) up to and
// including the last '\' or '/', the base name [dir_end, ext_start) and the
// extension [ext_start, end), which starts at the last dot after the directory
// (ext_start == end when there is none).
struct dos_path_parts {
    size_t drive_end;
    size_t dir_end;
    size_t ext_start;
    size_t end;
};
void dos_split_path(const char* path, dos_path_parts* parts);

// false for a name that holds path syntax: a '\' anywhere or a letter and a colon
// at its start. Such an entry is never found and never entered.
[[nodiscard]] bool dos_is_dos_name(const char* name);
// true for a name of the update's temporary form: an extension of '$' and two digits.
[[nodiscard]] bool dos_is_temp_name(const char* name);
// true for a pattern without wildcards and with an extension: it matches only
// the names equal to it ignoring case, so that its entry may be looked up rather
// than searched for. (One without an extension, "abc" or "abc.", also matches the
// other of the two.)
[[nodiscard]] bool dos_names_one_entry(const char* pattern);

// Writes into buf (cap bytes) path as the host spells it, for messages that host
// tools read: the drive dropped, '/' between the parts, every existing part
// spelt as on disk ("c:Src\main.c" -> "src/Main.C", "c:\x\a.c" -> "/x/a.c").
// Returns 0 or DOS_ERR_TOO_LONG when the result does not fit.
int dos_host_name(const char* path, char* buf, int cap);

#endif
