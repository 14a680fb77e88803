// platform/dos_fault.cpp - the test hook of the host calls. Off, it costs one
// atomic load per call; on, the calls of all threads count under one lock.
#include "platform/dos_fault.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

struct fault_state {
    int seen[DOS_CALL_KINDS];        // calls of each kind since its failure was set
    int first[DOS_CALL_KINDS];       // the first call that fails; 0: off
    int last[DOS_CALL_KINDS];        // the last one
    int error[DOS_CALL_KINDS];       // errno of the failing calls
    void (*hook)(dos_call_kind, void*);
    void* hook_ctx;
    bool named;                      // only calls on names that begin with prefix count
    char prefix[64];
};

static fault_state faults;
static std::mutex faults_lock;
static std::atomic<bool> faults_set{false};  // a failure or the hook is set

static void note_set() {
    bool any = faults.hook != nullptr;
    for (int k = 0; k < DOS_CALL_KINDS; k++)
        any = any || faults.first[k] != 0;
    faults_set.store(any);
}

void dos_fail_call(dos_call_kind kind, int first, int count, int err) {
    std::lock_guard<std::mutex> hold(faults_lock);
    faults.seen[kind] = 0;
    faults.first[kind] = count > 0 && first > 0 ? first : 0;
    faults.last[kind] = first + count - 1;
    faults.error[kind] = err;
    note_set();
}

void dos_set_call_hook(void (*hook)(dos_call_kind, void*), void* ctx) {
    std::lock_guard<std::mutex> hold(faults_lock);
    faults.hook = hook;
    faults.hook_ctx = ctx;
    note_set();
}

void dos_fail_calls_named(const char* prefix) {
    std::lock_guard<std::mutex> hold(faults_lock);
    faults.named = prefix != nullptr;
    std::snprintf(faults.prefix, sizeof faults.prefix, "%s", prefix != nullptr ? prefix : "");
}

void dos_clear_faults() {
    std::lock_guard<std::mutex> hold(faults_lock);
    faults = fault_state{};
    note_set();
}

// The hook runs outside the lock: it may change the tree, and so call the host.
bool dos_call_fails(dos_call_kind kind, const char* name) {
    if (!faults_set.load())
        return false;
    void (*hook)(dos_call_kind, void*);
    void* ctx;
    {
        std::lock_guard<std::mutex> hold(faults_lock);
        hook = faults.hook;
        ctx = faults.hook_ctx;
    }
    if (hook)
        hook(kind, ctx);
    std::lock_guard<std::mutex> hold(faults_lock);
    if (faults.first[kind] == 0)
        return false;
    if (faults.named &&
        (name == nullptr || std::strncmp(name, faults.prefix, std::strlen(faults.prefix)) != 0))
        return false;
    int n = ++faults.seen[kind];
    if (n < faults.first[kind] || n > faults.last[kind])
        return false;
    errno = faults.error[kind];
    return true;
}
