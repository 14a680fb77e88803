// platform/dos_wide.h - for the Windows files of the platform layer only: names
// between the program's bytes (UTF-8) and the host's UTF-16, host paths in the
// long form (\\?\) that every call takes, and the DOS result of a host error.
#ifndef PLATFORM_DOS_WIDE_H
#define PLATFORM_DOS_WIDE_H

#include <windows.h>

#include "platform/dos_dir.h"
#include "platform/dos_status.h"

enum {
    DOS_WIDE_MAX = 32768,  // longest host path in UTF-16 units, NUL included
};

// A file handle as the int that streams and directories keep, and back. Handles
// of the host fit 32 bits and widen back by sign, so the round trip is exact.
inline int dos_from_handle(HANDLE h) { return (int)(INT_PTR)h; }
inline HANDLE dos_to_handle(int fd) { return (HANDLE)(INT_PTR)fd; }

// UTF-8 into UTF-16 (cap units) and back (cap bytes). false when it does not fit or
// is no valid text: such a name is never formed, and never cut.
[[nodiscard]] bool dos_to_wide(const char* s, wchar_t* out, int cap);
[[nodiscard]] bool dos_from_wide(const wchar_t* s, int len, char* out, int cap);

// The host path of path (a DOS path in UTF-8: drive letters are real drives, '\'
// and '/' separate) as a full path in the long form, into out (DOS_WIDE_MAX units).
[[nodiscard]] dos_result dos_wide_path(const char* path, wchar_t* out);
// The full path of the entry name in the open directory dir, into out.
[[nodiscard]] dos_result dos_wide_entry(const dos_dir* dir, const char* name, wchar_t* out);

// Opens the plain file at the full path wide for reading as s: a link, a
// directory or a device there is refused (DOS_ERR_ACCESS) and never read.
[[nodiscard]] dos_result dos_win32_open_file(const wchar_t* wide, int mode, dos_stream* s);

// When an entry lies at the full path path (no wildcards), writes its name as
// spelt on disk over name (len bytes) and returns true; the file system matches
// the last component without regard to case. A spelling of another length, or
// one that differs by more than ASCII case, leaves name as it is.
[[nodiscard]] bool dos_spelling_at(const wchar_t* path, char* name, size_t len);

// The full path, long form, of the file or directory that h holds open.
[[nodiscard]] bool dos_handle_path(HANDLE h, wchar_t* out);

// The DOS result of the host error err (GetLastError) of a file operation; that of
// an errno value (the fault hook's) is dos_host_error's.
[[nodiscard]] dos_result dos_win32_error(DWORD err);

// For a file that a thread creates in slot: dos_claim_temp with the file's full
// path (dos_process_win32.cpp).
[[nodiscard]] bool dos_claim_temp_path(int slot, const wchar_t* path);

// The kind of an entry with attributes attr: a reparse point (a link or a junction)
// is a link, a device is a system entry.
[[nodiscard]] dos_kind dos_kind_of(DWORD attr);
// The mode that the update reads for an entry with attributes attr: the owner-write
// bit 0200 clear for a read-only one, the attributes themselves from bit 16 up.
[[nodiscard]] unsigned dos_mode_of(DWORD attr);

#endif
