// driver/workers.h - the files of one directory updated by a pool of threads.
// The workers read and format the files ahead, each into its temporary file and
// each file's messages into a buffer of its own. Without questions to ask, a
// worker also commits the file it formatted (checks, backup, replace), as soon
// as every file before it has been formatted without ending the run; files
// whose commits touch a name that another file uses are committed by the calling
// thread in their turn. The calling thread prints every file strictly in order,
// so that the run shows and does what one thread would.
#ifndef DRIVER_WORKERS_H
#define DRIVER_WORKERS_H

#include "console/console.h"
#include "driver/update.h"
#include "platform/dos_dir.h"

enum { WORKERS_MAX = 64 };  // more workers than this are taken as this many

// Settles a prepared file on the thread that commits it, with capture collecting
// what it prints: result is what prepare_update gave (UPDATE_READY). Returns the
// file's final result, as commit_update does.
typedef update_result (*work_commit)(void* ctx, update_job* job, update_result result,
                                     console_capture* capture);

// Hands the prepared file index of the batch to the calling thread, in order:
// result is what prepare_update gave (or UPDATE_LEFT for a path too long to
// build), or, when committed is set, the final result of its commit by a
// worker; the job's captured messages are still to be printed. Returns a positive value to end
// the batch (the files after it are then neither committed nor printed), or 0.
typedef int (*work_deliver)(void* ctx, int index, update_job* job, update_result result,
                            console_capture* capture, bool committed);

// Updates files[0] to files[count - 1] of dir (named dir_prefix plus their
// upper-case names, lower-cased) with workers threads, started at the first call
// of a run. Returns deliver's last result; the temporary files of jobs that
// were formatted but not delivered are removed before it returns. Returns -1,
// with nothing done, when the threads cannot be started.
// While the workers commit, the signals that end the run wait: when one comes,
// no further file is begun or committed, the files already updated are
// delivered in order (those that were not are left out and cleaned up), and
// the signal then takes its course.
int run_workers(int workers, const dos_dir* dir, const char* dir_prefix, const work_file* files,
                int count, work_commit commit, work_deliver deliver, void* ctx);

// Ends the threads of the run.
void stop_workers();

#endif
