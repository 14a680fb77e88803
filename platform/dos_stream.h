// platform/dos_stream.h - buffered DOS streams on host descriptors and on memory.
// Text streams read CR LF as one newline and end at a Ctrl-Z; the bytes from the
// Ctrl-Z on stay in the file and can be copied unchanged. The byte operations are
// inline so that the engine pays no call per byte.
#ifndef PLATFORM_DOS_STREAM_H
#define PLATFORM_DOS_STREAM_H

#include <cstring>

#include "platform/dos_status.h"

enum {
    DOS_EOF = -1,          // dos_getc: no further byte (end of data, Ctrl-Z or read error)
    DOS_BUF_SIZE = 65536,  // bytes buffered per stream
};

enum {
    DOS_TEXT = 0,          // CR LF reads as newline, Ctrl-Z ends the input
    DOS_BINARY = 1,        // bytes as they are
};

enum {
    DOS_EOL_NONE = 0,      // no line end read yet
    DOS_EOL_LF = 1,        // the last line end read was a lone LF
    DOS_EOL_CRLF = 2,      // the last line end read was CR LF
};

enum {
    DOS_HANDLE_NONE = -1,    // handle of a closed stream
    DOS_HANDLE_MEMORY = -2,  // handle of a stream over memory (dos_memfile)
    DOS_HANDLE_COMPARE = -3, // handle of a comparing stream (dos_open_compare)
};

// Each stream owns its buffer, so that streams in different threads share
// nothing. A memory stream reads from the caller's bytes or writes into a heap
// block of its own, through the same buffer and code as a file.
struct dos_stream {
    int handle;                   // host descriptor, or a DOS_HANDLE_ value
    int mode;                     // DOS_TEXT or DOS_BINARY
    bool writing;                 // an output stream
    unsigned char* buf;           // store while open; null when closed
    int pos;                      // next byte of buf to read
    int len;                      // bytes in buf (reading) or buffered (writing)
    bool at_end;                  // reading: no more data will come from the host
    bool ctrl_z;                  // reading: the text ended at a Ctrl-Z, which is at buf[pos]
    bool error;                   // a host read or write failed (memory: no room left)
    int eol;                      // reading: DOS_EOL_ of the last line end read
    const dos_stream* eol_model;  // writing, text: newlines follow this reader's last line end
    const unsigned char* mem_in;  // memory, reading: the caller's bytes
    size_t mem_in_size;           // their count
    size_t mem_in_off;            // the first of them not yet in buf
    unsigned char* mem_out;       // memory, writing: the bytes written out of buf (heap)
    size_t mem_out_len;           // their count
    size_t mem_out_cap;           // bytes allocated at mem_out
    int compare_fd;               // comparing: a descriptor of the file compared with
    long long compare_pos;        // comparing: bytes of output equal to that file so far
    dos_stream* target;           // comparing: where the output goes once it differed, or null
    dos_result (*divert)(void* data, dos_stream** target);  // comparing: opens target
    void* divert_data;            // comparing: handed to divert
    unsigned char store[DOS_BUF_SIZE + 1];  // the buffer (+1 spare for a CR LF look-ahead)
};

// Opens a stream on the process's standard input or output, which may be a
// file, a pipe or a terminal; closing the stream leaves the process's own
// descriptor open. Returns 0 or a DOS_ERR_ code.
[[nodiscard]] dos_result dos_open_stdin(int mode, dos_stream* s);
[[nodiscard]] dos_result dos_open_stdout(int mode, dos_stream* s);

// Opens a writing stream whose output is compared with the file that reader
// reads, byte for byte, and written nowhere while it is equal. At the first
// byte that differs (also at the end, when the output is shorter) it calls
// divert(data, &target), which opens the stream the output is to go to and
// returns 0; the equal part is copied into it from the file, and all further
// output goes there. When closed, target is null if the output equalled the
// file, and the caller closes target itself. A failing divert sets error.
// Returns 0 or a DOS_ERR_ code.
[[nodiscard]] dos_result dos_open_compare(const dos_stream* reader,
                                          dos_result (*divert)(void* data, dos_stream** target),
                                          void* data, int mode, dos_stream* s);

// Flushes and closes. Returns 0, or DOS_ERR_WRITE when a buffered write failed or
// had failed before. Safe on a closed stream.
[[nodiscard]] dos_result dos_close(dos_stream* s);

// Refills the buffer; the slow path of dos_getc. Returns a byte or DOS_EOF.
int dos_fill(dos_stream* s);
// Writes out the buffer; the slow path of dos_putc. Returns 0 or DOS_ERR_WRITE.
[[nodiscard]] dos_result dos_flush(dos_stream* s);
// Writes newline as CR LF or LF, as the stream's eol_model says.
void dos_put_newline(dos_stream* s);

// Reads one byte: in text mode CR LF gives '\n' and a Ctrl-Z gives DOS_EOF.
inline int dos_getc(dos_stream* s) {
    if (s->pos + 1 < s->len) {
        unsigned char c = s->buf[s->pos];
        if ((c != '\r' && c != 0x1A) || s->mode == DOS_BINARY) {
            if (c == '\n')
                s->eol = DOS_EOL_LF;
            s->pos++;
            return c;
        }
    }
    return dos_fill(s);
}

// Writes one byte; in text mode '\n' is written as the line end that eol_model read
// last. A reader that has just returned a newline thus has each line end kept.
inline void dos_putc(dos_stream* s, int c) {
    if (c == '\n' && s->mode == DOS_TEXT) {
        dos_put_newline(s);
        return;
    }
    if (s->len >= DOS_BUF_SIZE)
        (void)dos_flush(s);  // a failure stays in error, which dos_close reports
    s->buf[s->len++] = (unsigned char)c;
}

// The buffered bytes that the next dos_getc calls would return one by one, as
// long as the caller stops before every CR, LF and Ctrl-Z among them (those need
// the conversion of dos_getc). The last buffered byte is left out, since a CR
// there needs the byte after it. *n may be 0.
inline const unsigned char* dos_read_span(const dos_stream* s, int* n) {
    int k = s->len - 1 - s->pos;
    *n = k > 0 ? k : 0;
    return s->buf + s->pos;
}

// The unread bytes of a reading stream as they stand (CR, LF and Ctrl-Z
// included, none converted): at least want of them (want <= DOS_BUF_SIZE),
// fewer only where the data ends first or a read fails. Moves the unread bytes
// to the front of the buffer and reads behind them when fewer are buffered, so
// a pointer from dos_read_span is stale afterwards. *n may be 0.
const unsigned char* dos_peek_bytes(dos_stream* s, int want, int* n);

// Consumes n bytes of the span that dos_read_span gave.
inline void dos_skip(dos_stream* s, int n) { s->pos += n; }

// Consumes n bytes of the span that end in a line end of kind eol (DOS_EOL_LF,
// or DOS_EOL_CRLF for a CR LF pair of a text stream), as dos_getc would read it.
inline void dos_skip_line(dos_stream* s, int n, int eol) {
    s->pos += n;
    s->eol = eol;
}

// Whether every newline that dos_putc writes to s right after reader has read
// a line end of kind eol is that line end's bytes as they stand (LF, or CR LF);
// false where it follows another stream.
inline bool dos_newline_copies(const dos_stream* s, const dos_stream* reader, int eol) {
    if (s->mode == DOS_BINARY || !s->eol_model)
        return eol == DOS_EOL_LF;
    return s->eol_model == reader;
}

// Writes n bytes as they are: a newline among them is not converted.
inline void dos_write_bytes(dos_stream* s, const unsigned char* src, int n) {
    while (n > 0) {
        if (s->len >= DOS_BUF_SIZE)
            (void)dos_flush(s);  // as in dos_putc
        int room = DOS_BUF_SIZE - s->len;
        int k = n < room ? n : room;
        unsigned char* dst = s->buf + s->len;
        if (k <= 16) {
            for (int i = 0; i < k; i++)
                dst[i] = src[i];
        } else {
            std::memcpy(dst, src, (size_t)k);
        }
        s->len += k;
        src += k;
        n -= k;
    }
}

// Writes the first n of the max bytes at src (n <= max; all max bytes must be
// readable), none a newline. Where the buffer has room it copies max bytes in one
// fixed-size move and keeps n of them, which is much faster for short words.
inline void dos_write_short(dos_stream* s, const unsigned char* src, int n, int max) {
    if (s->len + max <= DOS_BUF_SIZE) {
        std::memcpy(s->buf + s->len, src, (size_t)max);
        s->len += n;
    } else {
        dos_write_bytes(s, src, n);
    }
}

// Binary block transfer for the setup copy: returns bytes read (0 at the end or on
// error, with error set) and bytes written (fewer than n when a write failed).
int dos_read_block(dos_stream* s, void* dst, int n);
int dos_write_block(dos_stream* s, const void* src, int n);
// Puts a reading stream back to its first byte. Returns 0 or a DOS_ERR_ code.
[[nodiscard]] dos_result dos_rewind(dos_stream* s);

// Copies every byte of in that follows the end of its text (the Ctrl-Z and all after
// it) to out, unchanged. Nothing when the text did not end at a Ctrl-Z.
// Returns 0, or a DOS_ERR_ code when reading or writing failed.
[[nodiscard]] dos_result dos_copy_rest(dos_stream* in, dos_stream* out);

#endif
