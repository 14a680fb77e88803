// platform/dos_fault.cpp - the test hook of the host calls. Off, it costs two
// tests per call.
#include "platform/dos_fault.h"

#include <cerrno>

struct fault_state {
    int seen[DOS_CALL_KINDS];        // calls of each kind since its failure was set
    int first[DOS_CALL_KINDS];       // the first call that fails; 0: off
    int last[DOS_CALL_KINDS];        // the last one
    int error[DOS_CALL_KINDS];       // errno of the failing calls
    void (*hook)(dos_call_kind, void*);
    void* hook_ctx;
};

static fault_state faults;

void dos_fail_call(dos_call_kind kind, int first, int count, int err) {
    faults.seen[kind] = 0;
    faults.first[kind] = count > 0 && first > 0 ? first : 0;
    faults.last[kind] = first + count - 1;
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
    if (faults.first[kind] == 0)
        return false;
    int n = ++faults.seen[kind];
    if (n < faults.first[kind] || n > faults.last[kind])
        return false;
    errno = faults.error[kind];
    return true;
}
