// platform/dos_status.h - result codes of the DOS services.
// Every platform call returns 0 or one of these; callers never see errno.
#ifndef PLATFORM_DOS_STATUS_H
#define PLATFORM_DOS_STATUS_H

enum dos_result : int {
    DOS_OK = 0,
    DOS_ERR_NOT_FOUND = -2,    // no such file or directory
    DOS_ERR_NO_MORE = -18,     // find next: no further entry
    DOS_ERR_ACCESS = -5,       // refused: read-only, a directory, a link, a FIFO, no right
    DOS_ERR_EXISTS = -80,      // the target name is taken
    DOS_ERR_TOO_LONG = -100,   // a path or name that does not fit the host's limits
    DOS_ERR_READ = -101,       // a host read failed
    DOS_ERR_WRITE = -102,      // a host write failed (disk full, file size limit)
    DOS_ERR_NO_MEMORY = -8,    // an allocation failed
    DOS_ERR_CHANGED = -103,    // the entry is no longer the one that was found
    DOS_ERR_NO_LINKS = -104,   // the file system keeps no second name of a file
    DOS_ERR_LINK_REFUSED = -105,  // no second name of this file may be made here
    DOS_ERR_MODIFIED = -106,   // the file was written since it was read
};

enum {
    DOS_PATH_MAX = 4096,       // longest path, terminating NUL included
    DOS_NAME_MAX = 255,        // longest name of one entry, without the NUL
};

#endif
