// platform/dos_thread.h - threads that the host may refuse to make.
// The process limit (ulimit -u) or a small address space (ulimit -v) leaves no
// room for another thread; the caller then goes on with the threads it has.
#ifndef PLATFORM_DOS_THREAD_H
#define PLATFORM_DOS_THREAD_H

#include <thread>

#include "platform/dos_status.h"

// Starts fn(arg) on a new thread, held in *t. Returns 0, or DOS_ERR_ACCESS when
// the host refuses the thread or there is no memory for it; *t then holds none.
[[nodiscard]] dos_result dos_start_thread(std::thread* t, void (*fn)(int), int arg);

#endif
