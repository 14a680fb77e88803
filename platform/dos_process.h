// platform/dos_process.h - ending the process safely.
// Temporary files are registered in a fixed array of slots, one per file in
// flight; an early end (a fatal error, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE)
// deletes every registered file, so no half-written file is left behind.
#ifndef PLATFORM_DOS_PROCESS_H
#define PLATFORM_DOS_PROCESS_H

#include "platform/dos_dir.h"
#include "platform/dos_status.h"

// Makes sure that descriptors 0, 1 and 2 are open, onto /dev/null where one was
// closed, so that no file the program opens takes their place. Call it first.
// Returns false when one could not be opened.
[[nodiscard]] bool dos_guard_std_descriptors();

// Gives the program's arguments as UTF-8 text, the form of every name in the
// program: on Windows those of the command line in UTF-16 replace the ones of
// the C run time, which are in the ANSI code page (where a name may not fit);
// on POSIX they stay as they are. Call it at start-up, before they are read.
void dos_program_arguments(int* argc, char*** argv);

// Makes a write past the file size limit fail (EFBIG, a write error of its
// stream) instead of ending the process by SIGXFSZ, which would leave the
// temporary file behind. Call it at start-up, beside dos_guard_std_descriptors.
void dos_ignore_size_limit_signal();

// Installs the handlers for SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE: each
// deletes the registered file and ends the process by the same signal.
void dos_install_signal_cleanup();
// Registers the entry name of the open directory dir, which must stay open
// while the file is registered, as the file to delete on an early end; null
// clears it. Register only after the file was created (so a name that someone
// else holds is never deleted) and clear it once the file is renamed or deleted.
// It uses slot 0, the main thread's.
void dos_register_temp_at(const dos_dir* dir, const char* name);

enum {
    DOS_TEMP_SLOTS = 129,           // slot 0 is the main thread's; the rest for workers
    DOS_LINK_SLOT = DOS_TEMP_SLOTS, // the second name of an old text on its way to the backup
    DOS_LINK_SLOTS = 65,            // one such name per thread that replaces: main and workers
    DOS_REGISTRY_SLOTS = DOS_LINK_SLOT + DOS_LINK_SLOTS,
};

// For a file that a thread creates in slot (below DOS_REGISTRY_SLOTS): claim the
// slot with the name just before the exclusive creation, then settle it with
// whether the file was made; an early end waits for a claimed slot to settle.
// The claim fails (false) once the process is ending: the file must not be made.
// The thread must hold the signals from the claim to the settlement.
[[nodiscard]] bool dos_claim_temp(int slot, int dirfd, const char* name);
void dos_settle_temp(int slot, bool created);
// Forgets the file of slot: it was renamed or deleted.
void dos_clear_temp(int slot);
// Takes the file of slot for its deletion: true when it was still registered,
// and then the caller deletes it and clears the slot, holding the signals from
// the take to the clear (an early end waits for that slot meanwhile); false when
// an early end has already deleted it, and the name must be left alone.
[[nodiscard]] bool dos_take_temp(int slot);
// Holds those signals back until dos_release_signals, so that a sequence of
// renames is not cut in the middle. Holds nest: the release of the outermost
// hold gives the thread back the signal mask it had before, so a signal that
// was blocked then stays blocked.
void dos_hold_signals();
void dos_release_signals();
// Whether one of those signals waits, held, for the process or the thread.
[[nodiscard]] bool dos_signal_pending();
// Holds them in the calling thread for the rest of its life (a worker thread, so
// that every signal reaches the thread that prints and commits); its later
// releases do nothing.
void dos_hold_signals_for_good();
// The number of processors online, at least 1.
int dos_processors_online();
// How many files the process may hold open at once (its soft limit), at most
// 1 << 20; a large number where the host sets no such limit.
int dos_open_files_limit();
// Deletes the registered file, flushes the console streams and ends the process.
[[noreturn]] void dos_exit(int status);

#endif
