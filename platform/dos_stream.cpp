// platform/dos_stream.cpp - buffered DOS streams on host descriptors.
// Buffers come from a fixed pool, so opening a stream makes no allocation that the
// test hook of dos_alloc could fail; only a fifth stream open at once takes the heap.
#include "platform/dos_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_listing.h"
#include "platform/dos_memory.h"
#include "platform/dos_handle.h"
#include "platform/dos_path.h"

enum { POOL_SLOTS = 4 };

struct stream_pool {
    int used[POOL_SLOTS];                               // slot holds an open stream's buffer
    unsigned char buf[POOL_SLOTS][DOS_BUF_SIZE + 1];    // the buffers themselves
};

static stream_pool pool;

static unsigned char* take_buffer() {
    for (int i = 0; i < POOL_SLOTS; i++) {
        if (!pool.used[i]) {
            pool.used[i] = 1;
            return pool.buf[i];
        }
    }
    return (unsigned char*)dos_alloc(DOS_BUF_SIZE + 1);
}

static void give_buffer(unsigned char* b) {
    for (int i = 0; i < POOL_SLOTS; i++) {
        if (b == pool.buf[i]) {
            pool.used[i] = 0;
            return;
        }
    }
    dos_free(b);
}

static int open_error(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return DOS_ERR_NOT_FOUND;
    case EEXIST:
        return DOS_ERR_EXISTS;
    case ENAMETOOLONG:
        return DOS_ERR_TOO_LONG;
    default:
        return DOS_ERR_ACCESS;
    }
}

// Sets up s on the open descriptor fd; refuses anything but a regular file.
static int attach(int fd, int mode, int writing, dos_stream* s) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return DOS_ERR_ACCESS;
    }
    // O_NONBLOCK, which kept a FIFO in the path's place from blocking the open,
    // changes nothing for a regular file and is left as it is.
    unsigned char* b = take_buffer();
    if (!b) {
        close(fd);
        return DOS_ERR_NO_MEMORY;
    }
    memset(s, 0, sizeof *s);
    s->handle = fd;
    s->mode = mode;
    s->writing = writing;
    s->buf = b;
    return DOS_OK;
}

static void mark_closed(dos_stream* s) {
    s->handle = -1;
    s->buf = nullptr;
    s->pos = 0;
    s->len = 0;
}

int dos_open_read(const char* path, int mode, dos_stream* s) {
    mark_closed(s);
    char host[DOS_PATH_MAX];
    dos_path_entry e;
    int rc = dos_host_path(path, host, &e);
    if (rc != DOS_OK)
        return rc;
    if (e.kind == DOS_KIND_NONE)
        return DOS_ERR_NOT_FOUND;
    if (e.kind != DOS_KIND_FILE)
        return DOS_ERR_ACCESS;
    // The entry may change after the lstat: the flags keep a link or FIFO that took
    // its place from being followed or blocking the open.
    int fd = open(host, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return open_error(errno);
    return attach(fd, mode, 0, s);
}

// The permission bits for a new file copied from like_path, or fallback.
static unsigned bits_like(const char* like_path, unsigned fallback) {
    if (!like_path)
        return fallback;
    char host[DOS_PATH_MAX];
    dos_path_entry e;
    if (dos_host_path(like_path, host, &e) != DOS_OK || e.kind != DOS_KIND_FILE)
        return fallback;
    return e.mode & 0777;
}

int dos_create_new(const char* path, const char* like_path, int mode, dos_stream* s) {
    mark_closed(s);
    char host[DOS_PATH_MAX];
    int rc = dos_host_path(path, host, nullptr);
    if (rc != DOS_OK)
        return rc;
    // Made private first and given its final bits only once it is ours. The owner
    // keeps the right to write, so that the file can be deleted again when the
    // update does not go through, as a DOS temporary file can.
    unsigned bits = bits_like(like_path, 0600) | 0200;
    int fd = open(host, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return open_error(errno);
    dos_listing_added(host);
    fchmod(fd, (mode_t)bits);
    return attach(fd, mode, 1, s);
}

int dos_create(const char* path, const char* perm_like, int mode, dos_stream* s) {
    mark_closed(s);
    char host[DOS_PATH_MAX];
    int rc = dos_host_path(path, host, nullptr);
    if (rc != DOS_OK)
        return rc;
    int fd = open(host, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        dos_listing_added(host);
        if (perm_like)
            fchmod(fd, (mode_t)bits_like(perm_like, 0644));
    } else if (errno == EEXIST) {
        fd = open(host, O_RDWR | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0)
        return open_error(errno);
    return attach(fd, mode, 1, s);
}

int dos_close(dos_stream* s) {
    if (s->handle < 0)
        return DOS_OK;
    if (s->writing)
        dos_flush(s);
    if (close(s->handle) != 0 && s->writing)
        s->error = 1;
    give_buffer(s->buf);
    int failed = s->writing && s->error;
    mark_closed(s);
    return failed ? DOS_ERR_WRITE : DOS_OK;
}

// Reads at most n bytes into dst; a read error sets error and ends the input.
static int host_read(dos_stream* s, unsigned char* dst, int n) {
    for (;;) {
        ssize_t got = read(s->handle, dst, (size_t)n);
        if (got > 0)
            return (int)got;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            s->error = 1;
        s->at_end = 1;
        return 0;
    }
}

// Keeps the unread byte (a CR whose partner may come next) at the front and reads
// behind it; the spare byte of the buffer makes room for it.
static void refill(dos_stream* s) {
    int keep = s->len - s->pos;
    if (keep > 0)
        s->buf[0] = s->buf[s->pos];
    s->pos = 0;
    s->len = keep;
    s->len += host_read(s, s->buf + keep, DOS_BUF_SIZE);
    if (s->error) {
        s->pos = 0;
        s->len = 0;
    }
}

int dos_fill(dos_stream* s) {
    if (s->ctrl_z || s->error || s->handle < 0)
        return DOS_EOF;
    if (s->pos + 1 >= s->len && !s->at_end)
        refill(s);
    if (s->pos >= s->len)
        return DOS_EOF;
    unsigned char c = s->buf[s->pos];
    if (s->mode == DOS_BINARY) {
        s->pos++;
        return c;
    }
    if (c == 0x1A) {
        s->ctrl_z = 1;
        return DOS_EOF;
    }
    s->pos++;
    if (c == '\r' && s->pos < s->len && s->buf[s->pos] == '\n') {
        s->pos++;
        s->eol = DOS_EOL_CRLF;
        return '\n';
    }
    if (c == '\n')
        s->eol = DOS_EOL_LF;
    return c;
}

// Writes n bytes straight to the host; a failure sets error and drops the bytes.
static void host_write(dos_stream* s, const unsigned char* src, int n) {
    while (n > 0 && !s->error) {
        ssize_t put = write(s->handle, src, (size_t)n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            s->error = 1;
            break;
        }
        src += put;
        n -= (int)put;
    }
}

int dos_flush(dos_stream* s) {
    if (s->handle >= 0 && s->len > 0 && !s->error)
        host_write(s, s->buf, s->len);
    s->len = 0;
    return s->error ? DOS_ERR_WRITE : DOS_OK;
}

void dos_put_newline(dos_stream* s) {
    if (s->len + 2 > DOS_BUF_SIZE)
        dos_flush(s);
    if (s->eol_model && s->eol_model->eol == DOS_EOL_CRLF)
        s->buf[s->len++] = '\r';
    s->buf[s->len++] = '\n';
}

int dos_read_block(dos_stream* s, void* dst, int n) {
    if (s->handle < 0 || s->error || n <= 0)
        return 0;
    int avail = s->len - s->pos;
    if (avail > 0) {
        int take = avail < n ? avail : n;
        memcpy(dst, s->buf + s->pos, (size_t)take);
        s->pos += take;
        return take;
    }
    if (s->at_end)
        return 0;
    return host_read(s, (unsigned char*)dst, n);
}

int dos_write_block(dos_stream* s, const void* src, int n) {
    if (s->handle < 0 || n <= 0)
        return 0;
    // Unbuffered, so that a short write shows in the result of the block that hit it.
    dos_flush(s);
    if (s->error)
        return 0;
    const unsigned char* p = (const unsigned char*)src;
    int done = 0;
    while (done < n) {
        ssize_t put = write(s->handle, p + done, (size_t)(n - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            s->error = 1;
            break;
        }
        done += (int)put;
    }
    return done;
}

int dos_rewind(dos_stream* s) {
    if (s->handle < 0)
        return DOS_ERR_ACCESS;
    if (s->writing && dos_flush(s) != DOS_OK)
        return DOS_ERR_WRITE;
    if (lseek(s->handle, 0, SEEK_SET) < 0)
        return DOS_ERR_ACCESS;
    s->pos = 0;
    s->len = 0;
    s->at_end = 0;
    s->ctrl_z = 0;
    s->eol = DOS_EOL_NONE;
    return DOS_OK;
}

// Appends raw bytes to an output stream, without newline conversion.
static void put_raw(dos_stream* out, const unsigned char* src, int n) {
    while (n > 0) {
        if (out->len >= DOS_BUF_SIZE)
            dos_flush(out);
        int room = DOS_BUF_SIZE - out->len;
        int take = n < room ? n : room;
        memcpy(out->buf + out->len, src, (size_t)take);
        out->len += take;
        src += take;
        n -= take;
    }
}

int dos_copy_rest(dos_stream* in, dos_stream* out) {
    if (!in->ctrl_z || in->handle < 0)
        return DOS_OK;
    put_raw(out, in->buf + in->pos, in->len - in->pos);
    in->pos = in->len;
    while (!in->at_end) {
        int got = host_read(in, in->buf, DOS_BUF_SIZE);
        put_raw(out, in->buf, got);
    }
    if (in->error)
        return DOS_ERR_READ;
    return out->error ? DOS_ERR_WRITE : DOS_OK;
}

int dos_stream_attach(int fd, int mode, int writing, dos_stream* s) {
    return attach(fd, mode, writing, s);
}
