// platform/dos_handle.cpp - the host calls under a stream on POSIX: read, write,
// pread, dup and close of a descriptor. A pipe or terminal that another process
// left non-blocking is waited for with poll rather than taken for its end.
#include "platform/dos_handle.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// Waits until a descriptor that was left non-blocking (a pipe or terminal
// shared with another process) is ready; false when waiting fails.
static bool wait_ready(int fd, short events) {
    struct pollfd p = {fd, events, 0};
    for (;;) {
        int n = poll(&p, 1, -1);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

int dos_handle_read(int fd, unsigned char* dst, int n) {
    for (;;) {
        ssize_t got = read(fd, dst, (size_t)n);
        if (got >= 0)
            return (int)got;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN && wait_ready(fd, POLLIN))
            continue;
        return -1;
    }
}

int dos_handle_write(int fd, const unsigned char* src, int n) {
    for (;;) {
        ssize_t put = write(fd, src, (size_t)n);
        if (put > 0)
            return (int)put;
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno == EAGAIN && wait_ready(fd, POLLOUT))
            continue;
        return -1;
    }
}

int dos_handle_read_at(int fd, unsigned char* dst, int n, long long offset) {
    int done = 0;
    while (done < n) {
        ssize_t got = pread(fd, dst + done, (size_t)(n - done), (off_t)(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += (int)got;
    }
    return done;
}

int dos_handle_dup(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 3); }

int dos_handle_standard(int which) { return dos_handle_dup(which); }

bool dos_handle_close(int fd) { return close(fd) == 0; }

bool dos_handle_rewind(int fd) { return lseek(fd, 0, SEEK_SET) >= 0; }

bool dos_handle_is_file(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

long long dos_handle_size(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? (long long)st.st_size : -1;
}
