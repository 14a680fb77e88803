// platform/dos_memory.cpp - the allocation wrapper and its fail-after-N hook.
// Tests set the hook to reach the out-of-memory paths without exhausting the host.
#include "platform/dos_memory.h"

#include <cstdlib>

struct memory_state {
    int fail_after;   // allocations still to succeed before all fail; < 0: hook off
};

static memory_state mem = {-1};

// Decides whether the allocation in hand is made to fail by the test hook.
static int hook_says_fail() {
    if (mem.fail_after < 0)
        return 0;
    if (mem.fail_after == 0)
        return 1;
    mem.fail_after--;
    return 0;
}

void* dos_alloc(size_t size) {
    if (hook_says_fail())
        return nullptr;
    // A zero size may give null on the host, which callers would take for a failure.
    return malloc(size ? size : 1);
}

void* dos_realloc(void* p, size_t size) {
    if (hook_says_fail())
        return nullptr;
    return realloc(p, size ? size : 1);
}

void dos_free(void* p) { free(p); }

void dos_fail_alloc_after(int n) { mem.fail_after = n < 0 ? -1 : n; }
