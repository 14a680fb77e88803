// platform/dos_path_common.cpp - the part of DOS paths that is the same on every host.
#include "platform/dos_path.h"

#include <cerrno>

// On POSIX err is the errno of the failed call. On Windows the host's own errors come
// from GetLastError (dos_win32_error); an errno value comes from the fault hook of
// the tests, and means here what it means on POSIX.
dos_result dos_host_error(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return DOS_ERR_NOT_FOUND;
    case EEXIST:
    case ENOTEMPTY:
        return DOS_ERR_EXISTS;
    case ENAMETOOLONG:
        return DOS_ERR_TOO_LONG;
    default:
        return DOS_ERR_ACCESS;
    }
}
