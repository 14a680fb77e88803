// platform/dos_process_win32.cpp - early ends of the process on Windows that leave
// no temporary file. Ctrl-C, Ctrl-Break and the closing of the console reach the
// process as a call of its handler on a thread of their own; the handler waits
// for every hold of the other threads to end (a hold keeps a sequence of renames
// whole, as a blocked signal does on POSIX), deletes every registered file and
// ends the process with the status of an interrupt.
#include "platform/dos_process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_wide.h"

enum {
    TEMP_FREE = 0,      // the slot names nothing
    TEMP_CREATING = 1,  // the file of that name is being created or deleted: wait for the outcome
    TEMP_ARMED = 2,     // the slot names a file of this process to delete
};

struct temp_slot {
    std::atomic<int> state;         // TEMP_ code
    wchar_t temp_path[DOS_WIDE_MAX];  // its full path
};

struct process_state {
    temp_slot slots[DOS_REGISTRY_SLOTS];
    std::atomic<int> closing;       // the process is ending: no slot may be armed anew
    SRWLOCK holds;                  // shared by every hold, taken whole by the handler
};

static process_state proc = {{}, {0}, SRWLOCK_INIT};

// A thread that holds the signals for good (a worker) takes no part in the holds:
// an early end never waits for it, as a signal on POSIX never goes to it.
static thread_local bool held_for_good = false;
static thread_local int hold_depth = 0;

// The status of a process that Ctrl-C ended, as the console shows it.
static const UINT interrupted_status = 0xC000013A;

static void delete_file(const wchar_t* path) {
    if (DeleteFileW(path))
        return;
    DWORD attr = GetFileAttributesW(path);
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesW(path, attr & ~FILE_ATTRIBUTE_READONLY);
        DeleteFileW(path);
    }
}

// Closes the registry, then deletes every armed file; a slot that is being armed
// or deleted is waited for, since its thread runs on meanwhile.
static void delete_registered() {
    proc.closing.store(1);
    for (temp_slot& slot : proc.slots) {
        int state = TEMP_ARMED;
        while (!slot.state.compare_exchange_weak(state, TEMP_FREE) && state != TEMP_FREE) {
            if (state == TEMP_CREATING)
                Sleep(0);
            state = TEMP_ARMED;
        }
        if (state == TEMP_ARMED)
            delete_file(slot.temp_path);
    }
}

// A console event whose handler waits for the holds to end.
static std::atomic<bool> event_waiting{false};

static BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    event_waiting.store(true);
    AcquireSRWLockExclusive(&proc.holds);
    delete_registered();
    TerminateProcess(GetCurrentProcess(), interrupted_status);
    return TRUE;
}

void dos_install_signal_cleanup() { SetConsoleCtrlHandler(on_console_event, TRUE); }

static void arm(int slot, const wchar_t* path) {
    temp_slot* t = &proc.slots[slot];
    t->state.store(TEMP_FREE);
    if (!path)
        return;
    wcscpy(t->temp_path, path);
    t->state.store(TEMP_ARMED);
}

bool dos_claim_temp_path(int slot, const wchar_t* path) {
    temp_slot* t = &proc.slots[slot];
    if (proc.closing.load() || wcslen(path) >= DOS_WIDE_MAX)
        return false;
    wcscpy(t->temp_path, path);
    t->state.store(TEMP_CREATING);
    if (proc.closing.load()) {
        t->state.store(TEMP_FREE);
        return false;
    }
    return true;
}

// The full path of name in the directory that dirfd holds open, into path.
static bool path_in(int dirfd, const char* name, wchar_t* path) {
    if (!dos_handle_path(dos_to_handle(dirfd), path))
        return false;
    size_t n = wcslen(path);
    path[n++] = L'\\';
    return dos_to_wide(name, path + n, DOS_WIDE_MAX - (int)n);
}

bool dos_claim_temp(int slot, int dirfd, const char* name) {
    static thread_local wchar_t path[DOS_WIDE_MAX];
    return path_in(dirfd, name, path) && dos_claim_temp_path(slot, path);
}

void dos_settle_temp(int slot, bool created) {
    proc.slots[slot].state.store(created ? TEMP_ARMED : TEMP_FREE);
}

void dos_clear_temp(int slot) { proc.slots[slot].state.store(TEMP_FREE); }

bool dos_take_temp(int slot) {
    int armed = TEMP_ARMED;
    return proc.slots[slot].state.compare_exchange_strong(armed, TEMP_CREATING);
}

void dos_register_temp_at(const dos_dir* dir, const char* name) {
    static thread_local wchar_t path[DOS_WIDE_MAX];
    if (!name || dos_wide_entry(dir, name, path) != DOS_OK) {
        arm(0, nullptr);
        return;
    }
    arm(0, path);
}

// A standard handle that is missing is set to NUL, so that a stream the program
// opens on it reads nothing and writes nowhere. Handles are not numbered like
// descriptors, so no file that the program opens can take a missing one's place;
// the C library's stream of a missing handle stays without a file, and its
// messages are lost as on NUL. Standard output and standard error are binary: the
// messages hold their line ends as they are written, and a CR LF that the
// formatting kept stays one.
bool dos_guard_std_descriptors() {
    static const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (DWORD id : ids) {
        HANDLE h = GetStdHandle(id);
        if (h != nullptr && h != INVALID_HANDLE_VALUE)
            continue;
        HANDLE null_h = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
        if (null_h == INVALID_HANDLE_VALUE || !SetStdHandle(id, null_h))
            return false;
    }
    if (_fileno(stdout) >= 0)
        _setmode(_fileno(stdout), _O_BINARY);
    if (_fileno(stderr) >= 0)
        _setmode(_fileno(stderr), _O_BINARY);
    return true;
}

// The arguments stay those of the C run time where the command line cannot be
// split, an argument is no valid text, or the two splits give different counts.
void dos_program_arguments(int* argc, char*** argv) {
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide)
        return;
    size_t bytes = 0;
    for (int i = 0; i < n; i++) {
        int len = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide[i], -1, nullptr, 0,
                                      nullptr, nullptr);
        if (len <= 0) {
            LocalFree(wide);
            return;
        }
        bytes += (size_t)len;
    }
    // One block for the whole process: the pointers, then the texts.
    char** args = n == *argc ? (char**)std::malloc((n + 1) * sizeof(char*) + bytes) : nullptr;
    if (!args) {
        LocalFree(wide);
        return;
    }
    char* text = (char*)(args + n + 1);
    for (int i = 0; i < n; i++) {
        args[i] = text;
        int len = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide[i], -1, text,
                                      (int)bytes, nullptr, nullptr);
        text += len;
        bytes -= (size_t)len;
    }
    args[n] = nullptr;
    LocalFree(wide);
    *argv = args;
}

// A write past a size limit is a write error on this host already.
void dos_ignore_size_limit_signal() {}

void dos_hold_signals() {
    if (held_for_good || hold_depth++ > 0)
        return;
    AcquireSRWLockShared(&proc.holds);
}

void dos_release_signals() {
    if (held_for_good || hold_depth == 0 || --hold_depth > 0)
        return;
    ReleaseSRWLockShared(&proc.holds);
}

bool dos_signal_pending() { return event_waiting.load(); }

void dos_hold_signals_for_good() {
    if (hold_depth > 0)
        ReleaseSRWLockShared(&proc.holds);
    held_for_good = true;
}

int dos_processors_online() {
    DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return n < 1 ? 1 : n > 1024 ? 1024 : (int)n;
}

int dos_open_files_limit() { return 1 << 20; }  // handles have no such limit

void dos_exit(int status) {
    fflush(stdout);
    fflush(stderr);
    dos_hold_signals();
    delete_registered();
    exit(status);
}
