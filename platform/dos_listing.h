// platform/dos_listing.h - for the platform layer only: the case-blind lookup of a
// name in one host directory, kept as an index of each of the few directories listed
// last, so that the misses of thousands of files in one directory do not each read
// it whole.
#ifndef PLATFORM_DOS_LISTING_H
#define PLATFORM_DOS_LISTING_H

#include "platform/dos_dir.h"

// Finds in the open directory dirfd the entry whose name equals name (len bytes)
// ignoring ASCII case, the first in byte order if several do, and writes its name
// over name. Returns true when one was found.
[[nodiscard]] bool dos_listing_find(int dirfd, char* name, int len);
// The same in the open directory dirfd whose identity is id: while changes of
// this process are under way there, the index that takes them is trusted without
// a status call on the directory.
[[nodiscard]] bool dos_listing_find_in(int dirfd, const dos_file_id* id, char* name, int len);
// The same, but the entry spelt exactly as name comes before the others.
[[nodiscard]] bool dos_listing_find_spelt_in(int dirfd, const dos_file_id* id, char* name,
                                             int len);

// How many times a directory was read whole for a lookup, since the start.
int dos_listing_reads();

// Taken just before the platform changes a directory: whether the index was up
// to date with it then (the open directory dirfd, or the one holding host_path).
struct dos_listing_mark {
    bool current;
    bool counted;  // a change under way that the directory's index counts
};
[[nodiscard]] dos_listing_mark dos_listing_before_at(int dirfd);
[[nodiscard]] dos_listing_mark dos_listing_before(const char* host_path);

// Tell the index that the platform made the directory host_path, so that its own
// changes to the directory do not make the index read it again. before is the
// mark taken just before the change; when the index was not up to date then,
// another process changed the directory meanwhile and the index is given up.
void dos_listing_added(const char* host_path, dos_listing_mark before);

// A change of the open directory dirfd, whose identity is id, that runs without
// the index held, so that the renames and deletes of several threads (each of
// which may wait for the file system to free the blocks of the file it
// replaces) overlap: enter takes the mark before the change, and changed notes
// the entry that the change removed and the one it added (null: none; both null
// when the change failed) and ends it, at one take of the index. While such
// changes are under way in a directory their stamps cannot be told from one
// another's, so its index trusts the notes alone and asks the directory for
// nothing; when the last of them ends it takes the stamp anew, so that a change of another process meanwhile
// goes unseen by the index (a name that differs only in case may then be missed;
// every step of an update still acts on exact entries and creates exclusively).
// When the index was not up to date at the mark, another process changed the
// directory before and the index is given up.
[[nodiscard]] dos_listing_mark dos_listing_enter_at(int dirfd, const dos_file_id* id);
void dos_listing_changed_at(int dirfd, const dos_file_id* id, const char* removed,
                            const char* added, dos_listing_mark before);

#endif
