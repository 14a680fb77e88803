// platform/dos_whole_win32.cpp - small files read whole, and host paths made
// absolute, on Windows. A host path here has '/' between its parts and is
// "C:/x/y" when absolute ("/x/y" is on the current drive). A reparse point in
// the file's place is not followed and a device is never read.
#include "platform/dos_whole.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "platform/dos_name.h"
#include "platform/dos_path.h"
#include "platform/dos_wide.h"

static const DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Reads the file at the full path wide whole into buf. One byte more than cap
// is asked for, so that a file that grew past its size is still told apart.
static dos_result read_wide(const wchar_t* wide, char* buf, size_t cap, size_t* len) {
    HANDLE h = CreateFileW(wide, GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        dos_result rc = dos_win32_error(GetLastError());
        return rc == DOS_ERR_NOT_FOUND ? rc : DOS_ERR_ACCESS;
    }
    BY_HANDLE_FILE_INFORMATION st;
    LARGE_INTEGER size;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &st) ||
        dos_kind_of(st.dwFileAttributes) != DOS_KIND_FILE || !GetFileSizeEx(h, &size)) {
        CloseHandle(h);
        return DOS_ERR_ACCESS;
    }
    if ((unsigned long long)size.QuadPart > cap) {
        CloseHandle(h);
        return DOS_ERR_TOO_LONG;
    }
    size_t have = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buf + have, (DWORD)(cap + 1 - have), &got, nullptr)) {
            CloseHandle(h);
            return DOS_ERR_READ;
        }
        if (got == 0)
            break;
        have += got;
        if (have > cap) {
            CloseHandle(h);
            return DOS_ERR_TOO_LONG;
        }
    }
    CloseHandle(h);
    *len = have;
    return DOS_OK;
}

dos_result dos_read_whole_at(const dos_dir* dir, const char* name, char* buf, size_t cap,
                             size_t* len) {
    *len = 0;
    static thread_local wchar_t wide[DOS_WIDE_MAX];
    dos_result rc = dos_wide_entry(dir, name, wide);
    if (rc != DOS_OK)
        return rc == DOS_ERR_TOO_LONG ? DOS_ERR_NOT_FOUND : rc;
    return read_wide(wide, buf, cap, len);
}

dos_result dos_read_whole_host(const char* host_path, char* buf, size_t cap, size_t* len) {
    *len = 0;
    static thread_local wchar_t wide[DOS_WIDE_MAX];
    dos_result rc = dos_wide_path(host_path, wide);
    if (rc != DOS_OK)
        return rc == DOS_ERR_TOO_LONG ? rc : DOS_ERR_NOT_FOUND;
    return read_wide(wide, buf, cap, len);
}

// The full path wide (long form) as a host path: UTF-8, '/' between the parts,
// "C:/x" for a drive and "//server/share/x" for a share.
static dos_result host_form(const wchar_t* wide, char* buf, int cap) {
    if (std::wcsncmp(wide, L"\\\\?\\UNC\\", 8) == 0) {
        if (cap < 3)
            return DOS_ERR_TOO_LONG;
        buf[0] = '/';
        buf[1] = '/';
        if (!dos_from_wide(wide + 8, (int)std::wcslen(wide + 8), buf + 2, cap - 2))
            return DOS_ERR_TOO_LONG;
    } else {
        const wchar_t* p = std::wcsncmp(wide, L"\\\\?\\", 4) == 0 ? wide + 4 : wide;
        if (!dos_from_wide(p, (int)std::wcslen(p), buf, cap))
            return DOS_ERR_TOO_LONG;
    }
    for (char* c = buf; *c; c++) {
        if (*c == '\\')
            *c = '/';
    }
    return DOS_OK;
}

bool dos_host_names_entry(const char*) { return false; }

dos_result dos_host_current_dir(char* buf, int cap) {
    static thread_local wchar_t wide[DOS_WIDE_MAX];
    DWORD n = GetCurrentDirectoryW(DOS_WIDE_MAX, wide);
    if (cap <= 0 || n == 0 || n >= (DWORD)DOS_WIDE_MAX)
        return DOS_ERR_TOO_LONG;
    return host_form(wide, buf, cap);
}

static bool is_separator(char c) { return c == '/' || c == '\\'; }

static bool has_drive(const char* p) {
    char letter = (char)(p[0] | 0x20);
    return letter >= 'a' && letter <= 'z' && p[1] == ':';
}

// The parts of the path stay as they are given, "." and ".." among them: the
// host's full path would also drop the blanks and dots that end a name, where
// the caller compares names as they stand. Only a path relative to the current
// directory of another drive ("D:x") takes the host's full path.
dos_result dos_host_path_absolute(const char* host_path, char* buf, int cap) {
    if (has_drive(host_path) && !is_separator(host_path[2])) {
        static thread_local wchar_t wide[DOS_WIDE_MAX];
        if (dos_wide_path(host_path, wide) != DOS_OK)
            return DOS_ERR_TOO_LONG;
        return host_form(wide, buf, cap);
    }
    size_t n = 0;
    if (!has_drive(host_path) && !(is_separator(host_path[0]) && is_separator(host_path[1]))) {
        // Below the current directory, or at the root of its drive.
        if (dos_host_current_dir(buf, cap) != DOS_OK)
            return DOS_ERR_TOO_LONG;
        n = std::strlen(buf);
        if (is_separator(host_path[0]))
            n = has_drive(buf) ? 2 : 0;
        else
            buf[n++] = '/';
    }
    if (n + std::strlen(host_path) >= (size_t)cap)
        return DOS_ERR_TOO_LONG;
    for (const char* c = host_path; *c; c++)
        buf[n++] = *c == '\\' ? '/' : *c;
    buf[n] = '\0';
    return DOS_OK;
}

size_t dos_host_root(const char* host_path) {
    if (has_drive(host_path))
        return 2;
    if (host_path[0] != '/' || host_path[1] != '/')
        return 0;
    const char* server_end = std::strchr(host_path + 2, '/');
    if (!server_end || server_end == host_path + 2 || server_end[1] == '/' || !server_end[1])
        return 0;
    const char* share_end = std::strchr(server_end + 1, '/');
    return share_end ? (size_t)(share_end - host_path) : std::strlen(host_path);
}

dos_result dos_host_absolute(const char* dos_path, char* buf, int cap) {
    char host[DOS_PATH_MAX];
    if (dos_host_name(dos_path, host, sizeof host) != DOS_OK)
        return DOS_ERR_TOO_LONG;
    // The full path settles a relative path, one on the current drive and one
    // relative to the current directory of another drive.
    static thread_local wchar_t wide[DOS_WIDE_MAX];
    if (dos_wide_path(host, wide) != DOS_OK)
        return DOS_ERR_TOO_LONG;
    return host_form(wide, buf, cap);
}
