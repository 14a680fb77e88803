// tests/dos_memory_test.cpp - the allocation wrapper and its fail-after-N hook.
#include "platform/dos_memory.h"

#include <gtest/gtest.h>

TEST(DosMemory, HookFailsAfterNAndStaysFailing) {
    dos_fail_alloc_after(2);
    void* a = dos_alloc(16);
    void* b = dos_realloc(nullptr, 16);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(dos_alloc(16), nullptr);
    EXPECT_EQ(dos_realloc(a, 32), nullptr);  // a is still valid after a failed realloc
    dos_fail_alloc_after(-1);
    void* c = dos_alloc(0);
    EXPECT_NE(c, nullptr);
    a = dos_realloc(a, 64);
    EXPECT_NE(a, nullptr);
    dos_free(a);
    dos_free(b);
    dos_free(c);
    dos_free(nullptr);
}

TEST(DosMemory, HookAtZeroFailsTheNextAllocation) {
    dos_fail_alloc_after(0);
    EXPECT_EQ(dos_alloc(1), nullptr);
    dos_fail_alloc_after(-1);
    void* p = dos_alloc(1);
    EXPECT_NE(p, nullptr);
    dos_free(p);
}
