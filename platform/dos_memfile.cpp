// platform/dos_memfile.cpp - memory streams. The stream layer reads and writes
// them through its buffer; only its slow path tells them from descriptors.
#include "platform/dos_memfile.h"

#include "platform/dos_handle.h"

dos_result dos_memfile_open_read(const void* data, size_t size, int mode, dos_stream* s) {
    dos_stream_init(DOS_HANDLE_MEMORY, mode, false, s);
    s->mem_in = (const unsigned char*)data;
    s->mem_in_size = data ? size : 0;
    return DOS_OK;
}

dos_result dos_memfile_open_write(int mode, dos_stream* s) {
    dos_stream_init(DOS_HANDLE_MEMORY, mode, true, s);
    return DOS_OK;
}

const unsigned char* dos_memfile_text(dos_stream* s, size_t* size) {
    (void)dos_flush(s);  // a failure shows in error, which the caller reads
    *size = s->mem_out_len;
    return s->mem_out;
}
