// platform/dos_process.cpp - early ends of the process that leave no temporary file.
// The handler may run between any two instructions, so it only reads a host path that
// registration prepared beforehand and calls async-signal-safe functions.
#include "platform/dos_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_path.h"

struct process_state {
    volatile sig_atomic_t armed;   // temp_dir and temp_name name a file to delete
    int temp_dir;                  // the directory it lies in (AT_FDCWD: temp_name is a path)
    char temp_name[DOS_PATH_MAX];  // its name there
};

static process_state proc;

// A broken pipe on standard output ends the run as an interrupt does.
static const int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

static void delete_registered() {
    if (proc.armed)
        unlinkat(proc.temp_dir, proc.temp_name, 0);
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

// Disarmed while the buffer changes, so the handler never reads a half-written name.
static void arm(int dirfd, const char* name) {
    proc.armed = 0;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    if (!name)
        return;
    proc.temp_dir = dirfd;
    strcpy(proc.temp_name, name);
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    proc.armed = 1;
}

dos_result dos_register_temp(const char* path) {
    char host[DOS_PATH_MAX];
    if (path && dos_host_path(path, host, nullptr) != DOS_OK)
        return DOS_ERR_TOO_LONG;
    arm(AT_FDCWD, path ? host : nullptr);
    return DOS_OK;
}

void dos_register_temp_at(const dos_dir* dir, const char* name) { arm(dir->handle, name); }

bool dos_guard_std_descriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is the one that is missing.
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd != fd) {
            if (null_fd >= 0)
                close(null_fd);
            return false;
        }
    }
    return true;
}

void dos_ignore_size_limit_signal() { signal(SIGXFSZ, SIG_IGN); }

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
