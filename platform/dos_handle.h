// platform/dos_handle.h - for the platform layer only: a stream on a host
// descriptor that another platform module opened, or on memory, and the few host
// calls on a descriptor that a stream makes (dos_handle.cpp on POSIX,
// dos_handle_win32.cpp on Windows, where the descriptor holds a file handle).
#ifndef PLATFORM_DOS_HANDLE_H
#define PLATFORM_DOS_HANDLE_H

#include "platform/dos_stream.h"

// Sets up s on the open regular file fd (closed on failure). Returns 0 or a
// DOS_ERR_ code.
[[nodiscard]] dos_result dos_stream_attach(int fd, int mode, bool writing, dos_stream* s);

// Sets up s as an open, empty stream on handle (a descriptor or
// DOS_HANDLE_MEMORY) with its own buffer; the memory fields are cleared.
void dos_stream_init(int handle, int mode, bool writing, dos_stream* s);

// Reads at most n bytes: the count read, 0 at the end, -1 on a read error. An
// interrupted call is made again, and a descriptor left non-blocking is waited for.
int dos_handle_read(int fd, unsigned char* dst, int n);
// Writes at most n bytes: the count written (> 0), or -1 on a write error.
int dos_handle_write(int fd, const unsigned char* src, int n);
// Reads at most n bytes from offset on, without moving the descriptor's position;
// fewer only at the end of the file or on a read error.
int dos_handle_read_at(int fd, unsigned char* dst, int n, long long offset);
// A second descriptor of the same open file, not inherited by programs; -1 on failure.
int dos_handle_dup(int fd);
// A descriptor of its own for the process's standard input (0) or output (1),
// which may be a file, a pipe or a terminal; -1 on failure.
int dos_handle_standard(int which);
// Closes; false when the close reported an error.
bool dos_handle_close(int fd);
// Puts the position back to the first byte; false on failure.
bool dos_handle_rewind(int fd);
// true when fd is a regular file.
[[nodiscard]] bool dos_handle_is_file(int fd);
// The size of the file in bytes, -1 on failure.
long long dos_handle_size(int fd);

#endif
