// platform/dos_listing.h - for the platform layer only: the case-blind lookup of a
// name in one host directory, kept as an index of the directory listed last, so that
// the misses of thousands of files in one directory do not each read it whole.
#ifndef PLATFORM_DOS_LISTING_H
#define PLATFORM_DOS_LISTING_H

// Finds in host directory dir ("" for the current one, else ending in '/') the entry
// whose name equals name (len bytes) ignoring ASCII case, the first in byte order if
// several do, and writes its name over name. Returns 1 when one was found.
int dos_listing_find(const char* dir, char* name, int len);

// Tell the index that the platform made or removed the entry at host_path, so that
// its own changes to the directory do not make the index read it again.
void dos_listing_added(const char* host_path);
void dos_listing_removed(const char* host_path);

#endif
