// platform/dos_memfile.cpp - memory streams. The stream layer reads and writes
// them through its buffer; only its slow path tells them from descriptors.
#include "platform/dos_memfile.h"

#include <cstring>

#include "platform/dos_handle.h"

int dos_memfile_open_read(const void* data, size_t size, int mode, dos_stream* s) {
    dos_stream_init(DOS_HANDLE_MEMORY, mode, 0, s);
    s->mem_in = (const unsigned char*)data;
    s->mem_in_size = data ? size : 0;
    return DOS_OK;
}

int dos_memfile_open_write(int mode, dos_stream* s) {
    dos_stream_init(DOS_HANDLE_MEMORY, mode, 1, s);
    return DOS_OK;
}

const unsigned char* dos_memfile_text(dos_stream* s, size_t* size) {
    dos_flush(s);
    *size = s->mem_out_len;
    return s->mem_out;
}

size_t dos_memfile_contents(dos_stream* s, void* dst, size_t cap) {
    size_t size;
    const unsigned char* text = dos_memfile_text(s, &size);
    size_t n = size < cap ? size : cap;
    if (n > 0)
        std::memcpy(dst, text, n);
    return size;
}
