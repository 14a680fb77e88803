// platform/dos_process.cpp - early ends of the process that leave no temporary file.
// The handler may run between any two instructions, so it only reads host names that
// registration prepared beforehand and calls async-signal-safe functions. Each slot
// of the registry belongs to one thread at a time; its state is a lock-free atomic,
// so the handler, on whichever thread it runs, sees a name only once it is whole.
#include "platform/dos_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>


enum {
    TEMP_FREE = 0,      // the slot names nothing
    TEMP_CREATING = 1,  // the file of that name is being created or deleted: wait for the outcome
    TEMP_ARMED = 2,     // the slot names a file of this process to delete
};

struct temp_slot {
    std::atomic<int> state;        // TEMP_ code
    int temp_dir;                  // the directory it lies in
    char temp_name[DOS_PATH_MAX];  // its name there
};

struct process_state {
    temp_slot slots[DOS_REGISTRY_SLOTS];
    std::atomic<int> closing;      // the process is ending: no slot may be armed anew
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots");

static process_state proc;

// A thread that holds the signals for good (a worker) never releases them.
static thread_local bool held_for_good = false;

// A broken pipe on standard output ends the run as an interrupt does.
static const int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Closes the registry, then deletes every armed file. A slot that is being armed or
// deleted is waited for: its thread holds the signals, so it is not this one, and
// between the two states it only creates or deletes the file. Each armed file is
// taken from its slot before it is deleted, so that its own thread, which may run
// on, never deletes that name a second time: by then it may be another file.
static void delete_registered() {
    proc.closing.store(1);
    for (temp_slot& slot : proc.slots) {
        int state = TEMP_ARMED;
        while (!slot.state.compare_exchange_weak(state, TEMP_FREE) && state != TEMP_FREE) {
            state = TEMP_ARMED;
        }
        if (state == TEMP_ARMED)
            unlinkat(slot.temp_dir, slot.temp_name, 0);
    }
}

// Deletes the file, then ends the process by the signal itself, so that the parent
// sees the usual 128 + signal status.
static void on_signal(int sig) {
    delete_registered();
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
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
static void arm(int slot, int dirfd, const char* name) {
    temp_slot* t = &proc.slots[slot];
    t->state.store(TEMP_FREE);
    if (!name)
        return;
    t->temp_dir = dirfd;
    strcpy(t->temp_name, name);
    t->state.store(TEMP_ARMED);
}

bool dos_claim_temp(int slot, int dirfd, const char* name) {
    temp_slot* t = &proc.slots[slot];
    if (proc.closing.load())
        return false;
    t->temp_dir = dirfd;
    strcpy(t->temp_name, name);
    t->state.store(TEMP_CREATING);
    // The handler closes the registry before it reads a slot, so one of the two
    // sees the other: either it waits for this slot, or the file is not made.
    if (proc.closing.load()) {
        t->state.store(TEMP_FREE);
        return false;
    }
    return true;
}

void dos_settle_temp(int slot, bool created) {
    proc.slots[slot].state.store(created ? TEMP_ARMED : TEMP_FREE);
}

void dos_clear_temp(int slot) { proc.slots[slot].state.store(TEMP_FREE); }

bool dos_take_temp(int slot) {
    int armed = TEMP_ARMED;
    return proc.slots[slot].state.compare_exchange_strong(armed, TEMP_CREATING);
}

void dos_register_temp_at(const dos_dir* dir, const char* name) { arm(0, dir->handle, name); }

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

// The arguments are bytes already, which the program takes as they are.
void dos_program_arguments(int*, char***) {}

void dos_ignore_size_limit_signal() { signal(SIGXFSZ, SIG_IGN); }

// Holds nest: only the outermost changes the mask, and its release gives back the
// mask that the thread had before, so that a signal the caller blocked stays so.
static thread_local int hold_depth = 0;
static thread_local sigset_t mask_before_hold;

void dos_hold_signals() {
    if (hold_depth++ > 0)
        return;
    sigset_t set;
    signal_set(&set);
    pthread_sigmask(SIG_BLOCK, &set, &mask_before_hold);
}

void dos_release_signals() {
    if (hold_depth == 0 || --hold_depth > 0 || held_for_good)
        return;
    pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

bool dos_signal_pending() {
    sigset_t pending;
    if (sigpending(&pending) != 0)
        return false;
    for (int sig : cleanup_signals) {
        if (sigismember(&pending, sig) == 1)
            return true;
    }
    return false;
}

void dos_hold_signals_for_good() {
    held_for_good = true;
    dos_hold_signals();
}

int dos_processors_online() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : n > 1024 ? 1024 : (int)n;
}

int dos_open_files_limit() {
    const rlim_t most = rlim_t{1} << 20;
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > most)
        return (int)most;
    return (int)rl.rlim_cur;
}

void dos_exit(int status) {
    fflush(stdout);
    fflush(stderr);
    dos_hold_signals();
    delete_registered();
    exit(status);
}
