// platform/dos_entry.h - the file services of the update on one entry of an open
// directory. Every call names the entry exactly, relative to the directory's
// descriptor, and never follows a link; only dos_find_name_at looks a name up
// without regard to case, for names that the program builds (temporary files,
// backups), never to find the source again.
#ifndef PLATFORM_DOS_ENTRY_H
#define PLATFORM_DOS_ENTRY_H

#include "platform/dos_dir.h"
#include "platform/dos_status.h"
#include "platform/dos_stream.h"

struct dos_file_info {
    dos_file_id id;      // identity
    dos_kind kind;
    unsigned mode;       // host permission bits, special bits included
    unsigned owner;      // host user and group
    unsigned group;
    long long size;      // bytes
    long long modified;  // time of the last write of the text, in nanoseconds
    long long changed;   // time of the last change of the text or the entry's status
};

// Whether the file is still the version that then was: the same file, size and
// modification time and, with change_time, change time. Every write of the text
// moves the modification time; one that sets it back moves the change time.
inline bool dos_same_version(const dos_file_info& now, const dos_file_info& then,
                             bool change_time) {
    return dos_same_file(now.id, then.id) && now.kind == then.kind && now.size == then.size &&
           now.modified == then.modified && (!change_time || now.changed == then.changed);
}

// Status of the entry name of dir, a link not followed. Returns 0, or
// DOS_ERR_NOT_FOUND when there is none (info->kind is then DOS_KIND_NONE).
[[nodiscard]] dos_result dos_status_at(const dos_dir* dir, const char* name, dos_file_info* info);

// Finds the entry of dir whose name equals name ignoring ASCII case (the one spelt
// exactly so first, else the first in byte order) and writes its name over name.
// Returns false when there is none.
[[nodiscard]] bool dos_find_name_at(const dos_dir* dir, char* name);

// As dos_find_name_at, from the case-blind index of dir alone, with no look-up
// of the name in the directory, which waits for the changes that other threads
// make there. While this process's changes there are under way, an entry that
// another process made meanwhile may be missed: for a name that is then made
// exclusively, which fails for it.
[[nodiscard]] bool dos_find_listed_at(const dos_dir* dir, char* name);

// Whether the entry name of dir, a link not followed, is still the file id: the
// identity check of dos_open_read_at, made ahead of an open that a worker made
// earlier. Like that check, it is not a status query of the fault hook.
[[nodiscard]] bool dos_entry_is_at(const dos_dir* dir, const char* name, const dos_file_id* id);

// Opens the plain file name of dir for reading and fills info. With expect, the
// file opened must be that one (DOS_ERR_CHANGED otherwise). Links, FIFOs and
// devices are refused (DOS_ERR_ACCESS) and never opened.
[[nodiscard]] dos_result dos_open_read_at(const dos_dir* dir, const char* name,
                                          const dos_file_id* expect, int mode, dos_stream* s,
                                          dos_file_info* info);

// Status of the file that the open stream s reads or writes.
[[nodiscard]] dos_result dos_status_of(const dos_stream* s, dos_file_info* info);

// Creates the file name in dir, which must not exist, private to the owner: an
// entry of that name in any case counts as existing (DOS_ERR_EXISTS) and no link
// in its place is followed.
[[nodiscard]] dos_result dos_create_new_at(const dos_dir* dir, const char* name, int mode,
                                           dos_stream* s);
// The same for a temporary file: it is registered in slot of the registry
// (dos_process.h), with the signals held, so that an early end deletes it.
[[nodiscard]] dos_result dos_create_temp_at(const dos_dir* dir, const char* name, int slot,
                                            int mode, dos_stream* s);

// Writes out what s still buffers, then gives its file the owner and group of like
// where the process may set them and then like's mode (the special bits after
// the owner, who would clear them); the set-user-id and set-group-id bits only
// when the file got both the owner and the group of like. Returns 0 or
// DOS_ERR_WRITE.
[[nodiscard]] dos_result dos_take_attributes(dos_stream* s, const dos_file_info* like);

// true when the running user may write the file, or owns it (then its owner-write
// bit is the DOS read-only attribute, which the owner may change).
[[nodiscard]] bool dos_may_replace_at(const dos_dir* dir, const char* name,
                                      const dos_file_info* info);

// true when dir is sticky and neither the file info nor dir belongs to the
// running user, who is not root: the file may then be neither renamed over nor
// deleted there, nor may a second name of it that the process makes.
[[nodiscard]] bool dos_sticky_keeps_at(const dos_dir* dir, const dos_file_info* info);

// Deletes the entry name of dir (not a directory).
[[nodiscard]] dos_result dos_delete_at(const dos_dir* dir, const char* name);
// Gives the file from a second name to, registered in slot of the registry as
// dos_create_temp_at registers a temporary file. DOS_ERR_EXISTS when an entry
// of that name in any case exists, DOS_ERR_NO_LINKS where the file system keeps
// no second names, DOS_ERR_LINK_REFUSED where it keeps them but refuses one for
// this file (another user's file under protected links, a file with as many
// names as it may have; a file system without links may say so too).
[[nodiscard]] dos_result dos_link_temp_at(const dos_dir* dir, const char* from, const char* to,
                                          int slot);
// Gives the file from a second name to, which is not registered: as
// dos_link_temp_at otherwise.
[[nodiscard]] dos_result dos_link_new_at(const dos_dir* dir, const char* from, const char* to);
// Renames from to to; with replace an existing file to is replaced in one atomic
// step, else the rename fails with DOS_ERR_EXISTS when to exists.
[[nodiscard]] dos_result dos_rename_at(const dos_dir* dir, const char* from, const char* to,
                                       bool replace);
// Renames from over the file to in one atomic step when to is still the version
// expect (dos_same_version with change_time), looked at after the fault hook and
// just before the rename: DOS_ERR_CHANGED when another entry or none has the
// name, DOS_ERR_MODIFIED when the file was written since.
[[nodiscard]] dos_result dos_replace_at(const dos_dir* dir, const char* from, const char* to,
                                        const dos_file_info* expect, bool change_time);

#endif
