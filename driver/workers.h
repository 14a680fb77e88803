// driver/workers.h - the files of one directory updated by a pool of threads.
// The workers read and format the files ahead, each into its temporary file and
// each file's messages into a buffer of its own; the calling thread prints every
// file and commits it strictly in order, so that the run shows and does what one
// thread would.
#ifndef DRIVER_WORKERS_H
#define DRIVER_WORKERS_H

#include "console/console.h"
#include "driver/update.h"
#include "platform/dos_dir.h"

enum { WORKERS_MAX = 64 };  // more workers than this are taken as this many

// A file that the search found: its upper-case name, then its name as on disk, in
// one block, its identity when it was found and the options it is formatted with.
struct work_file {
    char* names;
    dos_file_id id;
    engine_options engine;
    bool blocked;  // its configuration could not be read: it is left alone
};

// Hands the prepared file index of the batch to the calling thread, in order:
// result is what prepare_update gave (or 0 for a path too long to build), the
// job's captured messages are still to be printed. Returns a positive value to
// end the batch (the files after it are then neither committed nor printed), or
// 0.
typedef int (*work_deliver)(void* ctx, int index, update_job* job, int result,
                            console_capture* capture);

// Updates files[0] to files[count - 1] of dir (named dir_prefix plus their
// upper-case names, lower-cased) with workers threads, started at the first call
// of a run. Returns deliver's last result; the temporary files of jobs that
// were formatted but not delivered are removed before it returns. Returns -1,
// with nothing done, when the threads cannot be started.
int run_workers(int workers, const dos_dir* dir, const char* dir_prefix, const work_file* files,
                int count, work_deliver deliver, void* ctx);

// Ends the threads of the run.
void stop_workers();

#endif
