// platform/dos_memory.cpp - the allocation wrapper and its fail-after-N hook.
// Tests set the hook to reach the out-of-memory paths without exhausting the host.
// Threads allocate at once, so the count is an atomic: each allocation takes one
// of the remaining successes, and once none is left every allocation fails.
#include "platform/dos_memory.h"

#include <atomic>
#include <cstdlib>

struct memory_state {
    std::atomic<int> fail_after;   // allocations still to succeed before all fail; < 0: hook off
};

static memory_state mem = {{-1}};

// Decides whether the allocation in hand is made to fail by the test hook.
static int hook_says_fail() {
    int left = mem.fail_after.load(std::memory_order_relaxed);
    while (left > 0) {
        if (mem.fail_after.compare_exchange_weak(left, left - 1))
            return 0;
    }
    return left == 0;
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

void dos_fail_alloc_after(int n) { mem.fail_after.store(n < 0 ? -1 : n); }

void* dos_grow(void* block, int* room, int step, size_t entry_size) {
    size_t want = (static_cast<size_t>(*room) + static_cast<size_t>(step)) * entry_size;
    void* grown = dos_realloc(block, want);
    if (grown != nullptr) {
        *room += step;
    }
    return grown;
}
