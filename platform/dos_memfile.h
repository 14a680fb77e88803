// platform/dos_memfile.h - streams over memory: the same buffered stream code
// as for files, with no host call at all. The engine's entry point, its tests
// and the fuzz target format text in memory through them.
#ifndef PLATFORM_DOS_MEMFILE_H
#define PLATFORM_DOS_MEMFILE_H

#include <cstddef>

#include "platform/dos_stream.h"

// Opens a reading stream over the size bytes at data, which are not copied and
// must stay in place until the stream is closed. Returns 0.
dos_result dos_memfile_open_read(const void* data, size_t size, int mode, dos_stream* s);
// Opens an empty writing stream; what is written goes to a heap block that the
// stream owns until it is closed. Returns 0.
dos_result dos_memfile_open_write(int mode, dos_stream* s);
// Flushes a writing stream and returns the bytes written so far, *size of
// them; valid until the next write or the close. Null with *size 0 when
// nothing was written. When error is set, memory ran out and bytes are missing.
const unsigned char* dos_memfile_text(dos_stream* s, size_t* size);

#endif
