// platform/dos_listing_win32.cpp - the case-blind lookup of a name on Windows,
// where the file system matches names without regard to case itself: one lookup
// of the name gives the entry's spelling, and no index of a listing is kept.
#include "platform/dos_listing.h"

#include <windows.h>

#include <cstring>

#include "platform/dos_wide.h"

bool dos_listing_find(int dirfd, char* name, int len) {
    static thread_local wchar_t path[DOS_WIDE_MAX];
    if (std::strpbrk(name, "*?/\\") || !dos_handle_path(dos_to_handle(dirfd), path))
        return false;
    size_t n = wcslen(path);
    path[n++] = L'\\';
    if (!dos_to_wide(name, path + n, DOS_WIDE_MAX - (int)n))
        return false;
    return dos_spelling_at(path, name, (size_t)len);
}

int dos_listing_reads() { return 0; }

dos_listing_mark dos_listing_before_at(int) { return dos_listing_mark{true, false}; }
dos_listing_mark dos_listing_before(const char*) { return dos_listing_mark{true, false}; }

bool dos_listing_find_in(int dirfd, const dos_file_id*, char* name, int len) {
    return dos_listing_find(dirfd, name, len);
}

bool dos_listing_find_spelt_in(int dirfd, const dos_file_id*, char* name, int len) {
    return dos_listing_find(dirfd, name, len);
}

void dos_listing_added(const char*, dos_listing_mark) {}
dos_listing_mark dos_listing_enter_at(int, const dos_file_id*) { return dos_listing_mark{true, false}; }
void dos_listing_changed_at(int, const dos_file_id*, const char*, const char*, dos_listing_mark) {}
