// driver/workers.h - the files of a run updated by a pool of threads.
// The search hands the pool the files of each directory as it lists them, one
// batch after the other, and goes on listing while the workers read and format
// the files ahead, each into its temporary file and each file's messages into
// a buffer of its own. Without questions to ask, a worker also commits the file
// it formatted (checks, backup, replace), as soon as every file before it has
// been formatted without ending the run; files whose commits touch a name that
// another file uses are committed by the calling thread in their turn. The
// calling thread prints every file strictly in order, so that the run shows and
// does what one thread would.
#ifndef DRIVER_WORKERS_H
#define DRIVER_WORKERS_H

#include "console/console.h"
#include "driver/update.h"
#include "platform/dos_dir.h"

enum { WORKERS_MAX = 64 };  // more workers than this are taken as this many

// Settles a prepared file of the batch ctx on the thread that commits it, with
// capture collecting what it prints: result is what prepare_update gave
// (UPDATE_READY). Returns the file's final result, as commit_update does.
typedef update_result (*work_commit)(void* ctx, update_job* job, update_result result,
                                     console_capture* capture);

// Hands the prepared file index of the batch ctx to the calling thread, in
// order: result is what prepare_update gave (or UPDATE_LEFT for a path too
// long to build), or, when committed is set, the final result of its commit by
// a worker; the job's captured messages are still to be printed. Returns a
// positive value to end the run (the files after it are then neither
// committed nor printed), or 0.
typedef int (*work_deliver)(void* ctx, int index, update_job* job, update_result result,
                            console_capture* capture, bool committed);

// The pool is done with the batch ctx: none of its files is touched again.
// Called on the calling thread, batch after batch in the order they came.
typedef void (*work_settle)(void* ctx);

struct work_calls {
    work_commit commit;
    work_deliver deliver;
    work_settle settle;
};

// The files[0] to files[count - 1] (count > 0) of dir, named dir_prefix plus
// their upper-case names, lower-cased. All of it stays as it is until the
// batch is settled.
struct work_batch {
    const dos_dir* dir;
    const char* dir_prefix;
    const work_file* files;
    int count;
    void* ctx;
};

// The pool holds at most this many batches per thread: the directories that
// the search may have listed ahead of the one being printed (each with its
// open descriptor and its list of names). Under a tight limit of open files
// it holds fewer, down to one batch at a time: the descriptors of the
// directories held may take half of what the limit leaves beside the walk's
// and the threads' own (WORK_FILES_KEPT, and WORK_FILES_PER_THREAD each).
enum {
    WORK_BATCHES_PER_THREAD = 4,
    WORK_FILES_KEPT = 64,
    WORK_FILES_PER_THREAD = 6,
};

// Starts a stream of batches with workers threads, started at the first
// stream of a run. Returns false, with nothing done, when the threads cannot
// be started.
// While the workers commit, the signals that end the run wait, from here to
// the end of the stream: when one comes, no further file is begun or
// committed, the files already updated are delivered in order (those that
// were not are left out and cleaned up), and the signal then takes its course.
bool begin_work(int workers, const work_calls* calls);

// Adds a batch to the stream, then delivers in order the files that are done;
// it waits for more of them only while the pool holds as many batches as it
// may, or has enough files that no worker has begun. Returns 0, or deliver's
// positive result, which ends the stream (every batch is then settled).
int add_work(const work_batch* batch);

// Delivers every file of the stream, in order, and ends it; the temporary
// files of jobs that were formatted but not delivered are removed. Returns
// deliver's last result.
int end_work();

// Whether a stream is under way (begun and not ended).
bool work_under_way();

// Ends the threads of the run.
void stop_workers();

#endif
