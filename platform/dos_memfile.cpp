// platform/dos_memfile.cpp - memory streams on anonymous host files, so that
// they run through exactly the code of the file streams.
#include "platform/dos_memfile.h"

#include <sys/mman.h>
#include <unistd.h>

#include "platform/dos_handle.h"

static int anonymous_file() { return memfd_create("kolv-memfile", MFD_CLOEXEC); }

int dos_memfile_open_read(const void* data, size_t size, int mode, dos_stream* s) {
    int fd = anonymous_file();
    if (fd < 0)
        return DOS_ERR_ACCESS;
    const char* p = (const char*)data;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, p + done, size - done);
        if (n <= 0) {
            close(fd);
            return DOS_ERR_WRITE;
        }
        done += (size_t)n;
    }
    if (lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return DOS_ERR_ACCESS;
    }
    return dos_stream_attach(fd, mode, 0, s);
}

int dos_memfile_open_write(int mode, dos_stream* s) {
    int fd = anonymous_file();
    if (fd < 0)
        return DOS_ERR_ACCESS;
    return dos_stream_attach(fd, mode, 1, s);
}

size_t dos_memfile_contents(dos_stream* s, void* dst, size_t cap) {
    dos_flush(s);
    off_t size = lseek(s->handle, 0, SEEK_END);
    if (size < 0)
        return 0;
    size_t n = (size_t)size < cap ? (size_t)size : cap;
    size_t done = 0;
    while (done < n) {
        ssize_t r = pread(s->handle, (char*)dst + done, n - done, (off_t)done);
        if (r <= 0)
            break;
        done += (size_t)r;
    }
    return (size_t)size;
}
