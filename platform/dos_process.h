// platform/dos_process.h - ending the process safely.
// One temporary file can be registered; an early end (a fatal error, SIGINT,
// SIGTERM, SIGHUP) deletes it, so no half-written file is left behind.
#ifndef PLATFORM_DOS_PROCESS_H
#define PLATFORM_DOS_PROCESS_H

// Installs the handlers for SIGINT, SIGTERM and SIGHUP: each deletes the registered
// file and ends the process with status 128 + the signal number.
void dos_install_signal_cleanup();
// Registers the DOS path of the file to delete on an early end; null clears it.
// Register only after the file was created (so a name that someone else holds is
// never deleted) and clear it once the file is renamed or deleted. The host path is
// resolved here, once, for the handler. Returns 0, or DOS_ERR_TOO_LONG.
int dos_register_temp(const char* path);
// Holds the three signals back until dos_release_signals, so that a sequence of
// renames is not cut in the middle.
void dos_hold_signals();
void dos_release_signals();
// Deletes the registered file, flushes the console streams and ends the process.
[[noreturn]] void dos_exit(int status);

#endif
