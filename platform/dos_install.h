// platform/dos_install.h - putting a program file in place in one step.
// The copy goes to a fresh temporary file beside the target and is renamed over it
// only once it is complete, so the target holds its old text or the whole new one.
#ifndef PLATFORM_DOS_INSTALL_H
#define PLATFORM_DOS_INSTALL_H

#include "platform/dos_status.h"
#include "platform/dos_stream.h"

struct dos_install {
    int dir;                        // host descriptor of the target's directory, -1 when closed
    char name[DOS_NAME_MAX + 1];    // the target's name there, as the entry is spelt
    char temp[DOS_NAME_MAX + 1];    // the temporary file's name there, "" when there is none
    unsigned bits;                  // permission bits of the image, given to the copy
};

// Creates the temporary file for a copy of the open stream image to target_path and
// opens it as the binary output stream out. Its name is the target's with the
// extension .$00 to .$99, the first that no entry holds in any case; it is created
// exclusively and never through a link. A target that exists but is not a plain
// file, that the process may not write, or that is the image itself (the same
// path, or another name of the same file) is refused with DOS_ERR_ACCESS.
// Returns 0, or a DOS_ERR_ code with nothing created and inst closed.
[[nodiscard]] dos_result dos_install_begin(const char* target_path, const dos_stream* image,
                                           dos_install* inst, dos_stream* out);

// Ends the copy. When complete is set, out is flushed, given the image's bits, forced
// to disk and closed, and then renamed over the target; any failure on that road
// gives DOS_ERR_WRITE (or DOS_ERR_ACCESS for the rename) and the target stays as it
// was. When it is not, or after a failure, out is closed and the temporary file
// deleted. Either way inst is closed afterwards. Returns 0 or a DOS_ERR_ code.
[[nodiscard]] dos_result dos_install_finish(dos_install* inst, dos_stream* out, bool complete);

#endif
