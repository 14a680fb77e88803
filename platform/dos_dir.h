// platform/dos_dir.h - DOS directory search and file services on the host tree.
// Paths are DOS paths: '\' or '/' separate, "c:" names the one host tree, and names
// match their entries without regard to ASCII case.
#ifndef PLATFORM_DOS_DIR_H
#define PLATFORM_DOS_DIR_H

#include "platform/dos_status.h"
#include "platform/dos_stream.h"

enum dos_attr {
    DOS_ATTR_READONLY = 0x01,   // find mask: plain files; attribute: owner-write bit clear
    DOS_ATTR_DIRECTORY = 0x10,  // find mask: plain files and directories; attribute: a directory
};

// What lies under a name; a link is never followed.
enum dos_kind {
    DOS_KIND_NONE = 0,    // no entry of that name
    DOS_KIND_FILE = 1,    // a plain file
    DOS_KIND_DIR = 2,     // a directory
    DOS_KIND_LINK = 3,    // a symbolic link
    DOS_KIND_OTHER = 4,   // a device, FIFO or socket
};

// The identity of an entry: it stays the same file whatever name it goes by.
struct dos_file_id {
    unsigned long long dev;
    unsigned long long ino;
};

inline bool dos_same_file(const dos_file_id& a, const dos_file_id& b) {
    return a.dev == b.dev && a.ino == b.ino;
}

// An open directory. The walk holds one per level, each opened relative to its
// parent, and does every step of an update relative to it, so that nothing is
// reached through a link or a directory that took the place of the one listed.
struct dos_dir {
    int handle;          // host descriptor, -1 when closed
    dos_file_id id;      // the directory's identity
    void* stream;        // the host's directory stream on handle, which owns it
};

// Opens the directory that dos_path names ("" or a drive alone: the current one);
// its components resolve without regard to case, as every path the user gives.
// Returns 0; DOS_ERR_NOT_FOUND when no directory is there; DOS_ERR_ACCESS when
// one is there but cannot be opened (no right, no descriptor left);
// DOS_ERR_NO_MEMORY.
[[nodiscard]] dos_result dos_dir_open(const char* dos_path, dos_dir* dir);
// Opens the subdirectory of parent that is named exactly name, never through a
// link and never a name that holds path syntax. Results as dos_dir_open; a
// link is not there.
[[nodiscard]] dos_result dos_dir_open_sub(const dos_dir* parent, const char* name, dos_dir* dir);
// Closes; harmless on a closed one.
void dos_dir_close(dos_dir* dir);

struct dos_find_record {
    void* search;                    // host state of the search; null when none is open
    unsigned char attrib;            // DOS_ATTR_ bits of the entry found
    long long size;                  // size in bytes of the entry found
    char name[DOS_NAME_MAX + 1];     // its name, ASCII letters in upper case
    char real_name[DOS_NAME_MAX + 1];  // its name as spelt on disk
    dos_file_id id;                  // its identity when it was found
};

// Starts a search in the open directory dir for the entries whose names match
// pattern (DOS wildcards * and ?, fields split at the last dot). Hidden entries (a
// leading '.') and system entries (links, devices, FIFOs, sockets) are never
// returned, nor names that hold path syntax (a '\' or a drive prefix), nor files
// of the update's temporary form (extension '$' and two digits), which belong to a
// run in progress; mask DOS_ATTR_READONLY gives plain files only, DOS_ATTR_DIRECTORY
// plain files and directories. Returns 0 with the first entry in rec, or
// DOS_ERR_NO_MORE (then no search stays open); also DOS_ERR_TOO_LONG for a pattern
// beyond the host's limits, DOS_ERR_NO_MEMORY when the search state cannot be
// allocated and DOS_ERR_READ when reading the directory failed. Entries come in directory order. dir must stay open while the search
// is, and holds one search at a time (its own descriptor serves it, so that a walk
// holds one descriptor per level).
[[nodiscard]] dos_result dos_find_first_in(const dos_dir* dir, const char* pattern,
                                           int attr_mask, dos_find_record* rec);
// true when name matches the DOS wildcard pattern by the rules of dos_find_first_in: fields
// split at the last dot, '?' one character or a missing one at the end, '*' the rest of
// its field, ASCII letters regardless of case, long names whole.
[[nodiscard]] bool dos_name_matches(const char* pattern, const char* name);
// Places the next entry in rec and returns 0, or closes the search and returns
// DOS_ERR_NO_MORE at the end of the directory, DOS_ERR_READ when reading it
// failed (the entries placed before are real ones).
[[nodiscard]] dos_result dos_find_next(dos_find_record* rec);
// Ends a search that is still open; harmless on a closed one.
void dos_find_close(dos_find_record* rec);

struct dos_file_status {
    bool is_dir;      // the path is a directory
    bool read_only;   // owner-write permission bit clear
    bool is_regular;  // a plain file (neither directory nor system entry)
};

// Status of the entry at path, without following a link in its last component.
// Returns 0, or DOS_ERR_NOT_FOUND when nothing of that name exists.
[[nodiscard]] dos_result dos_status(const char* path, dos_file_status* st);
// Opens the plain file at path for reading. Links, FIFOs and devices are refused
// (DOS_ERR_ACCESS) and never opened. Returns 0 or a DOS_ERR_ code.
[[nodiscard]] dos_result dos_open_read(const char* path, int mode, dos_stream* s);
// Makes one directory. Returns 0, DOS_ERR_EXISTS or another DOS_ERR_ code.
[[nodiscard]] dos_result dos_mkdir(const char* path);

#endif
