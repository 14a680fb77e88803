// platform/dos_entry.cpp - the update's file services relative to an open
// directory: openat, fstatat and unlinkat with no link followed, linkat for the
// backup, renameat2 with no replace where a rename must not replace.
#include "platform/dos_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos_fault.h"
#include "platform/dos_handle.h"
#include "platform/dos_listing.h"
#include "platform/dos_name.h"
#include "platform/dos_path.h"
#include "platform/dos_process.h"

static void fill_info(const struct stat& st, dos_file_info* info) {
    info->id.dev = (unsigned long long)st.st_dev;
    info->id.ino = (unsigned long long)st.st_ino;
    if (S_ISREG(st.st_mode))
        info->kind = DOS_KIND_FILE;
    else if (S_ISDIR(st.st_mode))
        info->kind = DOS_KIND_DIR;
    else if (S_ISLNK(st.st_mode))
        info->kind = DOS_KIND_LINK;
    else
        info->kind = DOS_KIND_OTHER;
    info->mode = (unsigned)(st.st_mode & 07777);
    info->owner = (unsigned)st.st_uid;
    info->group = (unsigned)st.st_gid;
    info->size = (long long)st.st_size;
    info->modified = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    info->changed = (long long)st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
}

dos_result dos_status_at(const dos_dir* dir, const char* name, dos_file_info* info) {
    std::memset(info, 0, sizeof *info);
    info->kind = DOS_KIND_NONE;
    struct stat st;
    if (dos_call_fails(DOS_CALL_STATUS, name) ||
        fstatat(dir->handle, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return dos_host_error(errno);
    fill_info(st, info);
    return DOS_OK;
}

dos_result dos_status_of(const dos_stream* s, dos_file_info* info) {
    std::memset(info, 0, sizeof *info);
    info->kind = DOS_KIND_NONE;
    struct stat st;
    if (s->handle < 0 || fstat(s->handle, &st) != 0)
        return DOS_ERR_ACCESS;
    fill_info(st, info);
    return DOS_OK;
}

bool dos_entry_is_at(const dos_dir* dir, const char* name, const dos_file_id* id) {
    struct stat st;
    if (fstatat(dir->handle, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    dos_file_info info;
    fill_info(st, &info);
    return dos_same_file(*id, info.id);
}

bool dos_find_name_at(const dos_dir* dir, char* name) {
    struct stat st;
    if (fstatat(dir->handle, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    return dos_listing_find_in(dir->handle, &dir->id, name, (int)std::strlen(name));
}

bool dos_find_listed_at(const dos_dir* dir, char* name) {
    return dos_listing_find_spelt_in(dir->handle, &dir->id, name, (int)std::strlen(name));
}

dos_result dos_open_read_at(const dos_dir* dir, const char* name, const dos_file_id* expect,
                            int mode, dos_stream* s, dos_file_info* info) {
    s->handle = DOS_HANDLE_NONE;
    s->buf = nullptr;
    // No link is followed and a FIFO in the file's place does not block the open.
    int fd = openat(dir->handle, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? DOS_ERR_ACCESS : dos_host_error(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return DOS_ERR_ACCESS;
    }
    fill_info(st, info);
    if (expect && !dos_same_file(*expect, info->id)) {
        close(fd);
        return DOS_ERR_CHANGED;
    }
    return dos_stream_attach(fd, mode, false, s);
}

// DOS_ERR_EXISTS when an entry of the name in any case exists, DOS_ERR_TOO_LONG
// when it cannot be a name, else 0. The name is then made exclusively, which
// fails with DOS_ERR_EXISTS for the name itself: the index alone is asked, with
// no look-up of the name in the directory, which would wait for the changes
// that other threads make there.
static dos_result check_free(const dos_dir* dir, const char* name) {
    char taken[DOS_NAME_MAX + 1];
    size_t len = std::strlen(name);
    if (len > (size_t)DOS_NAME_MAX)
        return DOS_ERR_TOO_LONG;
    std::strcpy(taken, name);
    return dos_listing_find_in(dir->handle, &dir->id, taken, (int)len) ? DOS_ERR_EXISTS : DOS_OK;
}

// One exclusive making of a new entry: make returns a value >= 0 or -1 with errno.
struct new_entry {
    const dos_dir* dir;
    const char* name;   // the new entry
    const char* from;   // a link: the file that gets the second name
};

static int open_new(const new_entry* e) {
    return openat(e->dir->handle, e->name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0600);
}

static int link_new(const new_entry* e) {
    return linkat(e->dir->handle, e->from, e->dir->handle, e->name, 0);
}

// Makes the entry, registered in slot (slot < 0: not registered). Nothing but
// the making lies between the claim and the settlement: an early end on another
// thread waits for it. Returns make's value, or -1 with the host error in *err.
static int make_claimed(const new_entry* e, int slot, int (*make)(const new_entry*), int* err) {
    dos_hold_signals();
    int rc = -1;
    *err = EINTR;
    // The making runs without the index held, beside the other threads' changes;
    // between the claim and the settlement the thread takes no lock, so that an
    // early end that waits for the slot never waits for this thread.
    dos_listing_mark before = dos_listing_enter_at(e->dir->handle, &e->dir->id);
    if (slot < 0 || dos_claim_temp(slot, e->dir->handle, e->name)) {
        rc = make(e);
        *err = errno;
        if (slot >= 0)
            dos_settle_temp(slot, rc >= 0);
    }
    dos_listing_changed_at(e->dir->handle, &e->dir->id, nullptr, rc >= 0 ? e->name : nullptr,
                           before);
    dos_release_signals();
    return rc;
}

// slot < 0: the file is not registered.
static dos_result create_exclusive(const dos_dir* dir, const char* name, int slot, int mode,
                                   dos_stream* s) {
    s->handle = DOS_HANDLE_NONE;
    s->buf = nullptr;
    dos_result free_rc = check_free(dir, name);
    if (free_rc != DOS_OK)
        return free_rc;
    if (dos_call_fails(DOS_CALL_CREATE, name))
        return dos_host_error(errno);
    new_entry e = {dir, name, nullptr};
    int err = 0;
    int fd = make_claimed(&e, slot, open_new, &err);
    if (fd < 0)
        return dos_host_error(err);
    return dos_stream_attach(fd, mode, true, s);
}

dos_result dos_create_new_at(const dos_dir* dir, const char* name, int mode, dos_stream* s) {
    return create_exclusive(dir, name, -1, mode, s);
}

dos_result dos_create_temp_at(const dos_dir* dir, const char* name, int slot, int mode,
                              dos_stream* s) {
    return create_exclusive(dir, name, slot, mode, s);
}

dos_result dos_take_attributes(dos_stream* s, const dos_file_info* like) {
    if (dos_flush(s) != DOS_OK)
        return DOS_ERR_WRITE;
    // Where the process may not give the file away, it stays the runner's (its
    // group may still be the old one, in a set-group-id directory for one).
    bool same_owner = fchown(s->handle, (uid_t)like->owner, (gid_t)like->group) == 0;
    if (!same_owner) {
        struct stat st;
        if (errno != EPERM || fstat(s->handle, &st) != 0)
            return DOS_ERR_WRITE;
        same_owner = st.st_uid == (uid_t)like->owner && st.st_gid == (gid_t)like->group;
    }
    // The set-id bits would hand the rights of a new owner or group to the
    // program's users: they stay only with the old owner and group.
    mode_t mode = (mode_t)like->mode;
    if (!same_owner)
        mode &= ~(mode_t)(S_ISUID | S_ISGID);
    if (fchmod(s->handle, mode) != 0)
        return DOS_ERR_WRITE;
    return DOS_OK;
}

bool dos_may_replace_at(const dos_dir* dir, const char* name, const dos_file_info* info) {
    if (info->owner == (unsigned)geteuid())
        return true;
    return faccessat(dir->handle, name, W_OK, AT_EACCESS) == 0;
}

bool dos_sticky_keeps_at(const dos_dir* dir, const dos_file_info* info) {
    uid_t self = geteuid();
    if (self == 0 || info->owner == (unsigned)self)
        return false;
    struct stat st;
    return fstat(dir->handle, &st) == 0 && (st.st_mode & S_ISVTX) != 0 && st.st_uid != self;
}

dos_result dos_delete_at(const dos_dir* dir, const char* name) {
    if (dos_call_fails(DOS_CALL_DELETE, name))
        return dos_host_error(errno);
    dos_listing_mark before = dos_listing_enter_at(dir->handle, &dir->id);
    int rc = unlinkat(dir->handle, name, 0);
    int err = errno;
    dos_listing_changed_at(dir->handle, &dir->id, rc == 0 ? name : nullptr, nullptr, before);
    return rc == 0 ? DOS_OK : dos_host_error(err);
}

dos_result dos_link_temp_at(const dos_dir* dir, const char* from, const char* to, int slot) {
    dos_result free_rc = check_free(dir, to);
    if (free_rc != DOS_OK)
        return free_rc;
    new_entry e = {dir, to, from};
    int err = 0;
    if (dos_call_fails(DOS_CALL_LINK, to))
        err = errno;
    else if (make_claimed(&e, slot, link_new, &err) == 0)
        return DOS_OK;
    switch (err) {
    case EOPNOTSUPP:  // the file system keeps no second names (ENOTSUP too)
        return DOS_ERR_NO_LINKS;
    case EPERM:   // refused for this file (protected links), or a file system without links
    case EMLINK:  // the file has as many names as it may
    case EXDEV:   // the directory is reached through another mount of the file system
        return DOS_ERR_LINK_REFUSED;
    default:
        return dos_host_error(err);
    }
}

dos_result dos_link_new_at(const dos_dir* dir, const char* from, const char* to) {
    return dos_link_temp_at(dir, from, to, -1);
}

// A file system that refuses the no-replace flag gets a hard link and a delete,
// which fail as well when the target exists.
static int rename_no_replace(int dirfd, const char* from, const char* to) {
    if (syscall(SYS_renameat2, dirfd, from, dirfd, to, 1 /* RENAME_NOREPLACE */) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return -1;
    if (linkat(dirfd, from, dirfd, to, 0) != 0)
        return -1;
    return unlinkat(dirfd, from, 0);
}

// The rename of dos_rename_at and dos_replace_at, after the fault hook.
static dos_result rename_entry(const dos_dir* dir, const char* from, const char* to,
                               bool replace) {
    dos_listing_mark before = dos_listing_enter_at(dir->handle, &dir->id);
    int rc = replace ? renameat(dir->handle, from, dir->handle, to)
                     : rename_no_replace(dir->handle, from, to);
    int err = errno;
    dos_listing_changed_at(dir->handle, &dir->id, rc == 0 ? from : nullptr,
                           rc == 0 ? to : nullptr, before);
    return rc == 0 ? DOS_OK : dos_host_error(err);
}

dos_result dos_rename_at(const dos_dir* dir, const char* from, const char* to, bool replace) {
    if (dos_call_fails(DOS_CALL_RENAME, to))
        return dos_host_error(errno);
    return rename_entry(dir, from, to, replace);
}

dos_result dos_replace_at(const dos_dir* dir, const char* from, const char* to,
                          const dos_file_info* expect, bool change_time) {
    if (dos_call_fails(DOS_CALL_RENAME, to))
        return dos_host_error(errno);
    struct stat st;
    if (fstatat(dir->handle, to, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? DOS_ERR_CHANGED : dos_host_error(errno);
    dos_file_info now;
    fill_info(st, &now);
    if (!dos_same_file(now.id, expect->id) || now.kind != expect->kind)
        return DOS_ERR_CHANGED;
    if (!dos_same_version(now, *expect, change_time))
        return DOS_ERR_MODIFIED;
    return rename_entry(dir, from, to, true);
}
