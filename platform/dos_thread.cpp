// platform/dos_thread.cpp - threads that the host may refuse to make.
// std::thread reports a refused thread by an exception, which nothing above
// the platform is to see: it becomes a result code here.
#include "platform/dos_thread.h"

#include <new>
#include <system_error>

#include "platform/dos_fault.h"

dos_result dos_start_thread(std::thread* t, void (*fn)(int), int arg) {
    if (dos_call_fails(DOS_CALL_THREAD))
        return DOS_ERR_ACCESS;
    try {
        *t = std::thread(fn, arg);
    } catch (const std::system_error&) {
        return DOS_ERR_ACCESS;
    } catch (const std::bad_alloc&) {
        return DOS_ERR_ACCESS;
    }
    return DOS_OK;
}
