// platform/dos_install.cpp - the copy of a program file, put in place by one rename.
// Every step works relative to one open descriptor of the target's directory, so the
// temporary file, the checks of the target and the rename all meet the same directory.
#include "platform/dos_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos_handle.h"
#include "platform/dos_listing.h"
#include "platform/dos_path.h"

static void mark_closed(dos_install* inst) {
    inst->dir = -1;
    inst->name[0] = '\0';
    inst->temp[0] = '\0';
    inst->bits = 0;
}

static void close_install(dos_install* inst) {
    if (inst->temp[0] != '\0') {
        unlinkat(inst->dir, inst->temp, 0);
    }
    if (inst->dir >= 0) {
        close(inst->dir);
    }
    mark_closed(inst);
}

// Opens the directory part of host (up to its last '/', the current directory when
// there is none) and keeps the last component in inst->name; dir gets the directory
// text in the form the listing index takes ("" or ending in '/').
static dos_result open_dir(const char* host, dos_install* inst, char* dir) {
    const char* slash = std::strrchr(host, '/');
    size_t dir_len = slash ? static_cast<size_t>(slash - host) + 1 : 0;
    const char* name = host + dir_len;
    if (name[0] == '\0') {
        return DOS_ERR_ACCESS;
    }
    if (std::strlen(name) > DOS_NAME_MAX) {
        return DOS_ERR_TOO_LONG;
    }
    std::memcpy(dir, host, dir_len);
    dir[dir_len] = '\0';
    // A link to a directory is taken as that directory, as the dialogue does.
    inst->dir = open(dir[0] != '\0' ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (inst->dir < 0) {
        return DOS_ERR_ACCESS;
    }
    std::strcpy(inst->name, name);
    return DOS_OK;
}

// A target that is there must be a plain file that the process could write, and
// not the image under another name: writing it would empty the image itself.
static dos_result check_target(const dos_install* inst, const struct stat* image) {
    struct stat st;
    if (fstatat(inst->dir, inst->name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return DOS_OK;
    }
    if (!S_ISREG(st.st_mode) || (st.st_dev == image->st_dev && st.st_ino == image->st_ino) ||
        faccessat(inst->dir, inst->name, W_OK, AT_EACCESS) != 0) {
        return DOS_ERR_ACCESS;
    }
    return DOS_OK;
}

// Creates the first free name of the target's with the extension .$00 to .$99. An
// entry that holds the name in another case takes it too, as under DOS.
static dos_result create_temp(dos_install* inst, int* fd) {
    const char* dot = std::strrchr(inst->name, '.');
    int base = dot ? static_cast<int>(dot - inst->name) : static_cast<int>(std::strlen(inst->name));
    for (int n = 0; n < 100; n++) {
        char temp[DOS_NAME_MAX + 1];
        int len = std::snprintf(temp, sizeof temp, "%.*s.$%02d", base, inst->name, n);
        if (len < 0 || len > DOS_NAME_MAX) {
            return DOS_ERR_TOO_LONG;
        }
        char probe[DOS_NAME_MAX + 1];
        std::memcpy(probe, temp, static_cast<size_t>(len) + 1);
        if (dos_listing_find(inst->dir, probe, len)) {
            continue;
        }
        *fd = openat(inst->dir, temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (*fd >= 0) {
            std::strcpy(inst->temp, temp);
            return DOS_OK;
        }
        if (errno != EEXIST) {
            return DOS_ERR_ACCESS;
        }
    }
    return DOS_ERR_EXISTS;
}

dos_result dos_install_begin(const char* target_path, const dos_stream* image, dos_install* inst,
                             dos_stream* out) {
    mark_closed(inst);
    out->handle = -1;
    out->buf = nullptr;
    struct stat img;
    if (image->handle < 0 || fstat(image->handle, &img) != 0) {
        return DOS_ERR_ACCESS;
    }
    char host[DOS_PATH_MAX];
    char dir[DOS_PATH_MAX];
    int fd = -1;
    dos_result rc = dos_host_path(target_path, host, nullptr);
    if (rc == DOS_OK) {
        rc = open_dir(host, inst, dir);
    }
    if (rc == DOS_OK) {
        rc = check_target(inst, &img);
    }
    if (rc == DOS_OK) {
        rc = create_temp(inst, &fd);
    }
    if (rc == DOS_OK) {
        inst->bits = static_cast<unsigned>(img.st_mode & 0777);
        rc = dos_stream_attach(fd, DOS_BINARY, true, out);
    }
    if (rc != DOS_OK) {
        close_install(inst);
    }
    return rc;
}

// The copy is on disk with its final bits before its name changes, so that the
// target never names a copy that a crash could leave empty or unrunnable.
static dos_result complete_copy(dos_install* inst, dos_stream* out) {
    if (dos_flush(out) != DOS_OK || fchmod(out->handle, static_cast<mode_t>(inst->bits)) != 0 ||
        fsync(out->handle) != 0) {
        (void)dos_close(out);  // the copy has failed already; its close adds nothing
        return DOS_ERR_WRITE;
    }
    return dos_close(out);
}

dos_result dos_install_finish(dos_install* inst, dos_stream* out, bool complete) {
    dos_result rc = DOS_OK;
    if (complete) {
        rc = complete_copy(inst, out);
        if (rc == DOS_OK) {
            if (renameat(inst->dir, inst->temp, inst->dir, inst->name) == 0) {
                inst->temp[0] = '\0';
            } else {
                rc = DOS_ERR_ACCESS;
            }
        }
    } else {
        (void)dos_close(out);  // an abandoned copy: close_install removes it
    }
    close_install(inst);
    return rc;
}
