// platform/dos_dir.cpp - the DOS directory search and file services on the host.
// Names match by DOS fields, split at the last dot, without cutting long names;
// links and other system entries are never returned, so nothing follows them.
#include "platform/dos_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos_fault.h"
#include "platform/dos_handle.h"
#include "platform/dos_listing.h"
#include "platform/dos_memory.h"
#include "platform/dos_name.h"
#include "platform/dos_path.h"

struct find_state {
    DIR* dir;                          // the directory's stream
    int dirfd;                         // the directory searched
    dos_file_id dir_id;                // its identity
    int attr_mask;                     // DOS_ATTR_ mask of the search
    char pattern[DOS_NAME_MAX + 1];    // last component of the pattern
    bool looked_up;                    // a pattern without wildcards: its one entry is done
};

// The kind of the entry as the search sees it; lstat only where d_type says nothing.
static int entry_kind(int dirfd, const char* name, unsigned char d_type, struct stat* st,
                      int* have_stat) {
    *have_stat = 0;
    switch (d_type) {
    case DT_REG:
        return DOS_KIND_FILE;
    case DT_DIR:
        return DOS_KIND_DIR;
    case DT_UNKNOWN:
        break;
    default:
        return DOS_KIND_OTHER;
    }
    if (fstatat(dirfd, name, st, AT_SYMLINK_NOFOLLOW) != 0)
        return DOS_KIND_NONE;
    *have_stat = 1;
    if (S_ISREG(st->st_mode))
        return DOS_KIND_FILE;
    return S_ISDIR(st->st_mode) ? DOS_KIND_DIR : DOS_KIND_OTHER;
}

// On this host two entries may differ in case only, where DOS has one name. The
// search shows the one that the name's lower-cased path resolves to (the entry
// spelt in lower case if there is one, else the first in byte order), so that a
// name is never found, and its file updated, twice.
static int is_shadowed(find_state* fs, const char* name) {
    char lower[DOS_NAME_MAX + 1];
    int n = 0;
    int has_upper = 0;
    for (; n < DOS_NAME_MAX && name[n]; n++) {
        lower[n] = dos_lower(name[n]);
        has_upper |= lower[n] != name[n];
    }
    lower[n] = '\0';
    if (!has_upper)
        return 0;
    struct stat st;
    if (fstatat(fs->dirfd, lower, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return 1;
    return dos_listing_find_in(fs->dirfd, &fs->dir_id, lower, n) && strcmp(lower, name) != 0;
}

// The next entry of the directory stream, or null at its end (*failed false)
// or after a failed read (*failed true).
static dirent* read_entry(DIR* dir, bool* failed) {
    *failed = false;
    if (dos_call_fails(DOS_CALL_READ_DIR)) {
        *failed = true;
        return nullptr;
    }
    errno = 0;  // readdir tells its end from a failure only by errno
    dirent* e = readdir(dir);
    *failed = e == nullptr && errno != 0;
    return e;
}

// Places the entry name (of the kind d_type, DT_UNKNOWN when not known) into
// rec when the search admits it. Returns 1 when it did.
static int admit_entry(find_state* fs, const char* name, unsigned char d_type,
                       dos_find_record* rec) {
    if (is_shadowed(fs, name))
        return 0;
    struct stat st;
    int have_stat;
    int kind = entry_kind(fs->dirfd, name, d_type, &st, &have_stat);
    if (kind != DOS_KIND_FILE && !(kind == DOS_KIND_DIR && (fs->attr_mask & DOS_ATTR_DIRECTORY)))
        return 0;
    if (kind == DOS_KIND_FILE && dos_is_temp_name(name))
        return 0;
    if (!have_stat && fstatat(fs->dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return 0;  // changed under the search
    rec->attrib = S_ISDIR(st.st_mode) ? DOS_ATTR_DIRECTORY : 0;
    if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
        rec->attrib |= DOS_ATTR_READONLY;
    rec->size = (long long)st.st_size;
    rec->id.dev = (unsigned long long)st.st_dev;
    rec->id.ino = (unsigned long long)st.st_ino;
    int i = 0;
    for (; i < DOS_NAME_MAX && name[i]; i++) {
        rec->name[i] = dos_upper(name[i]);
        rec->real_name[i] = name[i];
    }
    rec->name[i] = '\0';
    rec->real_name[i] = '\0';
    return 1;
}

// Of the names that a pattern of dos_names_one_entry matches, the search shows
// one: the name spelt in lower case, else the first in byte order. That entry is
// looked up rather than searched for, so that a run given thousands of names of
// one directory does not read it whole for each.
static int look_up_entry(find_state* fs, dos_find_record* rec) {
    char name[DOS_NAME_MAX + 1];
    int len = 0;
    for (; fs->pattern[len]; len++)
        name[len] = dos_lower(fs->pattern[len]);
    name[len] = '\0';
    if (name[0] == '.' || !dos_is_dos_name(name))
        return 0;
    struct stat st;
    if (fstatat(fs->dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 &&
        !dos_listing_find_in(fs->dirfd, &fs->dir_id, name, len))
        return 0;
    return admit_entry(fs, name, DT_UNKNOWN, rec);
}

// Places the next entry that the search admits into rec. Returns 1 when one was
// found, 0 at the end of the directory, -1 when reading it failed: every entry
// that was returned before is still a real entry.
static int next_entry(find_state* fs, dos_find_record* rec) {
    if (dos_names_one_entry(fs->pattern)) {
        if (fs->looked_up)
            return 0;
        fs->looked_up = true;
        return look_up_entry(fs, rec);
    }
    bool failed;
    while (dirent* e = read_entry(fs->dir, &failed)) {
        if (e->d_name[0] == '.' || !dos_is_dos_name(e->d_name) ||
            !dos_name_matches(fs->pattern, e->d_name))
            continue;
        if (admit_entry(fs, e->d_name, e->d_type, rec))
            return 1;
    }
    return failed ? -1 : 0;
}

// Starts a search from the first entry of the open directory dir.
static dos_result start_search(const dos_dir* dir, const char* pattern, int attr_mask,
                               dos_find_record* rec) {
    find_state* fs = (find_state*)dos_alloc(sizeof(find_state));
    if (!fs)
        return DOS_ERR_NO_MEMORY;
    fs->dir = (DIR*)dir->stream;
    rewinddir(fs->dir);
    fs->dirfd = dir->handle;
    fs->dir_id = dir->id;
    fs->attr_mask = attr_mask;
    strcpy(fs->pattern, pattern);
    fs->looked_up = false;
    rec->search = fs;
    return dos_find_next(rec);
}

dos_result dos_find_first_in(const dos_dir* dir, const char* pattern, int attr_mask,
                      dos_find_record* rec) {
    rec->search = nullptr;
    rec->name[0] = '\0';
    if (strlen(pattern) > (size_t)DOS_NAME_MAX)
        return DOS_ERR_TOO_LONG;
    return start_search(dir, pattern, attr_mask, rec);
}

dos_result dos_find_next(dos_find_record* rec) {
    find_state* fs = (find_state*)rec->search;
    if (!fs)
        return DOS_ERR_NO_MORE;
    int found = next_entry(fs, rec);
    if (found > 0)
        return DOS_OK;
    dos_find_close(rec);
    return found < 0 ? DOS_ERR_READ : DOS_ERR_NO_MORE;
}

// A directory that is gone, was replaced by something else or became a link
// (O_NOFOLLOW) is not there; one that is there but cannot be opened (no right,
// no descriptor or memory left) is refused.
static dos_result open_failure() {
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? DOS_ERR_NOT_FOUND
                                                                 : DOS_ERR_ACCESS;
}

void dos_find_close(dos_find_record* rec) {
    find_state* fs = (find_state*)rec->search;
    if (!fs)
        return;
    dos_free(fs);
    rec->search = nullptr;
}

static dos_result take_identity(int fd, dos_dir* dir) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        close(fd);
        return DOS_ERR_NOT_FOUND;
    }
    DIR* stream = fdopendir(fd);
    if (!stream) {
        close(fd);
        return DOS_ERR_NO_MEMORY;
    }
    dir->handle = fd;
    dir->id.dev = (unsigned long long)st.st_dev;
    dir->id.ino = (unsigned long long)st.st_ino;
    dir->stream = stream;
    return DOS_OK;
}

dos_result dos_dir_open(const char* dos_path, dos_dir* dir) {
    *dir = dos_dir{-1, {0, 0}, nullptr};
    char host[DOS_PATH_MAX];
    dos_path_entry e;
    dos_result rc = dos_host_path(dos_path, host, &e);
    if (rc != DOS_OK)
        return (dos_result)rc;
    int fd = open(host, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return open_failure();
    return take_identity(fd, dir);
}

dos_result dos_dir_open_sub(const dos_dir* parent, const char* name, dos_dir* dir) {
    *dir = dos_dir{-1, {0, 0}, nullptr};
    if (!dos_is_dos_name(name) || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return DOS_ERR_ACCESS;
    int fd = openat(parent->handle, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return open_failure();
    return take_identity(fd, dir);
}

void dos_dir_close(dos_dir* dir) {
    if (dir->stream)
        closedir((DIR*)dir->stream);
    else if (dir->handle >= 0)
        close(dir->handle);
    dir->handle = -1;
    dir->stream = nullptr;
}

dos_result dos_status(const char* path, dos_file_status* st) {
    char host[DOS_PATH_MAX];
    dos_path_entry e;
    st->is_dir = 0;
    st->read_only = 0;
    st->is_regular = 0;
    dos_result rc = dos_host_path(path, host, &e);
    if (rc != DOS_OK)
        return rc;
    if (e.kind == DOS_KIND_NONE)
        return DOS_ERR_NOT_FOUND;
    st->is_dir = e.kind == DOS_KIND_DIR;
    st->is_regular = e.kind == DOS_KIND_FILE;
    st->read_only = e.kind == DOS_KIND_FILE && !(e.mode & S_IWUSR);
    return DOS_OK;
}

dos_result dos_mkdir(const char* path) {
    char host[DOS_PATH_MAX];
    dos_path_entry e;
    dos_result rc = dos_host_path(path, host, &e);
    if (rc != DOS_OK)
        return rc;
    if (e.kind != DOS_KIND_NONE)
        return DOS_ERR_EXISTS;
    dos_listing_mark before = dos_listing_before(host);
    if (mkdir(host, 0777) != 0)
        return dos_host_error(errno);
    dos_listing_added(host, before);
    return DOS_OK;
}

dos_result dos_open_read(const char* path, int mode, dos_stream* s) {
    s->handle = DOS_HANDLE_NONE;
    s->buf = nullptr;
    char host[DOS_PATH_MAX];
    dos_path_entry e;
    dos_result rc = dos_host_path(path, host, &e);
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
        return dos_host_error(errno);
    return dos_stream_attach(fd, mode, false, s);
}
