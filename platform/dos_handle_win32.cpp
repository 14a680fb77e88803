// platform/dos_handle_win32.cpp - the host calls under a stream on Windows. The
// descriptor of a stream holds a file handle. A pipe that its writer closed ends
// the input as an end of file does.
#include "platform/dos_handle.h"

#include <windows.h>

// The stream keeps the handle as an int: handles fit 32 bits and widen back by sign.
static HANDLE dos_to_handle(int fd) { return (HANDLE)(INT_PTR)fd; }
static int dos_from_handle(HANDLE h) { return (int)(INT_PTR)h; }

int dos_handle_read(int fd, unsigned char* dst, int n) {
    DWORD got = 0;
    if (ReadFile(dos_to_handle(fd), dst, (DWORD)n, &got, nullptr))
        return (int)got;
    DWORD err = GetLastError();
    return err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF ? 0 : -1;
}

int dos_handle_write(int fd, const unsigned char* src, int n) {
    DWORD put = 0;
    if (!WriteFile(dos_to_handle(fd), src, (DWORD)n, &put, nullptr) || put == 0)
        return -1;
    return (int)put;
}

// A read at an offset moves the position of the file object, which the reading
// stream shares through its own handle: the position is put back after it.
int dos_handle_read_at(int fd, unsigned char* dst, int n, long long offset) {
    HANDLE h = dos_to_handle(fd);
    LARGE_INTEGER zero, here, at;
    zero.QuadPart = 0;
    at.QuadPart = offset;
    if (!SetFilePointerEx(h, zero, &here, FILE_CURRENT) ||
        !SetFilePointerEx(h, at, nullptr, FILE_BEGIN))
        return 0;
    int done = 0;
    while (done < n) {
        int got = dos_handle_read(fd, dst + done, n - done);
        if (got <= 0)
            break;
        done += got;
    }
    SetFilePointerEx(h, here, nullptr, FILE_BEGIN);
    return done;
}

int dos_handle_dup(int fd) {
    HANDLE own = INVALID_HANDLE_VALUE;
    HANDLE self = GetCurrentProcess();
    if (!DuplicateHandle(self, dos_to_handle(fd), self, &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return -1;
    return dos_from_handle(own);
}

int dos_handle_standard(int which) {
    HANDLE h = GetStdHandle(which == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
    if (h == INVALID_HANDLE_VALUE || h == nullptr)
        return -1;
    return dos_handle_dup(dos_from_handle(h));
}

bool dos_handle_close(int fd) { return CloseHandle(dos_to_handle(fd)) != 0; }

bool dos_handle_rewind(int fd) {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    return SetFilePointerEx(dos_to_handle(fd), zero, nullptr, FILE_BEGIN) != 0;
}

bool dos_handle_is_file(int fd) {
    HANDLE h = dos_to_handle(fd);
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
           !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                      FILE_ATTRIBUTE_DEVICE));
}

long long dos_handle_size(int fd) {
    LARGE_INTEGER size;
    return GetFileSizeEx(dos_to_handle(fd), &size) ? (long long)size.QuadPart : -1;
}
