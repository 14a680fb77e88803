// platform/dos_wide_win32.cpp - names and paths between the program and Windows.
// Every path goes to the host in its full long form, so that names past the old
// limit of 260 characters work and nothing in a name is taken for a device.
#include "platform/dos_wide.h"

#include <cstring>

#include "platform/dos_name.h"

// The length -1 makes the host convert the closing NUL too, so out comes back terminated; a result
// of 0 covers both malformed UTF-8 and a text longer than cap.
bool dos_to_wide(const char* s, wchar_t* out, int cap) {
    if (s[0] == '\0') {
        out[0] = L'\0';
        return true;
    }
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, -1, out, cap);
    return n > 0;
}

bool dos_from_wide(const wchar_t* s, int len, char* out, int cap) {
    if (len == 0) {
        out[0] = '\0';
        return true;
    }
    // Given an explicit len the host writes no NUL, so one byte of cap is held back for the one
    // stored at out[n].
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, s, len, out, cap - 1, nullptr,
                                nullptr);
    if (n <= 0)
        return false;
    out[n] = '\0';
    return true;
}

static bool is_long_form(const wchar_t* p) {
    return p[0] == L'\\' && p[1] == L'\\' && (p[2] == L'?' || p[2] == L'.') && p[3] == L'\\';
}

dos_result dos_wide_path(const char* path, wchar_t* out) {
    static thread_local wchar_t given[DOS_WIDE_MAX];
    if (std::strlen(path) >= (size_t)DOS_PATH_MAX)
        return DOS_ERR_TOO_LONG;
    // An empty path stands for the current directory.
    if (!dos_to_wide(path[0] ? path : ".", given, DOS_WIDE_MAX))
        return DOS_ERR_NOT_FOUND;
    // The host does not take '/' as a separator in the long form, so this must come before the
    // prefix is looked for or added.
    for (wchar_t* p = given; *p; p++) {
        if (*p == L'/')
            *p = L'\\';
    }
    // A path already in this form is copied as it stands: "." and ".." in it are not settled.
    if (is_long_form(given)) {
        wcscpy(out, given);
        return DOS_OK;
    }
    // The full path settles "." and ".." and the current directory of a drive;
    // the long form then takes every name as it stands.
    const int prefix = 4;
    // The path is written 4 units in, leaving room for the prefix; the further 4 units held back
    // cover the share form, which grows by 2 more.
    DWORD n = GetFullPathNameW(given, DOS_WIDE_MAX - prefix - 4, out + prefix, nullptr);
    // For a buffer too small the host returns the size it needs, not 0.
    if (n == 0 || n >= (DWORD)(DOS_WIDE_MAX - prefix - 4))
        return DOS_ERR_TOO_LONG;
    // For \\server\share\x, n is 16: the 14 units after the leading pair and the NUL move, 15 in
    // all. The move comes first because the 8-unit prefix overwrites where they began.
    if (out[prefix] == L'\\' && out[prefix + 1] == L'\\') {
        // \\server\share\x becomes \\?\UNC\server\share\x
        std::memmove(out + 8, out + prefix + 2, (n - 1) * sizeof(wchar_t));
        std::memcpy(out, L"\\\\?\\UNC\\", 8 * sizeof(wchar_t));
        return DOS_OK;
    }
    std::memcpy(out, L"\\\\?\\", prefix * sizeof(wchar_t));
    return DOS_OK;
}

bool dos_spelling_at(const wchar_t* path, char* name, size_t len) {
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileExW(path, FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FindClose(h);
    char found[DOS_NAME_MAX + 1];
    // The entry may have matched by its short 8.3 name, and the long name found then usually
    // differs in length.
    if (dos_from_wide(data.cFileName, (int)wcslen(data.cFileName), found, sizeof found) &&
        std::strlen(found) == len && dos_same_fold(found, name, len))
        std::memcpy(name, found, len);
    return true;
}

bool dos_handle_path(HANDLE h, wchar_t* out) {
    DWORD n = GetFinalPathNameByHandleW(h, out, DOS_WIDE_MAX, FILE_NAME_NORMALIZED |
                                                              VOLUME_NAME_DOS);
    // A result of DOS_WIDE_MAX or more is the size needed, with no path written.
    return n > 0 && n < DOS_WIDE_MAX;
}

dos_result dos_win32_error(DWORD err) {
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
        return DOS_ERR_NOT_FOUND;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
        return DOS_ERR_EXISTS;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return DOS_ERR_TOO_LONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return DOS_ERR_NO_MEMORY;
    // Anything not listed, a sharing violation for instance, counts as refused access.
    default:
        return DOS_ERR_ACCESS;
    }
}

dos_kind dos_kind_of(DWORD attr) {
    // Tested first because a junction carries the directory attribute as well and would otherwise
    // pass for a plain directory.
    if (attr & FILE_ATTRIBUTE_REPARSE_POINT)
        return DOS_KIND_LINK;
    if (attr & FILE_ATTRIBUTE_DEVICE)
        return DOS_KIND_OTHER;
    return (attr & FILE_ATTRIBUTE_DIRECTORY) ? DOS_KIND_DIR : DOS_KIND_FILE;
}

// A read-only file with the archive bit, attr 0x21, gives 0444 | 0x210000. A directory gets 0777
// even when marked read-only, as Windows does not write-protect its contents by that attribute.
unsigned dos_mode_of(DWORD attr) {
    unsigned bits = (attr & FILE_ATTRIBUTE_READONLY) ? 0444u : 0666u;
    if (attr & FILE_ATTRIBUTE_DIRECTORY)
        bits = 0777u;
    return bits | ((unsigned)(attr & 0xFFFFu) << 16);
}
