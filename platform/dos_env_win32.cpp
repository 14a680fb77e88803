// platform/dos_env_win32.cpp - the program's surroundings on Windows: the current
// drive is the real one, paths keep their drive, and PATH is split at ';'.
#include "platform/dos_env.h"

#include <windows.h>

#include <cstring>

#include "platform/dos_name.h"
#include "platform/dos_status.h"
#include "platform/dos_wide.h"

// Writes the host path wide (len units) into buf in upper case, without the long
// form's prefix: "\\?\C:\x" is "C:\X", "\\?\UNC\s\x" is "\\S\X".
static dos_result to_dos_form(const wchar_t* wide, int len, char* buf, int cap) {
    if (len >= 8 && wcsncmp(wide, L"\\\\?\\UNC\\", 8) == 0) {
        wide += 6;
        len -= 6;
        if (cap < 2)
            return DOS_ERR_TOO_LONG;
        buf[0] = '\\';
        buf++;
        cap--;
    } else if (len >= 4 && wcsncmp(wide, L"\\\\?\\", 4) == 0) {
        wide += 4;
        len -= 4;
    }
    if (!dos_from_wide(wide, len, buf, cap))
        return DOS_ERR_TOO_LONG;
    for (char* p = buf; *p; p++)
        *p = *p == '/' ? '\\' : dos_upper(*p);
    return DOS_OK;
}

char dos_current_drive() {
    wchar_t dir[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, dir);
    if (n >= 2 && n <= MAX_PATH && dir[1] == L':') {
        char c = (char)dir[0];
        return dos_upper(c);
    }
    return 'C';
}

dos_result dos_current_dir(char* buf, int cap) {
    static thread_local wchar_t dir[DOS_WIDE_MAX];
    DWORD n = GetCurrentDirectoryW(DOS_WIDE_MAX, dir);
    if (n == 0 || n >= DOS_WIDE_MAX)
        return DOS_ERR_TOO_LONG;
    return to_dos_form(dir, (int)n, buf, cap);
}

dos_result dos_own_path(const char*, char* buf, int cap) {
    static thread_local wchar_t path[DOS_WIDE_MAX];
    DWORD n = GetModuleFileNameW(nullptr, path, DOS_WIDE_MAX);
    if (n == 0 || n >= DOS_WIDE_MAX)
        return DOS_ERR_NOT_FOUND;
    return to_dos_form(path, (int)n, buf, cap);
}

// PATH in the program's text (UTF-8), read once.
const char* dos_path_variable() {
    static char value[DOS_WIDE_MAX * 3];
    static bool read = false;
    if (read)
        return value;
    read = true;
    static wchar_t wide[DOS_WIDE_MAX];
    DWORD n = GetEnvironmentVariableW(L"PATH", wide, DOS_WIDE_MAX);
    if (n == 0 || n >= DOS_WIDE_MAX || !dos_from_wide(wide, (int)n, value, sizeof value))
        value[0] = '\0';
    return value;
}

char dos_path_list_separator() { return ';'; }

bool dos_programs_lack_extension() { return false; }
