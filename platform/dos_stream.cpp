// platform/dos_stream.cpp - buffered DOS streams on host descriptors and on
// memory. Each stream's buffer lies in its own record, so that opening one makes
// no allocation and two streams share nothing; only the host read and write
// differ between a descriptor and memory, and they are the slow path.
#include "platform/dos_stream.h"

#include <cstring>

#include "platform/dos_fault.h"
#include "platform/dos_handle.h"
#include "platform/dos_memory.h"

void dos_stream_init(int handle, int mode, bool writing, dos_stream* s) {
    // The buffer is not cleared: only bytes that were read or written are used.
    std::memset(s, 0, offsetof(dos_stream, store));
    s->handle = handle;
    s->mode = mode;
    s->writing = writing;
    s->buf = s->store;
}

// Sets up s on the open descriptor fd; refuses anything but a regular file.
static dos_result attach(int fd, int mode, bool writing, dos_stream* s) {
    if (!dos_handle_is_file(fd)) {
        dos_handle_close(fd);
        return DOS_ERR_ACCESS;
    }
    // O_NONBLOCK, which kept a FIFO in the path's place from blocking the open,
    // changes nothing for a regular file and is left as it is.
    dos_stream_init(fd, mode, writing, s);
    return DOS_OK;
}

static void mark_closed(dos_stream* s) {
    s->handle = DOS_HANDLE_NONE;
    s->buf = nullptr;
    s->pos = 0;
    s->len = 0;
}

static bool is_closed(const dos_stream* s) { return s->handle == DOS_HANDLE_NONE; }

static bool in_memory(const dos_stream* s) { return s->handle == DOS_HANDLE_MEMORY; }

static bool comparing(const dos_stream* s) { return s->handle == DOS_HANDLE_COMPARE; }

static int host_write(dos_stream* s, const unsigned char* src, int n);

dos_result dos_open_compare(const dos_stream* reader,
                            dos_result (*divert)(void* data, dos_stream** target),
                            void* data, int mode, dos_stream* s) {
    mark_closed(s);
    if (reader->handle < 0)
        return DOS_ERR_ACCESS;
    int fd = dos_handle_dup(reader->handle);
    if (fd < 0)
        return DOS_ERR_ACCESS;
    dos_stream_init(DOS_HANDLE_COMPARE, mode, true, s);
    s->compare_fd = fd;
    s->divert = divert;
    s->divert_data = data;
    return DOS_OK;
}

enum { COMPARE_CHUNK = 16384 };

// Reads at most n bytes of the compared file at offset; fewer only at its end.
static int compare_read(dos_stream* s, unsigned char* dst, int n, long long offset) {
    return dos_handle_read_at(s->compare_fd, dst, n, offset);
}

// How many of the n bytes at src equal the file from compare_pos on.
static int equal_part(dos_stream* s, const unsigned char* src, int n) {
    unsigned char chunk[COMPARE_CHUNK];
    int same = 0;
    while (same < n) {
        int want = n - same < COMPARE_CHUNK ? n - same : COMPARE_CHUNK;
        int got = compare_read(s, chunk, want, s->compare_pos + same);
        int k = 0;
        while (k < got && chunk[k] == src[same + k])
            k++;
        same += k;
        if (k < want)
            break;
    }
    return same;
}

// Opens the target and copies the equal part of the file into it.
static int divert_output(dos_stream* s) {
    if (s->divert(s->divert_data, &s->target) != 0 || !s->target) {
        s->target = nullptr;
        return -1;
    }
    unsigned char chunk[COMPARE_CHUNK];
    for (long long done = 0; done < s->compare_pos;) {
        long long left = s->compare_pos - done;
        int want = left < COMPARE_CHUNK ? (int)left : COMPARE_CHUNK;
        if (compare_read(s, chunk, want, done) != want ||
            dos_write_block(s->target, chunk, want) != want)
            return -1;
        done += want;
    }
    return 0;
}

static int compare_write(dos_stream* s, const unsigned char* src, int n) {
    int same = 0;
    if (!s->target) {
        same = equal_part(s, src, n);
        s->compare_pos += same;
        if (same == n)
            return n;
        if (divert_output(s) != 0) {
            s->error = true;
            return 0;
        }
    }
    int put = dos_write_block(s->target, src + same, n - same);
    if (put != n - same)
        s->error = true;
    return same + put;
}

// An output that ended before the file did differs from it too.
static void compare_end(dos_stream* s) {
    if (s->target || s->error)
        return;
    if (dos_handle_size(s->compare_fd) != s->compare_pos) {
        if (divert_output(s) != 0)
            s->error = true;
    }
}

// A copy of the process's descriptor fd, so that closing the stream leaves fd
// open; a pipe or terminal is taken as it is.
static dos_result attach_standard(int fd, int mode, bool writing, dos_stream* s) {
    mark_closed(s);
    int own = dos_handle_standard(fd);
    if (own < 0)
        return DOS_ERR_ACCESS;
    dos_stream_init(own, mode, writing, s);
    return DOS_OK;
}

dos_result dos_open_stdin(int mode, dos_stream* s) { return attach_standard(0, mode, false, s); }

dos_result dos_open_stdout(int mode, dos_stream* s) { return attach_standard(1, mode, true, s); }

dos_result dos_close(dos_stream* s) {
    if (is_closed(s))
        return DOS_OK;
    if (s->writing)
        (void)dos_flush(s);  // a failure stays in error, read below
    if (comparing(s)) {
        compare_end(s);
        dos_handle_close(s->compare_fd);
    } else if (in_memory(s)) {
        dos_free(s->mem_out);
        s->mem_out = nullptr;
        s->mem_out_len = 0;
        s->mem_out_cap = 0;
    } else {
        // The fault hook fails the close of a written file in place of the host,
        // which still releases the descriptor.
        bool fault = s->writing && dos_call_fails(DOS_CALL_CLOSE);
        bool closed = dos_handle_close(s->handle);
        if (s->writing && (fault || !closed))
            s->error = true;
    }
    bool failed = s->writing && s->error;
    mark_closed(s);
    return failed ? DOS_ERR_WRITE : DOS_OK;
}

static int memory_read(dos_stream* s, unsigned char* dst, int n) {
    size_t left = s->mem_in_size - s->mem_in_off;
    size_t k = left < (size_t)n ? left : (size_t)n;
    std::memcpy(dst, s->mem_in + s->mem_in_off, k);
    s->mem_in_off += k;
    if (k == 0)
        s->at_end = true;
    return (int)k;
}

// Reads at most n bytes into dst; a read error sets error and ends the input.
static int host_read(dos_stream* s, unsigned char* dst, int n) {
    if (in_memory(s))
        return memory_read(s, dst, n);
    int got = dos_handle_read(s->handle, dst, n);
    if (got > 0)
        return got;
    if (got < 0)
        s->error = true;
    s->at_end = true;
    return 0;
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

const unsigned char* dos_peek_bytes(dos_stream* s, int want, int* n) {
    if (s->len - s->pos < want && !s->at_end && !s->error && !s->ctrl_z && !is_closed(s)) {
        int keep = s->len - s->pos;
        std::memmove(s->buf, s->buf + s->pos, (size_t)keep);
        s->pos = 0;
        s->len = keep;
        // The spare byte of the buffer is room, as for refill.
        while (s->len < want && !s->at_end)
            s->len += host_read(s, s->buf + s->len, DOS_BUF_SIZE + 1 - s->len);
        if (s->error) {
            s->pos = 0;
            s->len = 0;
        }
    }
    *n = s->len - s->pos;
    return s->buf + s->pos;
}

int dos_fill(dos_stream* s) {
    if (s->ctrl_z || s->error || is_closed(s))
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
        s->ctrl_z = true;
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

// Appends n bytes to the heap block of a memory stream, which grows by half
// its size at least; no room sets error and drops the bytes.
static void memory_write(dos_stream* s, const unsigned char* src, size_t n) {
    if (s->mem_out_cap - s->mem_out_len < n) {
        size_t cap = s->mem_out_cap + s->mem_out_cap / 2;
        if (cap < s->mem_out_len + n)
            cap = s->mem_out_len + n;
        void* grown = cap > s->mem_out_cap ? dos_realloc(s->mem_out, cap) : nullptr;
        if (!grown) {
            s->error = true;
            return;
        }
        s->mem_out = (unsigned char*)grown;
        s->mem_out_cap = cap;
    }
    std::memcpy(s->mem_out + s->mem_out_len, src, n);
    s->mem_out_len += n;
}

// Writes n bytes straight to the host, and returns how many went; a failure
// sets error and drops the rest.
static int host_write(dos_stream* s, const unsigned char* src, int n) {
    if (s->error)
        return 0;
    if (comparing(s))
        return compare_write(s, src, n);
    if (in_memory(s)) {
        memory_write(s, src, (size_t)n);
        return s->error ? 0 : n;
    }
    int done = 0;
    while (done < n) {
        int put = dos_call_fails(DOS_CALL_WRITE) ? -1
                                                 : dos_handle_write(s->handle, src + done, n - done);
        if (put <= 0) {
            s->error = true;
            break;
        }
        done += (int)put;
    }
    return done;
}

dos_result dos_flush(dos_stream* s) {
    if (!is_closed(s) && s->len > 0)
        host_write(s, s->buf, s->len);
    s->len = 0;
    return s->error ? DOS_ERR_WRITE : DOS_OK;
}

void dos_put_newline(dos_stream* s) {
    if (s->len + 2 > DOS_BUF_SIZE)
        (void)dos_flush(s);  // a failure stays in error, which dos_close reports
    if (s->eol_model && s->eol_model->eol == DOS_EOL_CRLF)
        s->buf[s->len++] = '\r';
    s->buf[s->len++] = '\n';
}

int dos_read_block(dos_stream* s, void* dst, int n) {
    if (is_closed(s) || s->error || n <= 0)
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
    if (is_closed(s) || n <= 0)
        return 0;
    // Unbuffered, so that a short write shows in the result of the block that hit it.
    (void)dos_flush(s);  // a failure makes host_write write nothing
    return host_write(s, (const unsigned char*)src, n);
}

dos_result dos_rewind(dos_stream* s) {
    if (is_closed(s))
        return DOS_ERR_ACCESS;
    if (s->writing && dos_flush(s) != DOS_OK)
        return DOS_ERR_WRITE;
    if (in_memory(s))
        s->mem_in_off = 0;
    else if (!dos_handle_rewind(s->handle))
        return DOS_ERR_ACCESS;
    s->pos = 0;
    s->len = 0;
    s->at_end = false;
    s->ctrl_z = false;
    s->eol = DOS_EOL_NONE;
    return DOS_OK;
}

dos_result dos_copy_rest(dos_stream* in, dos_stream* out) {
    if (!in->ctrl_z || is_closed(in))
        return DOS_OK;
    dos_write_bytes(out, in->buf + in->pos, in->len - in->pos);
    in->pos = in->len;
    while (!in->at_end) {
        int got = host_read(in, in->buf, DOS_BUF_SIZE);
        dos_write_bytes(out, in->buf, got);
    }
    if (in->error)
        return DOS_ERR_READ;
    return out->error ? DOS_ERR_WRITE : DOS_OK;
}

dos_result dos_stream_attach(int fd, int mode, bool writing, dos_stream* s) {
    return attach(fd, mode, writing, s);
}
