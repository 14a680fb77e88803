// platform/dos_listing.cpp - indexes of the names of the few directories listed last.
// An index belongs to a directory's identity (device and inode), not to a path,
// and is checked against its change times before each use, and the platform's
// own creates, renames and deletes update it in place. Its blocks are a cache,
// not program data: they bypass the allocation test hook, so a forced failure
// lands where a test aims it; without memory the lookup reads the directory
// instead. The workers share the indexes under one lock: each one's creates and
// deletes update the index of their directory for all, so none reads the
// directory again because another changed it. The workers may update the files
// of several small directories at once: each has an index of its own.
#include "platform/dos_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/dos_name.h"
#include "platform/dos_path.h"
#include "platform/dos_status.h"

struct listing_index {
    bool owned;                 // stamp[0] and stamp[1] name the directory it is of
    bool valid;                 // the index describes the directory as stamped
    bool racy;                  // built within a clock tick of the last change: recheck
    long long stamp[6];         // device, inode, change and modification times
    char* arena;                // the names, each NUL-terminated; removed ones start '\0'
    int arena_len;              // bytes of arena in use
    int arena_cap;              // bytes allocated
    int* slots;                 // hash table of arena offset + 1; 0 is free
    int slot_cap;               // slots allocated, a power of two
    int slot_used;              // slots taken, removed names included
    int busy;                   // changes of this process under way there without the lock
    bool busy_current;          // up to date when the first of them began
    unsigned long long used;    // when it was last used, for the choice of one to reuse
};

// An index with changes under way is never given to another directory.
enum { INDEXES_KEPT = 8 };
static listing_index kept[INDEXES_KEPT];
static unsigned long long uses = 0;
static std::mutex idx_lock;     // guards every index and the two counters
static int listings_read = 0;  // directories read whole

static unsigned hash_fold(const char* s, int len) {
    unsigned h = 2166136261u;
    for (int i = 0; i < len; i++)
        h = (h ^ (unsigned char)dos_lower(s[i])) * 16777619u;
    return h;
}

static void fill_stamp(const struct stat& st, long long* stamp) {
    long long s[6] = {(long long)st.st_dev, (long long)st.st_ino, (long long)st.st_ctim.tv_sec,
                      (long long)st.st_ctim.tv_nsec, (long long)st.st_mtim.tv_sec,
                      (long long)st.st_mtim.tv_nsec};
    memcpy(stamp, s, sizeof s);
}

static bool take_stamp(int dirfd, long long* stamp) {
    struct stat st;
    if (fstat(dirfd, &st) != 0)
        return false;
    fill_stamp(st, stamp);
    return true;
}

// File times move in clock ticks of some milliseconds, so a change made in the tick
// in which the index was read would leave the stamp as it was. Such an index is read
// again at its next use; the platform's own later changes make it trusted.
static bool stamp_is_recent(const long long* stamp) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    long long now_ms = (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
    long long changed_ms = stamp[2] * 1000 + stamp[3] / 1000000;
    long long modified_ms = stamp[4] * 1000 + stamp[5] / 1000000;
    long long last = changed_ms > modified_ms ? changed_ms : modified_ms;
    return now_ms - last < 50;
}

static void place(listing_index& x, int offset) {
    const char* name = x.arena + offset;
    unsigned i = hash_fold(name, (int)strlen(name)) & (unsigned)(x.slot_cap - 1);
    while (x.slots[i])
        i = (i + 1) & (unsigned)(x.slot_cap - 1);
    x.slots[i] = offset + 1;
    x.slot_used++;
}

static int grow_slots(listing_index& x) {
    int cap = x.slot_cap ? x.slot_cap * 2 : 256;
    int* old = x.slots;
    int old_cap = x.slot_cap;
    x.slots = (int*)calloc((size_t)cap, sizeof(int));
    if (!x.slots) {
        x.slots = old;
        return 0;
    }
    x.slot_cap = cap;
    x.slot_used = 0;
    for (int i = 0; i < old_cap; i++) {
        if (old[i])
            place(x, old[i] - 1);
    }
    free(old);
    return 1;
}

// Adds a name; on a failed allocation the index is given up.
static void insert(listing_index& x, const char* name) {
    int len = (int)strlen(name);
    if (x.arena_len + len + 1 > x.arena_cap) {
        int cap = x.arena_cap ? x.arena_cap * 2 : 16384;
        while (cap < x.arena_len + len + 1)
            cap *= 2;
        char* grown = (char*)realloc(x.arena, (size_t)cap);
        if (!grown) {
            x.valid = false;
            return;
        }
        x.arena = grown;
        x.arena_cap = cap;
    }
    if ((x.slot_used + 1) * 2 > x.slot_cap && !grow_slots(x)) {
        x.valid = false;
        return;
    }
    memcpy(x.arena + x.arena_len, name, (size_t)len + 1);
    place(x, x.arena_len);
    x.arena_len += len + 1;
}

// A stream of its own over the directory, so that no search that is under way
// on the same directory loses its place.
static DIR* open_listing(int dirfd) {
    listings_read++;
    int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* d = fdopendir(fd);
    if (!d)
        close(fd);
    return d;
}

static void rebuild(listing_index& x, int dirfd, const long long* stamp) {
    x.owned = true;
    x.valid = false;
    x.arena_len = 0;
    x.slot_used = 0;
    memcpy(x.stamp, stamp, sizeof x.stamp);
    if (x.slots)
        memset(x.slots, 0, (size_t)x.slot_cap * sizeof(int));
    DIR* d = open_listing(dirfd);
    if (!d)
        return;
    x.valid = true;
    while (dirent* e = readdir(d)) {
        if (x.valid)
            insert(x, e->d_name);
    }
    closedir(d);
    x.racy = stamp_is_recent(stamp);
}

// The same search, reading the directory; used when the index cannot be kept.
static bool scan(int dirfd, char* name, int len, bool exact_first = false) {
    DIR* d = open_listing(dirfd);
    if (!d)
        return false;
    char best[DOS_NAME_MAX + 1];
    bool found = false;
    while (dirent* e = readdir(d)) {
        if ((int)strlen(e->d_name) != len || !dos_same_fold(e->d_name, name, len))
            continue;
        if (exact_first && memcmp(e->d_name, name, (size_t)len) == 0) {
            closedir(d);
            return true;
        }
        if (!found || strcmp(e->d_name, best) < 0) {
            memcpy(best, e->d_name, (size_t)len + 1);
            found = true;
        }
    }
    closedir(d);
    if (found)
        memcpy(name, best, (size_t)len);
    return found;
}

// The index of the directory id, valid or not; null when none is.
static listing_index* index_of(const dos_file_id& id) {
    for (listing_index& x : kept) {
        if (x.owned && x.stamp[0] == (long long)id.dev && x.stamp[1] == (long long)id.ino)
            return &x;
    }
    return nullptr;
}

// An index to give to another directory: a free one, else the one used least
// lately of those without changes under way; null when every one has some.
static listing_index* free_index() {
    listing_index* best = nullptr;
    for (listing_index& x : kept) {
        if (x.busy > 0)
            continue;
        if (!x.owned)
            return &x;
        if (!best || x.used < best->used)
            best = &x;
    }
    return best;
}

static dos_file_id id_of(const struct stat& dir) {
    return dos_file_id{(unsigned long long)dir.st_dev, (unsigned long long)dir.st_ino};
}

// The search of the index x, which is valid and trusted; with exact_first the
// name spelt exactly so comes before the others.
static bool look_up(listing_index& x, char* name, int len, bool exact_first = false) {
    x.used = ++uses;
    const char* best = nullptr;
    unsigned i = hash_fold(name, len) & (unsigned)(x.slot_cap - 1);
    for (; x.slots[i]; i = (i + 1) & (unsigned)(x.slot_cap - 1)) {
        const char* cand = x.arena + x.slots[i] - 1;
        if ((int)strlen(cand) != len || !dos_same_fold(cand, name, len))
            continue;
        if (exact_first && memcmp(cand, name, (size_t)len) == 0)
            return true;
        if (!best || strcmp(cand, best) < 0)
            best = cand;
    }
    if (best)
        memcpy(name, best, (size_t)len);
    return best != nullptr;
}

// While changes of this process are under way in the directory, its index, which
// takes each of them in place, is trusted without its stamp.
static bool trusted_busy(const listing_index* x) {
    return x && x->valid && x->busy > 0 && x->busy_current;
}

static bool find_held(int dirfd, char* name, int len, bool exact_first = false) {
    long long stamp[6];
    if (!take_stamp(dirfd, stamp))
        return false;
    dos_file_id id = {(unsigned long long)stamp[0], (unsigned long long)stamp[1]};
    listing_index* x = index_of(id);
    if (!trusted_busy(x) &&
        (!x || !x->valid || x->racy || memcmp(x->stamp, stamp, sizeof stamp) != 0)) {
        if (!x)
            x = free_index();
        if (!x)
            return scan(dirfd, name, len);
        rebuild(*x, dirfd, stamp);
        x->busy_current = x->valid;
    }
    if (!x->valid)
        return scan(dirfd, name, len, exact_first);
    return look_up(*x, name, len, exact_first);
}

bool dos_listing_find(int dirfd, char* name, int len) {
    std::lock_guard<std::mutex> hold(idx_lock);
    return find_held(dirfd, name, len);
}

bool dos_listing_find_in(int dirfd, const dos_file_id* id, char* name, int len) {
    std::lock_guard<std::mutex> hold(idx_lock);
    listing_index* x = index_of(*id);
    if (trusted_busy(x))
        return look_up(*x, name, len);
    return find_held(dirfd, name, len);
}

bool dos_listing_find_spelt_in(int dirfd, const dos_file_id* id, char* name, int len) {
    std::lock_guard<std::mutex> hold(idx_lock);
    listing_index* x = index_of(*id);
    if (trusted_busy(x))
        return look_up(*x, name, len, true);
    return find_held(dirfd, name, len, true);
}

// The index takes a change of its directory in place and stays trusted. The
// stamp taken after the platform's own change would also cover a change that
// another process made since the index was last checked: the index goes unless
// it was up to date just before the platform's change.
static void note_checked(listing_index* x, const char* name, bool added,
                         dos_listing_mark before) {
    if (!x || !x->valid)
        return;
    if (!before.current) {
        x->valid = false;
        return;
    }
    if (!name[0])
        return;
    if (added) {
        insert(*x, name);
    } else {
        int len = (int)strlen(name);
        unsigned i = hash_fold(name, len) & (unsigned)(x->slot_cap - 1);
        for (; x->slots[i]; i = (i + 1) & (unsigned)(x->slot_cap - 1)) {
            char* cand = x->arena + x->slots[i] - 1;
            if (strcmp(cand, name) == 0)
                cand[0] = '\0';
        }
    }
    x->racy = false;
}

// Whether the index of the directory dir is up to date with it.
static bool current(const struct stat& dir) {
    listing_index* x = index_of(id_of(dir));
    if (!x || !x->valid)
        return false;
    if (x->busy > 0)
        return x->busy_current;
    long long stamp[6];
    fill_stamp(dir, stamp);
    return memcmp(stamp, x->stamp, sizeof stamp) == 0;
}

int dos_listing_reads() {
    std::lock_guard<std::mutex> hold(idx_lock);
    return listings_read;
}

dos_listing_mark dos_listing_before_at(int dirfd) {
    std::lock_guard<std::mutex> hold(idx_lock);
    struct stat dir;
    return dos_listing_mark{fstat(dirfd, &dir) == 0 && current(dir), false};
}

dos_listing_mark dos_listing_enter_at(int dirfd, const dos_file_id* id) {
    std::lock_guard<std::mutex> hold(idx_lock);
    dos_listing_mark mark{false, false};
    listing_index* x = index_of(*id);
    if (!x)
        return mark;  // no index to keep up to date
    if (x->busy > 0) {
        mark.current = x->valid && x->busy_current;
    } else {
        struct stat dir;
        mark.current = fstat(dirfd, &dir) == 0 && current(dir);
        x->busy_current = mark.current;
    }
    x->busy++;
    mark.counted = true;
    return mark;
}

void dos_listing_changed_at(int dirfd, const dos_file_id* id, const char* removed,
                            const char* added, dos_listing_mark before) {
    std::lock_guard<std::mutex> hold(idx_lock);
    listing_index* x = index_of(*id);
    if (removed)
        note_checked(x, removed, false, before);
    if (added)
        note_checked(x, added, true, before);
    if (!before.counted || !x || --x->busy > 0)
        return;
    if (x->valid && !take_stamp(dirfd, x->stamp))
        x->valid = false;
}

// The directory part of host_path, "." when it has none.
static const char* parent_of(const char* host_path, char* dir, int* dir_len) {
    const char* slash = strrchr(host_path, '/');
    *dir_len = slash ? (int)(slash - host_path) + 1 : 0;
    memcpy(dir, host_path, (size_t)*dir_len);
    dir[*dir_len] = '\0';
    return *dir_len ? dir : ".";
}

dos_listing_mark dos_listing_before(const char* host_path) {
    std::lock_guard<std::mutex> hold(idx_lock);
    char dir[DOS_PATH_MAX];
    int dir_len;
    struct stat st;
    return dos_listing_mark{stat(parent_of(host_path, dir, &dir_len), &st) == 0 && current(st),
                            false};
}

void dos_listing_added(const char* host_path, dos_listing_mark before) {
    std::lock_guard<std::mutex> hold(idx_lock);
    char dir[DOS_PATH_MAX];
    int dir_len;
    const char* parent = parent_of(host_path, dir, &dir_len);
    struct stat st;
    if (stat(parent, &st) != 0)
        return;
    listing_index* x = index_of(id_of(st));
    note_checked(x, host_path + dir_len, true, before);
    if (x && x->valid && stat(parent, &st) == 0)
        fill_stamp(st, x->stamp);
}
