// platform/dos_entry_win32.cpp - the update's file services on Windows. Every
// call names the entry by its full path below the directory that the walk holds
// open (and that no process may rename or delete meanwhile); no call follows a
// reparse point in the entry's place. Every file is opened with all sharing, so
// that the renames of the update work while its streams are open.
#include "platform/dos_entry.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_fault.h"
#include "platform/dos_handle.h"
#include "platform/dos_name.h"
#include "platform/dos_path.h"
#include "platform/dos_process.h"
#include "platform/dos_wide.h"

static const DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Attributes that the copy of a file takes over from the old one.
static const DWORD kept_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A FILETIME count of 100 ns steps in nanoseconds.
static long long nanoseconds(LARGE_INTEGER t) { return (long long)t.QuadPart * 100; }

// The status of the file that h holds open: its identity and attributes, its
// size, and the times of the last write of its text and of the last change of
// the text or the entry's status (ChangeTime, which a write moves as well).
static bool fill_info(HANDLE h, dos_file_info* info) {
    BY_HANDLE_FILE_INFORMATION st;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandle(h, &st) ||
        !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        return false;
    info->id.dev = st.dwVolumeSerialNumber;
    info->id.ino = ((unsigned long long)st.nFileIndexHigh << 32) | st.nFileIndexLow;
    info->kind = dos_kind_of(st.dwFileAttributes);
    info->mode = dos_mode_of(st.dwFileAttributes);
    info->owner = 0;
    info->group = 0;
    info->size = (long long)(((unsigned long long)st.nFileSizeHigh << 32) | st.nFileSizeLow);
    info->modified = nanoseconds(basic.LastWriteTime);
    info->changed = nanoseconds(basic.ChangeTime);
    return true;
}

// Two buffers per thread: the update names two entries at most in one call.
static wchar_t* entry_path(const dos_dir* dir, const char* name, int which, dos_result* rc) {
    static thread_local wchar_t paths[2][DOS_WIDE_MAX];
    *rc = dos_wide_entry(dir, name, paths[which]);
    return *rc == DOS_OK ? paths[which] : nullptr;
}

// The status without the fault hook, which only dos_status_at asks.
static dos_result query_status(const dos_dir* dir, const char* name, dos_file_info* info) {
    std::memset(info, 0, sizeof *info);
    info->kind = DOS_KIND_NONE;
    dos_result rc;
    wchar_t* path = entry_path(dir, name, 0, &rc);
    if (!path)
        return rc;
    HANDLE h = CreateFileW(path, FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return dos_win32_error(GetLastError());
    bool ok = fill_info(h, info);  // which writes nothing when it fails
    CloseHandle(h);
    return ok ? DOS_OK : DOS_ERR_ACCESS;
}

dos_result dos_status_at(const dos_dir* dir, const char* name, dos_file_info* info) {
    if (dos_call_fails(DOS_CALL_STATUS, name)) {
        std::memset(info, 0, sizeof *info);
        info->kind = DOS_KIND_NONE;
        return dos_host_error(errno);
    }
    return query_status(dir, name, info);
}

dos_result dos_status_of(const dos_stream* s, dos_file_info* info) {
    std::memset(info, 0, sizeof *info);
    info->kind = DOS_KIND_NONE;
    if (s->handle < 0 || !fill_info(dos_to_handle(s->handle), info))
        return DOS_ERR_ACCESS;
    return DOS_OK;
}

bool dos_entry_is_at(const dos_dir* dir, const char* name, const dos_file_id* id) {
    dos_file_info info;
    return query_status(dir, name, &info) == DOS_OK && dos_same_file(*id, info.id);
}

bool dos_find_name_at(const dos_dir* dir, char* name) {
    dos_result rc;
    wchar_t* path = entry_path(dir, name, 0, &rc);
    if (!path)
        return false;
    return dos_spelling_at(path, name, std::strlen(name));
}

bool dos_find_listed_at(const dos_dir* dir, char* name) { return dos_find_name_at(dir, name); }

dos_result dos_open_read_at(const dos_dir* dir, const char* name, const dos_file_id* expect,
                            int mode, dos_stream* s, dos_file_info* info) {
    s->handle = DOS_HANDLE_NONE;
    s->buf = nullptr;
    dos_result rc;
    wchar_t* path = entry_path(dir, name, 0, &rc);
    if (!path)
        return rc;
    HANDLE h = CreateFileW(path, GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return dos_win32_error(GetLastError());
    if (GetFileType(h) != FILE_TYPE_DISK || !fill_info(h, info) || info->kind != DOS_KIND_FILE) {
        CloseHandle(h);
        return DOS_ERR_ACCESS;
    }
    if (expect && !dos_same_file(*expect, info->id)) {
        CloseHandle(h);
        return DOS_ERR_CHANGED;
    }
    return dos_stream_attach(dos_from_handle(h), mode, false, s);
}

// DOS_ERR_EXISTS when an entry of the name in any case exists, DOS_ERR_TOO_LONG
// when it cannot be a name, else 0.
static dos_result check_free(const dos_dir* dir, const char* name) {
    char taken[DOS_NAME_MAX + 1];
    if (std::strlen(name) > (size_t)DOS_NAME_MAX)
        return DOS_ERR_TOO_LONG;
    std::strcpy(taken, name);
    return dos_find_name_at(dir, taken) ? DOS_ERR_EXISTS : DOS_OK;
}

// One exclusive making of a new entry at path: make returns true or false with
// the host error in GetLastError.
struct new_entry {
    const wchar_t* path;  // the new entry
    const wchar_t* from;  // a link: the file that gets the second name
    HANDLE made;          // a file: its handle
};

static bool open_new(new_entry* e) {
    // CREATE_NEW fails on any entry of the name, a link included, which is not followed.
    e->made = CreateFileW(e->path, GENERIC_READ | GENERIC_WRITE, share_all, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    return e->made != INVALID_HANDLE_VALUE;
}

static bool link_new(new_entry* e) { return CreateHardLinkW(e->path, e->from, nullptr) != 0; }

// Makes the entry, registered in slot (slot < 0: not registered). Nothing but
// the making lies between the claim and the settlement: an early end on another
// thread waits for it. Returns false with the host error in *err.
static bool make_claimed(new_entry* e, int slot, bool (*make)(new_entry*), DWORD* err) {
    dos_hold_signals();
    bool made = false;
    *err = ERROR_OPERATION_ABORTED;
    if (slot < 0 || dos_claim_temp_path(slot, e->path)) {
        made = make(e);
        *err = GetLastError();
        if (slot >= 0)
            dos_settle_temp(slot, made);
    }
    dos_release_signals();
    return made;
}

static dos_result create_exclusive(const dos_dir* dir, const char* name, int slot, int mode,
                                   dos_stream* s) {
    s->handle = DOS_HANDLE_NONE;
    s->buf = nullptr;
    dos_result rc = check_free(dir, name);
    if (rc != DOS_OK)
        return rc;
    if (dos_call_fails(DOS_CALL_CREATE, name))
        return dos_host_error(errno);
    wchar_t* path = entry_path(dir, name, 0, &rc);
    if (!path)
        return rc;
    new_entry e = {path, nullptr, INVALID_HANDLE_VALUE};
    DWORD err = 0;
    if (!make_claimed(&e, slot, open_new, &err))
        return dos_win32_error(err);
    return dos_stream_attach(dos_from_handle(e.made), mode, true, s);
}

dos_result dos_create_new_at(const dos_dir* dir, const char* name, int mode, dos_stream* s) {
    return create_exclusive(dir, name, -1, mode, s);
}

dos_result dos_create_temp_at(const dos_dir* dir, const char* name, int slot, int mode,
                              dos_stream* s) {
    return create_exclusive(dir, name, slot, mode, s);
}

dos_result dos_take_attributes(dos_stream* s, const dos_file_info* like) {
    if (dos_flush(s) != DOS_OK)
        return DOS_ERR_WRITE;
    // The times stay (zero leaves each as it is); the attributes are the old file's.
    FILE_BASIC_INFO basic;
    std::memset(&basic, 0, sizeof basic);
    DWORD attr = (DWORD)(like->mode >> 16) & kept_attributes;
    basic.FileAttributes = attr ? attr : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(dos_to_handle(s->handle), FileBasicInfo, &basic, sizeof basic))
        return DOS_ERR_WRITE;
    return DOS_OK;
}

// The read-only rule is the update's own; the host's access rights decide at the
// replace itself, and a refusal there keeps the source.
bool dos_may_replace_at(const dos_dir*, const char*, const dos_file_info*) { return true; }

// Another handle on an entry (kolv's own search looking a name up, a virus
// scanner, an indexer) makes the host refuse a rename onto it or its deletion
// for as long as it is open: such a refusal is tried again a few times, for
// about a quarter of a second in all, before it counts.
enum { HELD_TRIES = 12 };

static bool held_by_another(DWORD err) {
    return err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION;
}

// Waits before try number i (from 1) of a call that another handle refused.
static void wait_for_holder(int i) { Sleep(i < 4 ? 1 : 1u << (i - 3 < 6 ? i - 3 : 6)); }

// Runs op on path; where the host refuses it for a read-only entry (a delete, or a
// rename onto it), the attribute is cleared for the one call and put back when the
// call fails, so that the rules are those of POSIX, where the entry's own bits do
// not guard its name.
// A refusal that another handle may cause gives held.
static bool past_read_only_once(const wchar_t* path,
                                bool (*op)(const wchar_t* a, const wchar_t* b), const wchar_t* a,
                                const wchar_t* b, bool* held) {
    *held = false;
    if (op(a, b))
        return true;
    DWORD err = GetLastError();
    DWORD attr = GetFileAttributesW(path);
    if (err != ERROR_ACCESS_DENIED || attr == INVALID_FILE_ATTRIBUTES ||
        (attr & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != FILE_ATTRIBUTE_READONLY ||
        !SetFileAttributesW(path, attr & ~FILE_ATTRIBUTE_READONLY)) {
        *held = held_by_another(err);
        SetLastError(err);
        return false;
    }
    if (op(a, b))
        return true;
    err = GetLastError();
    SetFileAttributesW(path, attr);
    *held = held_by_another(err);
    SetLastError(err);
    return false;
}

// As past_read_only_once, tried again while another handle may hold the entry.
static bool past_read_only(const wchar_t* path, bool (*op)(const wchar_t* a, const wchar_t* b),
                           const wchar_t* a, const wchar_t* b) {
    bool held;
    for (int i = 1;; i++) {
        if (past_read_only_once(path, op, a, b, &held))
            return true;
        if (!held || i == HELD_TRIES)
            return false;
        DWORD err = GetLastError();
        wait_for_holder(i);
        SetLastError(err);
    }
}

// Windows has no sticky directories: who may rename over or delete a file is the
// directory's and the file's access rights' affair, which the host applies at the
// rename itself (a refusal there keeps the source).
bool dos_sticky_keeps_at(const dos_dir*, const dos_file_info*) { return false; }

static bool delete_op(const wchar_t* a, const wchar_t*) { return DeleteFileW(a) != 0; }

static bool replace_op(const wchar_t* a, const wchar_t* b) {
    return MoveFileExW(a, b, MOVEFILE_REPLACE_EXISTING) != 0;
}

static bool rename_op(const wchar_t* a, const wchar_t* b) { return MoveFileExW(a, b, 0) != 0; }

dos_result dos_delete_at(const dos_dir* dir, const char* name) {
    if (dos_call_fails(DOS_CALL_DELETE, name))
        return dos_host_error(errno);
    dos_result rc;
    wchar_t* path = entry_path(dir, name, 0, &rc);
    if (!path)
        return rc;
    if (GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY)
        return DOS_ERR_ACCESS;
    return past_read_only(path, delete_op, path, nullptr) ? DOS_OK
                                                         : dos_win32_error(GetLastError());
}

static dos_result link_error(int err) {
    switch (err) {
    case EOPNOTSUPP:
        return DOS_ERR_NO_LINKS;
    case EPERM:
    case EMLINK:
    case EXDEV:
        return DOS_ERR_LINK_REFUSED;
    default:
        return dos_host_error(err);
    }
}

dos_result dos_link_temp_at(const dos_dir* dir, const char* from, const char* to, int slot) {
    dos_result rc = check_free(dir, to);
    if (rc != DOS_OK)
        return rc;
    if (dos_call_fails(DOS_CALL_LINK, to))
        return link_error(errno);
    wchar_t* from_path = entry_path(dir, from, 0, &rc);
    wchar_t* to_path = from_path ? entry_path(dir, to, 1, &rc) : nullptr;
    if (!to_path)
        return rc;
    new_entry e = {to_path, from_path, INVALID_HANDLE_VALUE};
    DWORD err = 0;
    if (make_claimed(&e, slot, link_new, &err))
        return DOS_OK;
    switch (err) {
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return DOS_ERR_NO_LINKS;
    case ERROR_TOO_MANY_LINKS:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_ACCESS_DENIED:
        return DOS_ERR_LINK_REFUSED;
    default:
        return dos_win32_error(err);
    }
}

dos_result dos_link_new_at(const dos_dir* dir, const char* from, const char* to) {
    return dos_link_temp_at(dir, from, to, -1);
}

dos_result dos_rename_at(const dos_dir* dir, const char* from, const char* to, bool replace) {
    if (dos_call_fails(DOS_CALL_RENAME, to))
        return dos_host_error(errno);
    dos_result rc;
    wchar_t* from_path = entry_path(dir, from, 0, &rc);
    wchar_t* to_path = from_path ? entry_path(dir, to, 1, &rc) : nullptr;
    if (!to_path)
        return rc;
    bool done = past_read_only(to_path, replace ? replace_op : rename_op, from_path, to_path);
    return done ? DOS_OK : dos_win32_error(GetLastError());
}

dos_result dos_replace_at(const dos_dir* dir, const char* from, const char* to,
                          const dos_file_info* expect, bool change_time) {
    if (dos_call_fails(DOS_CALL_RENAME, to))
        return dos_host_error(errno);
    // Each try checks the entry again first: the file it replaces is still the
    // one expected, however long another handle held it.
    for (int i = 1;; i++) {
        dos_file_info now;
        dos_result rc = query_status(dir, to, &now);
        if (rc != DOS_OK)
            return rc == DOS_ERR_NOT_FOUND ? DOS_ERR_CHANGED : rc;
        if (!dos_same_file(now.id, expect->id) || now.kind != expect->kind)
            return DOS_ERR_CHANGED;
        if (!dos_same_version(now, *expect, change_time))
            return DOS_ERR_MODIFIED;
        wchar_t* from_path = entry_path(dir, from, 0, &rc);
        wchar_t* to_path = from_path ? entry_path(dir, to, 1, &rc) : nullptr;
        if (!to_path)
            return rc;
        bool held;
        if (past_read_only_once(to_path, replace_op, from_path, to_path, &held))
            return DOS_OK;
        if (!held || i == HELD_TRIES)
            return dos_win32_error(GetLastError());
        wait_for_holder(i);
    }
}
