// platform/dos_fault.cpp - the test hook of the host calls. Off, it costs one
// test of a null pointer and one of a counter per call.
#include "platform/dos_fault.h"

#include <cerrno>

struct fault_state {
    int countdown[DOS_CALL_KINDS];   // calls until the failing one; 0: off
    int error[DOS_CALL_KINDS];       // errno of the failing call
    void (*hook)(dos_call_kind, void*);
    void* hook_ctx;
};

static fault_state faults;

void dos_fail_call(dos_call_kind kind, int n, int err) {
    faults.countdown[kind] = n > 0 ? n : 0;
    faults.error[kind] = err;
}

void dos_set_call_hook(void (*hook)(dos_call_kind, void*), void* ctx) {
    faults.hook = hook;
    faults.hook_ctx = ctx;
}

void dos_clear_faults() { faults = fault_state{}; }

bool dos_call_fails(dos_call_kind kind) {
    if (faults.hook)
        faults.hook(kind, faults.hook_ctx);
    if (faults.countdown[kind] == 0 || --faults.countdown[kind] != 0)
        return false;
    errno = faults.error[kind];
    return true;
}
