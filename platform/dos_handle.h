// platform/dos_handle.h - for the platform layer only: a stream on a host
// descriptor that another platform module opened.
#ifndef PLATFORM_DOS_HANDLE_H
#define PLATFORM_DOS_HANDLE_H

#include "platform/dos_stream.h"

// Sets up s on the open regular file fd (closed on failure). Returns 0 or a
// DOS_ERR_ code.
int dos_stream_attach(int fd, int mode, int writing, dos_stream* s);

#endif
