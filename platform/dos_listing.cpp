// platform/dos_listing.cpp - index of the names of the two directories listed last.
// The index belongs to a directory's identity (device and inode), not to a path,
// and is checked against its change times before each use, and the platform's own creates, renames and deletes update it in place. Its
// blocks are a cache, not program data: they bypass the allocation test hook, so a
// forced failure lands where a test aims it; without memory the lookup reads the
// directory instead. The workers of one directory share the index under one lock:
// each one's creates and deletes update it for all, so none reads the directory
// again because another changed it.
#include "platform/dos_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>

#include "platform/dos_name.h"
#include "platform/dos_path.h"
#include "platform/dos_status.h"

struct listing_index {
    bool valid;                 // the index describes the directory as stamped
    bool racy;                  // built within a clock tick of the last change: recheck
    long long stamp[6];         // device, inode, change and modification times
    char* arena;                // the names, each NUL-terminated; removed ones start '\0'
    int arena_len;              // bytes of arena in use
    int arena_cap;              // bytes allocated
    int* slots;                 // hash table of arena offset + 1; 0 is free
    int slot_cap;               // slots allocated, a power of two
    int slot_used;              // slots taken, removed names included
    bool busy_current;          // up to date when the first change under way began
};

// The index in use, and the one of the directory before it: the workers may
// update the files of two directories at once, where one directory's files end
// and the next one's begin. Each takes the changes of its own directory.
static listing_index idx;
static listing_index spare;
static int busy;                // changes of this process under way without the lock
static std::recursive_mutex idx_lock;
static int listings_read = 0;  // directories read whole, under idx_lock

// Whether the index is of the directory with this stamp (device and inode).
static bool holds_stamp(const long long* stamp) {
    return idx.valid && idx.stamp[0] == stamp[0] && idx.stamp[1] == stamp[1];
}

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

static void place(int offset) {
    const char* name = idx.arena + offset;
    unsigned i = hash_fold(name, (int)strlen(name)) & (unsigned)(idx.slot_cap - 1);
    while (idx.slots[i])
        i = (i + 1) & (unsigned)(idx.slot_cap - 1);
    idx.slots[i] = offset + 1;
    idx.slot_used++;
}

static int grow_slots() {
    int cap = idx.slot_cap ? idx.slot_cap * 2 : 256;
    int* old = idx.slots;
    int old_cap = idx.slot_cap;
    idx.slots = (int*)calloc((size_t)cap, sizeof(int));
    if (!idx.slots) {
        idx.slots = old;
        return 0;
    }
    idx.slot_cap = cap;
    idx.slot_used = 0;
    for (int i = 0; i < old_cap; i++) {
        if (old[i])
            place(old[i] - 1);
    }
    free(old);
    return 1;
}

// Adds a name; on a failed allocation the index is given up.
static void insert(const char* name) {
    int len = (int)strlen(name);
    if (idx.arena_len + len + 1 > idx.arena_cap) {
        int cap = idx.arena_cap ? idx.arena_cap * 2 : 16384;
        while (cap < idx.arena_len + len + 1)
            cap *= 2;
        char* grown = (char*)realloc(idx.arena, (size_t)cap);
        if (!grown) {
            idx.valid = false;
            return;
        }
        idx.arena = grown;
        idx.arena_cap = cap;
    }
    if ((idx.slot_used + 1) * 2 > idx.slot_cap && !grow_slots()) {
        idx.valid = false;
        return;
    }
    memcpy(idx.arena + idx.arena_len, name, (size_t)len + 1);
    place(idx.arena_len);
    idx.arena_len += len + 1;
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

static void rebuild(int dirfd, const long long* stamp) {
    idx.valid = false;
    idx.arena_len = 0;
    idx.slot_used = 0;
    if (idx.slots)
        memset(idx.slots, 0, (size_t)idx.slot_cap * sizeof(int));
    DIR* d = open_listing(dirfd);
    if (!d)
        return;
    idx.valid = true;
    while (dirent* e = readdir(d)) {
        if (idx.valid)
            insert(e->d_name);
    }
    closedir(d);
    memcpy(idx.stamp, stamp, sizeof idx.stamp);
    idx.racy = stamp_is_recent(stamp);
}

// The same search, reading the directory; used when the index cannot be kept.
static bool scan(int dirfd, char* name, int len) {
    DIR* d = open_listing(dirfd);
    if (!d)
        return false;
    char best[DOS_NAME_MAX + 1];
    bool found = false;
    while (dirent* e = readdir(d)) {
        if ((int)strlen(e->d_name) != len || !dos_same_fold(e->d_name, name, len))
            continue;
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

// The search of the index, which holds the directory and is trusted.
static bool look_up(char* name, int len);

bool dos_listing_find(int dirfd, char* name, int len) {
    std::lock_guard<std::recursive_mutex> hold(idx_lock);
    long long stamp[6];
    if (!take_stamp(dirfd, stamp))
        return false;
    // While changes of this process are under way the stamp moves with them: the
    // index, which takes each of them in place, is trusted.
    if (!holds_stamp(stamp) && spare.valid && spare.stamp[0] == stamp[0] &&
        spare.stamp[1] == stamp[1])
        std::swap(idx, spare);
    bool trusted = busy > 0 && idx.busy_current && holds_stamp(stamp);
    if (!trusted && (!idx.valid || idx.racy || memcmp(idx.stamp, stamp, sizeof stamp) != 0)) {
        if (!holds_stamp(stamp))
            std::swap(idx, spare);  // the one in use is kept as the spare
        rebuild(dirfd, stamp);
        idx.busy_current = idx.valid;
    }
    if (!idx.valid)
        return scan(dirfd, name, len);
    return look_up(name, len);
}

static bool look_up(char* name, int len) {
    const char* best = nullptr;
    unsigned i = hash_fold(name, len) & (unsigned)(idx.slot_cap - 1);
    for (; idx.slots[i]; i = (i + 1) & (unsigned)(idx.slot_cap - 1)) {
        const char* cand = idx.arena + idx.slots[i] - 1;
        if ((int)strlen(cand) == len && dos_same_fold(cand, name, len) &&
            (!best || strcmp(cand, best) < 0))
            best = cand;
    }
    if (best)
        memcpy(name, best, (size_t)len);
    return best != nullptr;
}

// Whether the index x is of the directory id.
static bool holds_id(const listing_index& x, const dos_file_id& id) {
    return x.valid && x.stamp[0] == (long long)id.dev && x.stamp[1] == (long long)id.ino;
}

bool dos_listing_find_in(int dirfd, const dos_file_id* id, char* name, int len) {
    std::lock_guard<std::recursive_mutex> hold(idx_lock);
    if (busy > 0) {
        if (!holds_id(idx, *id) && holds_id(spare, *id))
            std::swap(idx, spare);
        if (holds_id(idx, *id) && idx.busy_current)
            return look_up(name, len);
    }
    return dos_listing_find(dirfd, name, len);
}

// The index takes a change of the directory it holds in place and stays trusted;
// a change of another directory leaves it alone.
static void note_held_change(const dos_file_id& dir, const char* name, bool added) {
    if (!holds_id(idx, dir) || !name[0])
        return;
    if (added) {
        insert(name);
    } else {
        int len = (int)strlen(name);
        unsigned i = hash_fold(name, len) & (unsigned)(idx.slot_cap - 1);
        for (; idx.slots[i]; i = (i + 1) & (unsigned)(idx.slot_cap - 1)) {
            char* cand = idx.arena + idx.slots[i] - 1;
            if (strcmp(cand, name) == 0)
                cand[0] = '\0';
        }
    }
    idx.racy = false;
}

// The change goes into whichever index holds its directory.
static void note_change(const dos_file_id& dir, const char* name, bool added) {
    if (holds_id(idx, dir)) {
        note_held_change(dir, name, added);
    } else {
        std::swap(idx, spare);
        note_held_change(dir, name, added);
        std::swap(idx, spare);
    }
}

static dos_file_id id_of(const struct stat& dir) {
    return dos_file_id{(unsigned long long)dir.st_dev, (unsigned long long)dir.st_ino};
}

// The stamp taken after the platform's own change would also cover a change that
// another process made since the index was last checked: the index goes unless
// it was up to date just before the platform's change.
static void note_checked(const dos_file_id& dir, const char* name, bool added,
                         dos_listing_mark before) {
    if (holds_id(idx, dir) && !before.current)
        idx.valid = false;
    if (holds_id(spare, dir) && !before.current)
        spare.valid = false;
    note_change(dir, name, added);
}

// While changes of this process are under way, the identity alone decides.
static bool current_busy(const dos_file_id& dir) {
    return (holds_id(idx, dir) && idx.busy_current) ||
           (holds_id(spare, dir) && spare.busy_current);
}

static bool current(const struct stat& dir) {
    if (busy > 0)
        return current_busy(id_of(dir));
    if (holds_id(spare, id_of(dir))) {
        long long stamp[6];
        fill_stamp(dir, stamp);
        return memcmp(stamp, spare.stamp, sizeof stamp) == 0;
    }
    long long stamp[6];
    fill_stamp(dir, stamp);
    return holds_id(idx, id_of(dir)) && memcmp(stamp, idx.stamp, sizeof stamp) == 0;
}

int dos_listing_reads() {
    std::lock_guard<std::recursive_mutex> hold(idx_lock);
    return listings_read;
}

dos_listing_mark dos_listing_before_at(int dirfd) {
    std::lock_guard<std::recursive_mutex> hold(idx_lock);
    struct stat dir;
    return dos_listing_mark{fstat(dirfd, &dir) == 0 && current(dir)};
}

dos_listing_mark dos_listing_enter_at(int dirfd, const dos_file_id* id) {
    std::lock_guard<std::recursive_mutex> hold(idx_lock);
    dos_listing_mark mark{false};
    if (busy > 0) {
        mark.current = current_busy(*id);
    } else {
        struct stat dir;
        mark.current = fstat(dirfd, &dir) == 0 && current(dir);
        // Of the two, only the one of this directory is known to be up to date.
        idx.busy_current = holds_id(idx, *id) && mark.current;
        spare.busy_current = holds_id(spare, *id) && mark.current;
    }
    busy++;
    return mark;
}

void dos_listing_changed_at(int dirfd, const dos_file_id* id, const char* removed,
                            const char* added, dos_listing_mark before) {
    std::lock_guard<std::recursive_mutex> hold(idx_lock);
    if (removed)
        note_checked(*id, removed, false, before);
    if (added)
        note_checked(*id, added, true, before);
    if (--busy > 0)
        return;
    // The index of the other directory keeps its stamp, taken before the
    // changes: at its next use it is read again.
    struct stat dir;
    if (fstat(dirfd, &dir) != 0)
        return;
    if (holds_id(idx, *id))
        fill_stamp(dir, idx.stamp);
    if (holds_id(spare, *id))
        fill_stamp(dir, spare.stamp);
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
    std::lock_guard<std::recursive_mutex> hold(idx_lock);
    char dir[DOS_PATH_MAX];
    int dir_len;
    struct stat st;
    return dos_listing_mark{stat(parent_of(host_path, dir, &dir_len), &st) == 0 && current(st)};
}

static void note_path(const char* host_path, bool added, dos_listing_mark before) {
    std::lock_guard<std::recursive_mutex> hold(idx_lock);
    char dir[DOS_PATH_MAX];
    int dir_len;
    const char* parent = parent_of(host_path, dir, &dir_len);
    struct stat st;
    if (stat(parent, &st) != 0)
        return;
    note_checked(id_of(st), host_path + dir_len, added, before);
    if (holds_id(idx, id_of(st)) && stat(parent, &st) == 0)
        fill_stamp(st, idx.stamp);
}

void dos_listing_added(const char* host_path, dos_listing_mark before) {
    note_path(host_path, true, before);
}
