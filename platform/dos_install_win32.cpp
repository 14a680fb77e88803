// platform/dos_install_win32.cpp - the copy of a program file on Windows, put in
// place by one replacing move. The target's directory is held open, without
// sharing its deletion, from the checks to the move, so that the temporary file,
// the checks and the move all meet the same directory.
#include "platform/dos_install.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/dos_handle.h"
#include "platform/dos_name.h"
#include "platform/dos_path.h"
#include "platform/dos_wide.h"

static void mark_closed(dos_install* inst) {
    inst->dir = -1;
    inst->name[0] = '\0';
    inst->temp[0] = '\0';
    inst->bits = 0;
}

// The full path of name in the held directory, into out.
static bool path_of(const dos_install* inst, const char* name, wchar_t* out) {
    if (!dos_handle_path(dos_to_handle(inst->dir), out))
        return false;
    size_t n = wcslen(out);
    if (n == 0 || out[n - 1] != L'\\')
        out[n++] = L'\\';
    return dos_to_wide(name, out + n, DOS_WIDE_MAX - (int)n);
}

static wchar_t* install_path(int which) {
    static thread_local wchar_t paths[2][DOS_WIDE_MAX];
    return paths[which];
}

static void close_install(dos_install* inst) {
    if (inst->temp[0] != '\0' && path_of(inst, inst->temp, install_path(0)))
        DeleteFileW(install_path(0));
    if (inst->dir != -1)
        CloseHandle(dos_to_handle(inst->dir));
    mark_closed(inst);
}

// Opens the directory part of host (up to its last separator, the current
// directory when there is none) and keeps the last component in inst->name.
static dos_result open_dir(const char* host, dos_install* inst) {
    const char* slash = std::strrchr(host, '/');
    const char* back = std::strrchr(host, '\\');
    if (back && (!slash || back > slash))
        slash = back;
    dos_path_parts parts;
    dos_split_path(host, &parts);
    size_t dir_len = slash ? (size_t)(slash - host) + 1 : parts.drive_end;
    const char* name = host + dir_len;
    if (name[0] == '\0')
        return DOS_ERR_ACCESS;
    if (std::strlen(name) > DOS_NAME_MAX)
        return DOS_ERR_TOO_LONG;
    char dir[DOS_PATH_MAX];
    std::memcpy(dir, host, dir_len);
    dir[dir_len] = '\0';
    wchar_t* wide = install_path(0);
    if (dos_wide_path(dir, wide) != DOS_OK)
        return DOS_ERR_ACCESS;
    HANDLE h = CreateFileW(wide, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return DOS_ERR_ACCESS;
    inst->dir = dos_from_handle(h);
    std::strcpy(inst->name, name);
    return DOS_OK;
}

// A target that is there must be a plain file that is not read-only, and not the
// image under another name: writing it would empty the image itself.
static dos_result check_target(const dos_install* inst, const BY_HANDLE_FILE_INFORMATION* image) {
    wchar_t* path = install_path(0);
    if (!path_of(inst, inst->name, path))
        return DOS_ERR_ACCESS;
    HANDLE h = CreateFileW(path, FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? DOS_OK : DOS_ERR_ACCESS;
    BY_HANDLE_FILE_INFORMATION st;
    bool ok = GetFileInformationByHandle(h, &st) != 0;
    CloseHandle(h);
    if (!ok || dos_kind_of(st.dwFileAttributes) != DOS_KIND_FILE ||
        (st.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ||
        (st.dwVolumeSerialNumber == image->dwVolumeSerialNumber &&
         st.nFileIndexHigh == image->nFileIndexHigh && st.nFileIndexLow == image->nFileIndexLow))
        return DOS_ERR_ACCESS;
    return DOS_OK;
}

// Creates the first free name of the target's with the extension .$00 to .$99;
// the file system takes a name in another case for the same.
static dos_result create_temp(dos_install* inst, HANDLE* out) {
    const char* dot = std::strrchr(inst->name, '.');
    int base = dot ? (int)(dot - inst->name) : (int)std::strlen(inst->name);
    for (int n = 0; n < 100; n++) {
        char temp[DOS_NAME_MAX + 1];
        int len = std::snprintf(temp, sizeof temp, "%.*s.$%02d", base, inst->name, n);
        if (len < 0 || len > DOS_NAME_MAX)
            return DOS_ERR_TOO_LONG;
        wchar_t* path = install_path(1);
        if (!path_of(inst, temp, path))
            return DOS_ERR_ACCESS;
        *out = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (*out != INVALID_HANDLE_VALUE) {
            std::strcpy(inst->temp, temp);
            return DOS_OK;
        }
        DWORD err = GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS && err != ERROR_ACCESS_DENIED)
            return DOS_ERR_ACCESS;
    }
    return DOS_ERR_EXISTS;
}

dos_result dos_install_begin(const char* target_path, const dos_stream* image, dos_install* inst,
                             dos_stream* out) {
    mark_closed(inst);
    out->handle = -1;
    out->buf = nullptr;
    BY_HANDLE_FILE_INFORMATION img;
    if (image->handle < 0 || !GetFileInformationByHandle(dos_to_handle(image->handle), &img))
        return DOS_ERR_ACCESS;
    char host[DOS_PATH_MAX];
    HANDLE fd = INVALID_HANDLE_VALUE;
    dos_result rc = dos_host_path(target_path, host, nullptr);
    if (rc == DOS_OK)
        rc = open_dir(host, inst);
    if (rc == DOS_OK)
        rc = check_target(inst, &img);
    if (rc == DOS_OK)
        rc = create_temp(inst, &fd);
    if (rc == DOS_OK)
        rc = dos_stream_attach(dos_from_handle(fd), DOS_BINARY, true, out);
    if (rc != DOS_OK)
        close_install(inst);
    return rc;
}

// The copy is on disk before its name changes, so that the target never names a
// copy that a crash could leave empty.
static dos_result complete_copy(dos_stream* out) {
    if (dos_flush(out) != DOS_OK || !FlushFileBuffers(dos_to_handle(out->handle))) {
        (void)dos_close(out);  // the copy has failed already; its close adds nothing
        return DOS_ERR_WRITE;
    }
    return dos_close(out);
}

dos_result dos_install_finish(dos_install* inst, dos_stream* out, bool complete) {
    dos_result rc = DOS_OK;
    if (complete) {
        rc = complete_copy(out);
        wchar_t* from = install_path(0);
        wchar_t* to = install_path(1);
        if (rc == DOS_OK) {
            if (path_of(inst, inst->temp, from) && path_of(inst, inst->name, to) &&
                MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                inst->temp[0] = '\0';
            else
                rc = DOS_ERR_ACCESS;
        }
    } else {
        (void)dos_close(out);  // an abandoned copy: close_install removes it
    }
    close_install(inst);
    return rc;
}
