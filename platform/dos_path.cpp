// platform/dos_path.cpp - resolution of DOS paths on the host tree.
// Most paths name their entries exactly, so one lstat of the whole path settles them;
// only a path that misses falls back to a component-wise case-blind search, through
// the listing index, which knows by the directory's identity when it is stale.
#include "platform/dos_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/dos_listing.h"

static void fill_entry(const struct stat* st, dos_path_entry* e) {
    if (S_ISREG(st->st_mode))
        e->kind = DOS_KIND_FILE;
    else if (S_ISDIR(st->st_mode))
        e->kind = DOS_KIND_DIR;
    else if (S_ISLNK(st->st_mode))
        e->kind = DOS_KIND_LINK;
    else
        e->kind = DOS_KIND_OTHER;
    e->mode = (unsigned)(st->st_mode & 07777);
    e->size = (long long)st->st_size;
}

static int look(const char* host, dos_path_entry* e) {
    struct stat st;
    if (lstat(host, &st) != 0) {
        e->kind = DOS_KIND_NONE;
        e->mode = 0;
        e->size = 0;
        return 0;
    }
    fill_entry(&st, e);
    return 1;
}

// Drive prefix dropped, separators turned into '/'; the empty path is ".".
static void normalise(const char* dos, char* out) {
    dos_path_parts parts;
    dos_split_path(dos, &parts);
    dos += parts.drive_end;
    int n = 0;
    for (; dos[n]; n++)
        out[n] = dos[n] == '\\' ? '/' : dos[n];
    out[n] = '\0';
    if (n == 0)
        strcpy(out, ".");
}

// Resolves one component, host[start..end), in place, with host[0..start) its parent
// directory. Returns 1 when an entry of that name exists, exactly or ignoring case.
// The exact lstat is skipped when the caller already knows that it misses.
static int resolve_component(char* host, int start, int end, int try_exact) {
    struct stat st;
    char saved = host[end];
    host[end] = '\0';
    int found = try_exact && lstat(host, &st) == 0;
    host[end] = saved;
    if (found || end - start > DOS_NAME_MAX)
        return found;
    char name[DOS_NAME_MAX + 1];
    memcpy(name, host + start, (size_t)(end - start));
    name[end - start] = '\0';
    saved = host[start];
    host[start] = '\0';
    int dirfd = open(start > 0 ? host : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    host[start] = saved;
    if (dirfd < 0)
        return 0;
    found = dos_listing_find(dirfd, name, end - start);
    close(dirfd);
    if (found)
        memcpy(host + start, name, (size_t)(end - start));
    return found;
}

// Resolves the directory text dir (normalised, empty or ending in '/') into host,
// component by component. Returns 1 when every component exists.
static int resolve_dir(const char* dir, char* host) {
    strcpy(host, dir);
    int exists = 1;
    int start = 0;
    for (int i = 0; host[i] && exists; i++) {
        if (host[i] != '/')
            continue;
        if (i > start)
            exists = resolve_component(host, start, i, 1);
        start = i + 1;
    }
    return exists;
}

dos_result dos_host_path(const char* dos_path, char* host, dos_path_entry* entry) {
    dos_path_entry spare;
    dos_path_entry* e = entry ? entry : &spare;
    if (strlen(dos_path) >= (size_t)DOS_PATH_MAX) {
        host[0] = '\0';
        e->kind = DOS_KIND_NONE;
        return DOS_ERR_TOO_LONG;
    }
    char norm[DOS_PATH_MAX];
    normalise(dos_path, norm);
    if (look(norm, e)) {
        strcpy(host, norm);
        return DOS_OK;
    }
    // Missed: the directory part resolves component by component, the last
    // component by a search of that one directory.
    const char* slash = strrchr(norm, '/');
    int dir_len = slash ? (int)(slash - norm) + 1 : 0;
    char dir[DOS_PATH_MAX];
    memcpy(dir, norm, (size_t)dir_len);
    dir[dir_len] = '\0';
    int dir_exists = resolve_dir(dir, host);
    strcpy(host + dir_len, norm + dir_len);
    int last_len = (int)strlen(norm + dir_len);
    if (!dir_exists)
        return DOS_OK;
    if (strcmp(host, norm) != 0 && look(host, e))
        return DOS_OK;
    if (last_len > 0 && resolve_component(host, dir_len, dir_len + last_len, 0))
        look(host, e);
    return DOS_OK;
}
