// platform/dos_whole.h - small files read whole, and host paths made absolute.
// For the configuration files that kolv reads beside the sources: a file is
// only ever read, no link is followed and a FIFO in its place never blocks.
#ifndef PLATFORM_DOS_WHOLE_H
#define PLATFORM_DOS_WHOLE_H

#include <cstddef>

#include "platform/dos_dir.h"
#include "platform/dos_status.h"

// Reads the plain file named exactly name in dir whole into buf, which has
// room for cap + 1 bytes, and sets *len. Returns 0; DOS_ERR_NOT_FOUND when
// there is no entry of that name; DOS_ERR_TOO_LONG when the file holds more
// than cap bytes; DOS_ERR_ACCESS for a link or anything but a plain file, or a
// file that may not be read or that no descriptor or memory was left to open
// (an entry that is not there is DOS_ERR_NOT_FOUND also then); DOS_ERR_READ
// after a failed read.
[[nodiscard]] dos_result dos_read_whole_at(const dos_dir* dir, const char* name, char* buf,
                                           size_t cap, size_t* len);
// The same for the host path host_path; a link in its last part is not followed.
[[nodiscard]] dos_result dos_read_whole_host(const char* host_path, char* buf, size_t cap,
                                             size_t* len);

// Whether name, a path that holds a '\' or begins with a drive ("c:"), names
// an entry on the host as it is spelt, those bytes and all, where DOS reads them
// as path syntax: on POSIX an entry whose name holds them ("..\x.c" in the
// current directory), a link in the last part not followed; never on Windows,
// where they mean what they mean to DOS.
[[nodiscard]] bool dos_host_names_entry(const char* name);

// Writes the host's current directory, an absolute host path, into buf.
// Returns 0, or DOS_ERR_TOO_LONG when it does not fit cap.
[[nodiscard]] dos_result dos_host_current_dir(char* buf, int cap);

// Writes the host path host_path made absolute into buf: one that does not
// begin with '/' is put below the current directory. (On Windows it is the
// full path, '\' and '/' both separating, in the form of dos_host_current_dir.)
// Returns 0, or DOS_ERR_TOO_LONG when it does not fit cap.
[[nodiscard]] dos_result dos_host_path_absolute(const char* host_path, char* buf, int cap);

// The length of the root that the absolute host path host_path begins with,
// before the '/' of its first part: 0 on POSIX, where the root is that '/'; on
// Windows 2 for a drive ("C:") and that of "//server/share" for a share.
[[nodiscard]] size_t dos_host_root(const char* host_path);

// Writes the host path of the DOS path dos_path into buf as dos_host_name does,
// made absolute: a relative one is put below the current directory. Returns 0
// or DOS_ERR_TOO_LONG.
[[nodiscard]] dos_result dos_host_absolute(const char* dos_path, char* buf, int cap);

#endif
