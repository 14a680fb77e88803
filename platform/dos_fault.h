// platform/dos_fault.h - the test hook of the host calls, like the allocation hook:
// the Nth call of a kind fails with a chosen host error, and a callback may run
// before every call of a kind (to change the tree at the worst moment).
#ifndef PLATFORM_DOS_FAULT_H
#define PLATFORM_DOS_FAULT_H

enum dos_call_kind {
    DOS_CALL_CREATE = 0,   // a file is created
    DOS_CALL_WRITE,        // bytes are written to a file
    DOS_CALL_CLOSE,        // a written file is closed
    DOS_CALL_LINK,         // a second name is made for a file
    DOS_CALL_RENAME,       // an entry is renamed
    DOS_CALL_DELETE,       // an entry is deleted
    DOS_CALL_STATUS,       // the status of an entry is queried
    DOS_CALL_READ_DIR,     // a directory is read
    DOS_CALL_THREAD,       // a thread is started
    DOS_CALL_KINDS
};

// Calls first to first + count - 1 of kind from now on (1: the next one) fail
// with the host error err (an errno value); count <= 0 switches that kind off.
void dos_fail_call(dos_call_kind kind, int first, int count, int err);
// From now on only the calls on an entry whose name begins with prefix count
// and fail, so that a failure aims at one file's steps whichever thread takes
// them; null counts every call again (the default).
void dos_fail_calls_named(const char* prefix);
// hook runs before every call of every kind with ctx; null switches it off.
void dos_set_call_hook(void (*hook)(dos_call_kind kind, void* ctx), void* ctx);
// Switches every failure and the hook off.
void dos_clear_faults();

// For the platform layer: runs the hook and tells whether the call in hand, on
// the entry name where it names one, must fail; errno is then set to the chosen
// error.
[[nodiscard]] bool dos_call_fails(dos_call_kind kind, const char* name = nullptr);

#endif
