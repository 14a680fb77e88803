// platform/dos_whole.cpp - small files read whole, and host paths made absolute.
#include "platform/dos_whole.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_name.h"
#include "platform/dos_path.h"

// Reads the open descriptor fd whole and closes it. One byte more than cap is
// asked for, so that a file that grew past its size is still told apart.
static dos_result read_fd(int fd, char* buf, size_t cap, size_t* len) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return DOS_ERR_ACCESS;
    }
    if ((unsigned long long)st.st_size > cap) {
        close(fd);
        return DOS_ERR_TOO_LONG;
    }
    size_t have = 0;
    for (;;) {
        ssize_t n = read(fd, buf + have, cap + 1 - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return DOS_ERR_READ;
        }
        if (n == 0)
            break;
        have += (size_t)n;
        if (have > cap) {
            close(fd);
            return DOS_ERR_TOO_LONG;
        }
    }
    close(fd);
    *len = have;
    return DOS_OK;
}

// What a failed open of name in dirfd gave. An open refused for want of a
// descriptor or of memory says nothing of the entry: it is looked at without
// one, so that a file that is not there is never taken for one that could not
// be read.
static dos_result open_error(int dirfd, const char* name) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR)
        return DOS_ERR_NOT_FOUND;
    struct stat st;
    if ((err == EMFILE || err == ENFILE || err == ENOMEM) &&
        fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 &&
        (errno == ENOENT || errno == ENOTDIR))
        return DOS_ERR_NOT_FOUND;
    return DOS_ERR_ACCESS;
}

dos_result dos_read_whole_at(const dos_dir* dir, const char* name, char* buf, size_t cap,
                             size_t* len) {
    *len = 0;
    int fd = openat(dir->handle, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return open_error(dir->handle, name);
    return read_fd(fd, buf, cap, len);
}

dos_result dos_read_whole_host(const char* host_path, char* buf, size_t cap, size_t* len) {
    *len = 0;
    int fd = open(host_path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return open_error(AT_FDCWD, host_path);
    return read_fd(fd, buf, cap, len);
}

bool dos_host_names_entry(const char* name) {
    struct stat st;
    return fstatat(AT_FDCWD, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

dos_result dos_host_current_dir(char* buf, int cap) {
    if (cap <= 0 || !getcwd(buf, (size_t)cap))
        return DOS_ERR_TOO_LONG;
    return DOS_OK;
}

dos_result dos_host_path_absolute(const char* host_path, char* buf, int cap) {
    size_t n = 0;
    if (host_path[0] != '/') {
        if (dos_host_current_dir(buf, cap) != DOS_OK)
            return DOS_ERR_TOO_LONG;
        n = std::strlen(buf);
        buf[n++] = '/';
    }
    if (n + std::strlen(host_path) >= (size_t)cap)
        return DOS_ERR_TOO_LONG;
    std::strcpy(buf + n, host_path);
    return DOS_OK;
}

size_t dos_host_root(const char*) { return 0; }

dos_result dos_host_absolute(const char* dos_path, char* buf, int cap) {
    char host[DOS_PATH_MAX];
    if (dos_host_name(dos_path, host, sizeof host) != DOS_OK)
        return DOS_ERR_TOO_LONG;
    if (host[0] == '/') {
        if (std::strlen(host) >= (size_t)cap)
            return DOS_ERR_TOO_LONG;
        std::strcpy(buf, host);
        return DOS_OK;
    }
    if (dos_host_current_dir(buf, cap) != DOS_OK)
        return DOS_ERR_TOO_LONG;
    size_t n = std::strlen(buf);
    if (n + 1 + std::strlen(host) >= (size_t)cap)
        return DOS_ERR_TOO_LONG;
    buf[n] = '/';
    std::strcpy(buf + n + 1, host);
    return DOS_OK;
}
