// platform/dos_name.cpp - the on-disk spelling of a resolved name.
// The host path that resolution gives holds the real name as its last component.
#include "platform/dos_name.h"

#include <cstring>

#include "platform/dos_path.h"
#include "platform/dos_status.h"

static size_t dir_length(const char* path) {
    size_t end = path[0] != '\0' && path[1] == ':' ? 2 : 0;
    for (size_t i = end; path[i] != '\0'; i++) {
        if (path[i] == '\\' || path[i] == '/')
            end = i + 1;
    }
    return end;
}

int dos_host_name(const char* path, char* buf, int cap) {
    char host[DOS_PATH_MAX];
    int rc = dos_host_path(path, host, nullptr);
    if (rc != DOS_OK)
        return rc;
    if (std::strlen(host) >= (size_t)cap)
        return DOS_ERR_TOO_LONG;
    std::strcpy(buf, host);
    return DOS_OK;
}

int dos_true_name(const char* path, char* buf, int cap) {
    char host[DOS_PATH_MAX];
    dos_path_entry entry;
    int rc = dos_host_path(path, host, &entry);
    if (rc != DOS_OK)
        return rc;
    if (entry.kind == DOS_KIND_NONE)
        return DOS_ERR_NOT_FOUND;
    const char* slash = std::strrchr(host, '/');
    const char* name = slash != nullptr ? slash + 1 : host;
    size_t dir_len = dir_length(path);
    size_t name_len = std::strlen(name);
    if (name_len == 0 || dir_len + name_len >= (size_t)cap)
        return DOS_ERR_TOO_LONG;
    std::memmove(buf, path, dir_len);
    std::memcpy(buf + dir_len, name, name_len + 1);
    return DOS_OK;
}
