// platform/dos_path.h - DOS paths to host paths, inside the platform layer only.
// '\' and '/' separate, "x:" names the one host tree, and a component with no entry
// of exactly its name takes the entry that equals it ignoring ASCII case.
#ifndef PLATFORM_DOS_PATH_H
#define PLATFORM_DOS_PATH_H

#include "platform/dos_dir.h"
#include "platform/dos_name.h"
#include "platform/dos_status.h"

struct dos_path_entry {
    dos_kind kind;        // what the path resolved to
    unsigned mode;        // its host permission bits
    long long size;       // its size in bytes
};

// Writes the host path of dos_path into host (DOS_PATH_MAX bytes) and, when entry is
// not null, what lies there (the last component's link is not followed). Components
// that do not exist stay as written. Returns 0, or DOS_ERR_TOO_LONG when dos_path
// does not fit DOS_PATH_MAX; the result is never cut.
[[nodiscard]] dos_result dos_host_path(const char* dos_path, char* host, dos_path_entry* entry);


// The DOS result of the host error err of a file operation.
[[nodiscard]] dos_result dos_host_error(int err);

#endif
