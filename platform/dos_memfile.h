// platform/dos_memfile.h - streams over memory, for the engine's tests and its
// fuzz target: the same buffered stream code, backed by an anonymous file.
#ifndef PLATFORM_DOS_MEMFILE_H
#define PLATFORM_DOS_MEMFILE_H

#include <cstddef>

#include "platform/dos_stream.h"

// Opens a reading stream over a copy of data. Returns 0 or a DOS_ERR_ code.
int dos_memfile_open_read(const void* data, size_t size, int mode, dos_stream* s);
// Opens an empty writing stream. Returns 0 or a DOS_ERR_ code.
int dos_memfile_open_write(int mode, dos_stream* s);
// Flushes a writing stream and copies at most cap bytes of what it holds into
// dst; returns the whole size written so far (which may exceed cap).
size_t dos_memfile_contents(dos_stream* s, void* dst, size_t cap);

#endif
