// platform/dos_path_win32.cpp - DOS paths on Windows, where drive letters are real
// drives and the file system itself matches names without regard to case: a path
// only has its separators made one kind, and its existing parts spelt as on disk
// for the messages that name it.
#include "platform/dos_path.h"

#include <windows.h>

#include <cstring>

#include "platform/dos_wide.h"

// Replaces the component that ends host at end by its spelling on disk, when an
// entry of that name exists (a lookup without wildcards gives the entry's name).
static void spell_component(char* host, int start, int end) {
    static thread_local wchar_t wide[DOS_WIDE_MAX];
    char saved = host[end];
    host[end] = '\0';
    bool ok = dos_wide_path(host, wide) == DOS_OK;
    host[end] = saved;
    if (!ok || std::strchr(host + start, '*') || std::strchr(host + start, '?'))
        return;
    (void)dos_spelling_at(wide, host + start, (size_t)(end - start));
}

dos_result dos_host_path(const char* dos_path, char* host, dos_path_entry* entry) {
    dos_path_entry spare;
    dos_path_entry* e = entry ? entry : &spare;
    e->kind = DOS_KIND_NONE;
    e->mode = 0;
    e->size = 0;
    size_t n = std::strlen(dos_path);
    if (n >= (size_t)DOS_PATH_MAX) {
        host[0] = '\0';
        return DOS_ERR_TOO_LONG;
    }
    for (size_t i = 0; i <= n; i++)
        host[i] = dos_path[i] == '\\' ? '/' : dos_path[i];
    if (n == 0)
        std::strcpy(host, ".");
    dos_path_parts parts;
    dos_split_path(host, &parts);
    if (parts.drive_end == 2)
        host[0] = dos_upper(host[0]);  // the host spells its drives in upper case
    int start = (int)parts.drive_end;
    for (int i = start;; i++) {
        if (host[i] == '/' || host[i] == '\0') {
            bool dot = (i - start == 1 && host[start] == '.') ||
                       (i - start == 2 && host[start] == '.' && host[start + 1] == '.');
            if (i > start && !dot)
                spell_component(host, start, i);
            start = i + 1;
        }
        if (host[i] == '\0')
            break;
    }
    static thread_local wchar_t wide[DOS_WIDE_MAX];
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (dos_wide_path(host, wide) == DOS_OK &&
        GetFileAttributesExW(wide, GetFileExInfoStandard, &data)) {
        e->kind = dos_kind_of(data.dwFileAttributes);
        e->mode = dos_mode_of(data.dwFileAttributes);
        e->size = ((long long)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    }
    return DOS_OK;
}
