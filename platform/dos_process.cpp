// platform/dos_process.cpp - early ends of the process that leave no temporary file.
// The handler may run between any two instructions, so it only reads a host path that
// registration prepared beforehand and calls async-signal-safe functions.
#include "platform/dos_process.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_path.h"

struct process_state {
    volatile sig_atomic_t armed;   // temp_host names a file to delete on an early end
    char temp_host[DOS_PATH_MAX];  // host path of the registered file
};

static process_state proc;

static const int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};

static void delete_registered() {
    if (proc.armed)
        unlink(proc.temp_host);
}

// Deletes the file, then ends the process by the signal itself, so that the parent
// sees the usual 128 + signal status.
static void on_signal(int sig) {
    delete_registered();
    proc.armed = 0;
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

static void signal_set(sigset_t* set) {
    sigemptyset(set);
    for (int sig : cleanup_signals)
        sigaddset(set, sig);
}

void dos_install_signal_cleanup() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    signal_set(&sa.sa_mask);
    for (int sig : cleanup_signals) {
        struct sigaction old;
        // A signal that the parent ignores (a background job's SIGINT) stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &sa, nullptr);
    }
}

int dos_register_temp(const char* path) {
    char host[DOS_PATH_MAX];
    if (path && dos_host_path(path, host, nullptr) != DOS_OK)
        return DOS_ERR_TOO_LONG;
    // Disarmed while the buffer changes, so the handler never reads a half-written path.
    proc.armed = 0;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    if (!path)
        return DOS_OK;
    strcpy(proc.temp_host, host);
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    proc.armed = 1;
    return DOS_OK;
}

void dos_hold_signals() {
    sigset_t set;
    signal_set(&set);
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void dos_release_signals() {
    sigset_t set;
    signal_set(&set);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void dos_exit(int status) {
    fflush(stdout);
    fflush(stderr);
    dos_hold_signals();
    delete_registered();
    proc.armed = 0;
    exit(status);
}
