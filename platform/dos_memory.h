// platform/dos_memory.h - the allocation wrapper of the whole program.
// Every heap block goes through here, so that tests can make the next
// allocations fail and reach the out-of-memory paths.
#ifndef PLATFORM_DOS_MEMORY_H
#define PLATFORM_DOS_MEMORY_H

#include <cstddef>

// malloc and realloc that return null on failure (or when the test hook says so).
[[nodiscard]] void* dos_alloc(size_t size);
[[nodiscard]] void* dos_realloc(void* p, size_t size);
void dos_free(void* p);
// Gives block (room for *room entries of entry_size bytes) step entries more,
// keeping its contents: returns the grown block with *room raised, or null with
// block and *room unchanged when memory runs out.
[[nodiscard]] void* dos_grow(void* block, int* room, int step, size_t entry_size);
// Test hook: the allocation after the next n succeed fails, and every one after it;
// n < 0 switches the hook off (the default).
void dos_fail_alloc_after(int n);

#endif
