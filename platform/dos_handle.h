// platform/dos_handle.h - for the platform layer only: a stream on a host
// descriptor that another platform module opened, or on memory.
#ifndef PLATFORM_DOS_HANDLE_H
#define PLATFORM_DOS_HANDLE_H

#include "platform/dos_stream.h"

// Sets up s on the open regular file fd (closed on failure). Returns 0 or a
// DOS_ERR_ code.
[[nodiscard]] dos_result dos_stream_attach(int fd, int mode, bool writing, dos_stream* s);

// Sets up s as an open, empty stream on handle (a descriptor or
// DOS_HANDLE_MEMORY) with its own buffer; the memory fields are cleared.
void dos_stream_init(int handle, int mode, bool writing, dos_stream* s);

#endif
