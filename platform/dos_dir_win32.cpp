// platform/dos_dir_win32.cpp - the DOS directory search and file services on Windows.
// The walk holds each directory open, without sharing its deletion, so that no
// process can rename, delete or replace it by a junction while the walk is in
// it: the full path of an entry below it then names the same directory at every
// moment, which is what the descriptor-relative calls give on POSIX. The listing
// reads the held directory itself and gives each entry's file id with its name.
#include "platform/dos_dir.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "platform/dos_fault.h"
#include "platform/dos_handle.h"
#include "platform/dos_memory.h"
#include "platform/dos_name.h"
#include "platform/dos_wide.h"

enum { LIST_BUF = 65536 };

struct find_state {
    HANDLE dir;                          // the directory searched
    unsigned long long dev;              // its volume
    int attr_mask;                       // DOS_ATTR_ mask of the search
    bool restart;                        // the next read starts from the first entry
    bool looked_up;                      // a pattern without wildcards: its one entry is done
    dos_dir held;                        // the directory searched (a copy), for a look-up
    DWORD pos;                           // next entry in buf, LIST_BUF when it is used up
    char pattern[DOS_NAME_MAX + 1];      // last component of the pattern
    alignas(8) unsigned char buf[LIST_BUF];  // entries read by the last call
};

static const wchar_t* dir_path(const dos_dir* dir) { return (const wchar_t*)dir->stream; }

dos_result dos_wide_entry(const dos_dir* dir, const char* name, wchar_t* out) {
    if (!dir->stream || !dos_is_dos_name(name) || std::strchr(name, '/') || name[0] == '\0')
        return DOS_ERR_ACCESS;
    size_t n = std::wcslen(dir_path(dir));
    std::wmemcpy(out, dir_path(dir), n);
    if (n == 0 || out[n - 1] != L'\\')
        out[n++] = L'\\';
    if (!dos_to_wide(name, out + n, DOS_WIDE_MAX - (int)n))
        return DOS_ERR_TOO_LONG;
    return DOS_OK;
}

// Reads the next block of entries; false at the end (*failed false) or after a
// failed read (*failed true): every entry that was returned is still a real entry.
static bool read_block(find_state* fs, bool* failed) {
    if (dos_call_fails(DOS_CALL_READ_DIR)) {
        *failed = true;
        return false;
    }
    FILE_INFO_BY_HANDLE_CLASS cls =
        fs->restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo;
    fs->restart = false;
    if (!GetFileInformationByHandleEx(fs->dir, cls, fs->buf, LIST_BUF)) {
        *failed = GetLastError() != ERROR_NO_MORE_FILES;
        return false;
    }
    fs->pos = 0;
    return true;
}

// The next entry of the listing, or null at its end or after a failed read.
static FILE_ID_BOTH_DIR_INFO* next_raw(find_state* fs, bool* failed) {
    *failed = false;
    if (fs->pos >= LIST_BUF && !read_block(fs, failed))
        return nullptr;
    FILE_ID_BOTH_DIR_INFO* e = (FILE_ID_BOTH_DIR_INFO*)(fs->buf + fs->pos);
    fs->pos = e->NextEntryOffset ? fs->pos + e->NextEntryOffset : (DWORD)LIST_BUF;
    return e;
}

// Hidden and system entries are the DOS attributes of the same names; links and
// junctions (reparse points) and devices count as system entries and are never
// returned, so the search never follows one.
static bool admitted_kind(const find_state* fs, DWORD attr) {
    if (attr & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT |
                FILE_ATTRIBUTE_DEVICE))
        return false;
    return !(attr & FILE_ATTRIBUTE_DIRECTORY) || (fs->attr_mask & DOS_ATTR_DIRECTORY);
}

// Places the entry name (UTF-8) with attributes attr, size and file index id into
// rec when the search admits it. Returns 1 when it did.
static int admit_entry(const find_state* fs, const char* name, DWORD attr, long long size,
                       unsigned long long id, dos_find_record* rec) {
    if (!admitted_kind(fs, attr))
        return 0;
    bool is_dir = (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || !dos_is_dos_name(name) ||
        !dos_name_matches(fs->pattern, name))
        return 0;
    if (!is_dir && dos_is_temp_name(name))
        return 0;
    rec->attrib = is_dir ? DOS_ATTR_DIRECTORY : 0;
    if (!is_dir && (attr & FILE_ATTRIBUTE_READONLY))
        rec->attrib |= DOS_ATTR_READONLY;
    rec->size = size;
    rec->id.dev = fs->dev;
    rec->id.ino = id;
    int i = 0;
    for (; name[i]; i++) {
        rec->name[i] = dos_upper(name[i]);
        rec->real_name[i] = name[i];
    }
    rec->name[i] = '\0';
    rec->real_name[i] = '\0';
    return 1;
}

// The entry that a pattern of dos_names_one_entry names is looked up rather
// than searched for (the file system holds one), so that a run given
// thousands of names of one directory does not read it whole for each: its
// spelling on disk from a search without wildcards, its kind, size and
// identity from the entry itself, a reparse point not followed.
static int look_up_entry(const find_state* fs, const dos_dir* dir, dos_find_record* rec) {
    static thread_local wchar_t path[DOS_WIDE_MAX];
    if (dos_wide_entry(dir, fs->pattern, path) != DOS_OK)
        return 0;
    WIN32_FIND_DATAW data;
    HANDLE found =
        FindFirstFileExW(path, FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (found == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(found);
    char name[DOS_NAME_MAX + 1];
    if (!dos_from_wide(data.cFileName, (int)std::wcslen(data.cFileName), name, sizeof name))
        return 0;  // no valid name of the program's text
    HANDLE h = CreateFileW(path, FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok || info.dwVolumeSerialNumber != fs->dev)
        return 0;
    long long size = (long long)(((unsigned long long)info.nFileSizeHigh << 32) |
                                 info.nFileSizeLow);
    unsigned long long id = ((unsigned long long)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    return admit_entry(fs, name, info.dwFileAttributes, size, id, rec);
}

// Places the next entry that the search admits into rec. Returns 1 when one was
// found, 0 at the end of the directory, -1 when reading it failed.
static int next_entry(find_state* fs, dos_find_record* rec) {
    if (dos_names_one_entry(fs->pattern)) {
        if (fs->looked_up)
            return 0;
        fs->looked_up = true;
        return look_up_entry(fs, &fs->held, rec);
    }
    bool failed;
    while (FILE_ID_BOTH_DIR_INFO* e = next_raw(fs, &failed)) {
        char name[DOS_NAME_MAX + 1];
        if (!dos_from_wide(e->FileName, (int)(e->FileNameLength / sizeof(wchar_t)), name,
                           sizeof name))
            continue;  // no valid name of the program's text
        if (admit_entry(fs, name, e->FileAttributes, (long long)e->EndOfFile.QuadPart,
                        (unsigned long long)e->FileId.QuadPart, rec))
            return 1;
    }
    return failed ? -1 : 0;
}

dos_result dos_find_first_in(const dos_dir* dir, const char* pattern, int attr_mask,
                             dos_find_record* rec) {
    rec->search = nullptr;
    rec->name[0] = '\0';
    if (strlen(pattern) > (size_t)DOS_NAME_MAX)
        return DOS_ERR_TOO_LONG;
    find_state* fs = (find_state*)dos_alloc(sizeof(find_state));
    if (!fs)
        return DOS_ERR_NO_MEMORY;
    fs->dir = dos_to_handle(dir->handle);
    fs->dev = dir->id.dev;
    fs->attr_mask = attr_mask;
    fs->restart = true;
    fs->looked_up = false;
    fs->held = *dir;
    fs->pos = LIST_BUF;
    strcpy(fs->pattern, pattern);
    rec->search = fs;
    return dos_find_next(rec);
}

dos_result dos_find_next(dos_find_record* rec) {
    find_state* fs = (find_state*)rec->search;
    if (!fs)
        return DOS_ERR_NO_MORE;
    int found = next_entry(fs, rec);
    if (found > 0)
        return DOS_OK;
    dos_find_close(rec);
    return found < 0 ? DOS_ERR_READ : DOS_ERR_NO_MORE;
}

void dos_find_close(dos_find_record* rec) {
    find_state* fs = (find_state*)rec->search;
    if (!fs)
        return;
    dos_free(fs);
    rec->search = nullptr;
}

// A directory that is gone or was replaced by something else is not there; one
// that is there but cannot be opened (no right, held by another program without
// sharing, no handle or memory left) is refused.
static dos_result open_failure(DWORD err) {
    if (err == ERROR_DIRECTORY || dos_win32_error(err) == DOS_ERR_NOT_FOUND)
        return DOS_ERR_NOT_FOUND;
    return DOS_ERR_ACCESS;
}

// Opens the directory at the full path path: held for listing, never shared for
// deletion; with no_link a reparse point there is refused, not followed.
static dos_result open_held(const wchar_t* path, bool no_link, dos_dir* dir) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (no_link ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h = CreateFileW(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return open_failure(GetLastError());
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (no_link && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
        CloseHandle(h);
        return DOS_ERR_NOT_FOUND;
    }
    size_t n = std::wcslen(path);
    wchar_t* own = (wchar_t*)dos_alloc((n + 1) * sizeof(wchar_t));
    if (!own) {
        CloseHandle(h);
        return DOS_ERR_NO_MEMORY;
    }
    std::wmemcpy(own, path, n + 1);
    dir->handle = dos_from_handle(h);
    dir->id.dev = info.dwVolumeSerialNumber;
    dir->id.ino = ((unsigned long long)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    dir->stream = own;
    return DOS_OK;
}

dos_result dos_dir_open(const char* dos_path, dos_dir* dir) {
    *dir = dos_dir{-1, {0, 0}, nullptr};
    static thread_local wchar_t path[DOS_WIDE_MAX];
    dos_result rc = dos_wide_path(dos_path, path);
    if (rc != DOS_OK)
        return rc;
    return open_held(path, false, dir);
}

dos_result dos_dir_open_sub(const dos_dir* parent, const char* name, dos_dir* dir) {
    *dir = dos_dir{-1, {0, 0}, nullptr};
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return DOS_ERR_ACCESS;
    static thread_local wchar_t path[DOS_WIDE_MAX];
    dos_result rc = dos_wide_entry(parent, name, path);
    if (rc != DOS_OK)
        return rc == DOS_ERR_TOO_LONG ? DOS_ERR_NOT_FOUND : rc;
    return open_held(path, true, dir);
}

void dos_dir_close(dos_dir* dir) {
    if (dir->handle != -1)
        CloseHandle(dos_to_handle(dir->handle));
    dos_free(dir->stream);
    dir->handle = -1;
    dir->stream = nullptr;
}

// The attributes at path, a link not followed; false when nothing is there.
static bool attributes_at(const char* path, DWORD* attr, dos_result* rc) {
    static thread_local wchar_t wide[DOS_WIDE_MAX];
    *rc = dos_wide_path(path, wide);
    if (*rc != DOS_OK)
        return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide, GetFileExInfoStandard, &data)) {
        *rc = DOS_ERR_NOT_FOUND;
        return false;
    }
    *attr = data.dwFileAttributes;
    return true;
}

dos_result dos_status(const char* path, dos_file_status* st) {
    st->is_dir = 0;
    st->read_only = 0;
    st->is_regular = 0;
    DWORD attr = 0;
    dos_result rc;
    if (!attributes_at(path, &attr, &rc))
        return rc;
    dos_kind kind = dos_kind_of(attr);
    st->is_dir = kind == DOS_KIND_DIR;
    st->is_regular = kind == DOS_KIND_FILE;
    st->read_only = kind == DOS_KIND_FILE && (attr & FILE_ATTRIBUTE_READONLY);
    return DOS_OK;
}

dos_result dos_mkdir(const char* path) {
    static thread_local wchar_t wide[DOS_WIDE_MAX];
    dos_result rc = dos_wide_path(path, wide);
    if (rc != DOS_OK)
        return rc;
    if (GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES)
        return DOS_ERR_EXISTS;
    return CreateDirectoryW(wide, nullptr) ? DOS_OK : dos_win32_error(GetLastError());
}

dos_result dos_win32_open_file(const wchar_t* wide, int mode, dos_stream* s) {
    s->handle = DOS_HANDLE_NONE;
    s->buf = nullptr;
    HANDLE h = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE |
                           FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        return err == ERROR_ACCESS_DENIED ? DOS_ERR_ACCESS : dos_win32_error(err);
    }
    return dos_stream_attach(dos_from_handle(h), mode, false, s);
}

dos_result dos_open_read(const char* path, int mode, dos_stream* s) {
    static thread_local wchar_t wide[DOS_WIDE_MAX];
    s->handle = DOS_HANDLE_NONE;
    s->buf = nullptr;
    dos_result rc = dos_wide_path(path, wide);
    if (rc != DOS_OK)
        return rc;
    return dos_win32_open_file(wide, mode, s);
}
