// driver/workers.cpp - the pool of threads that prepares, and where it may
// commits, the updates of one directory ahead of the thread that prints them.
// A ring of jobs bounds how far the workers may run ahead: job i takes ring
// entry i modulo the window, and with it a slot of the temporary file registry,
// only after job i - window has been delivered. A worker commits a job only once
// every job before it is formatted without running out of memory, so a run that
// ends for want of memory has updated no file after the one that ran out. The
// workers hold every signal, so a signal reaches the printing thread; while the
// workers commit, that thread holds them too and looks for one between its
// waits, so that every file updated is printed before the signal ends the run.
#include "driver/workers.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "driver/options.h"
#include "driver/update.h"
#include "platform/dos_process.h"
#include "platform/dos_thread.h"

enum job_state {
    JOB_IDLE,        // not begun
    JOB_PREPARING,   // a worker reads and formats it
    JOB_PARKED,      // formatted; a worker commits it once the files before it are formatted
    JOB_COMMITTING,  // a worker commits it
    JOB_DONE,        // the printer may take it
};

struct pool_job {
    update_job job;              // the file's update
    console_capture capture;     // what its preparation and its commit printed
    char path[DOS_PATH_MAX];     // its DOS path, lower case
    update_result result;        // what prepare_update gave, or its commit when committed
    job_state state;
    bool sound;                  // formatted without running out of memory
    bool committed;              // a worker committed it: result is final
};

// How long the printer waits for a job before it looks for a signal again.
static const std::chrono::milliseconds signal_look(10);

struct pool_state {
    std::mutex lock;                   // guards every field below but the jobs' contents
    std::condition_variable wake;      // a job may start or be committed, or the threads end
    std::condition_variable finished;  // the awaited job is done, or the pool is idle
    std::thread* threads;              // thread_count of them
    update_worker* workers;            // one per thread, then the printer's for its commits
    unsigned char* copy_blocks;        // their room for copied backups, touched only when used
    int thread_count;                  // threads running; fewer than asked when refused
    int asked;                         // threads asked for when the pool started; 0: none
    pool_job* ring;                    // 2 * asked entries, window of them in use
    int window;                        // jobs prepared ahead at most
    // The batch under way: the files of one directory.
    const dos_dir* dir;
    const char* dir_prefix;
    const work_file* files;            // null between batches
    int count;
    bool* ordered;                     // per file: committed by the printer in its turn
    bool commit_here;                  // the workers commit what may be committed out of turn
    work_commit commit;
    void* ctx;
    int next;                          // index of the next job to start
    int settled;                       // jobs delivered
    int formatted;                     // every job before this one is formatted soundly
    int running;                       // jobs being prepared or committed
    int awaited;                       // the first job the printer waits for; -1: none
    int awaited_last;                  // the last: it is woken once for the lot
    bool stopping;                     // no further job of the batch may start or commit
    bool quitting;                     // the threads are to end
};

// Never destroyed: a fatal end (exit on the printing thread) may come while the
// workers still wait on its lock and conditions.
static pool_state& pool = *new pool_state();

static pool_job* ring_job(int index) { return &pool.ring[index % pool.window]; }

static bool may_start() {
    return pool.files != nullptr && !pool.stopping && pool.next < pool.count &&
           pool.next < pool.settled + pool.window;
}

// The first job that a worker may commit now, or -1.
static int parked_job() {
    if (pool.files == nullptr || pool.stopping) {
        return -1;
    }
    for (int i = pool.settled; i < pool.formatted; i++) {
        if (ring_job(i)->state == JOB_PARKED) {
            return i;
        }
    }
    return -1;
}

static void advance_formatted() {
    while (pool.formatted < pool.next) {
        const pool_job* pj = ring_job(pool.formatted);
        if (pj->state == JOB_PREPARING || !pj->sound) {
            return;
        }
        pool.formatted++;
    }
}

// Whether the jobs that the printer waits for are all done, or done up to one
// that ran out of memory (those after it are never committed).
static bool awaited_done() {
    for (int i = pool.awaited; i <= pool.awaited_last; i++) {
        const pool_job* pj = ring_job(i);
        if (pj->state != JOB_DONE) {
            return false;
        }
        if (!pj->sound) {
            return true;
        }
    }
    return true;
}

// The printer waits for a batch of jobs at a time, or for the pool to go idle.
static void job_done(int index) {
    if ((pool.awaited >= 0 && index >= pool.awaited && index <= pool.awaited_last &&
         awaited_done()) ||
        (pool.stopping && pool.running == 0)) {
        pool.finished.notify_one();
    }
}

// Builds the job's path as the search does; a path that does not fit is left
// for the printer, which reports it in its turn.
static bool build_job_path(pool_job* pj, const work_file* file) {
    size_t head = std::strlen(pool.dir_prefix);
    size_t tail = std::strlen(file->names);
    if (head + tail >= DOS_PATH_MAX) {
        return false;
    }
    std::memcpy(pj->path, pool.dir_prefix, head);
    std::memcpy(pj->path + head, file->names, tail + 1);
    lower_string(pj->path);
    return true;
}

static void prepare_job(int index, update_worker* worker) {
    pool_job* pj = ring_job(index);
    const work_file* file = &pool.files[index];
    pj->result = UPDATE_LEFT;
    pj->committed = false;
    if (!build_job_path(pj, file)) {
        return;
    }
    update_job* job = &pj->job;
    job->dir = pool.dir;
    job->source = file->names + std::strlen(file->names) + 1;
    job->id = file->id;
    job->path = pj->path;
    job->slot = 1 + index % pool.window;
    job->link_slot = DOS_LINK_SLOT;
    job->deferred = true;
    job->worker = worker;
    job->engine = file->blocked ? nullptr : &file->engine;
    set_console_capture(&pj->capture);
    pj->result = prepare_update(job);
    set_console_capture(nullptr);
}

// The registry slot of the second name of an old text that thread k commits:
// the workers are 0 to asked - 1, the printer is asked.
static int link_slot_of(int k) { return k == pool.asked ? DOS_LINK_SLOT : DOS_LINK_SLOT + 1 + k; }

// Thread k commits job index, with its own streams for a copied backup and its
// own registry slot for the second name of the old text.
static void commit_job(int index, int k, std::unique_lock<std::mutex>& hold) {
    pool_job* pj = ring_job(index);
    pj->state = JOB_COMMITTING;
    pool.running++;
    hold.unlock();
    update_job* job = &pj->job;
    job->worker = &pool.workers[k];
    job->link_slot = link_slot_of(k);
    set_console_capture(&pj->capture);
    pj->result = pool.commit(pool.ctx, job, pj->result, &pj->capture);
    set_console_capture(nullptr);
    hold.lock();
    pj->committed = true;
    pj->state = JOB_DONE;
    pool.running--;
    job_done(index);
}

// Thread k reads and formats the next job.
static void prepare_next(int k, std::unique_lock<std::mutex>& hold) {
    int index = pool.next++;
    pool_job* pj = ring_job(index);
    pj->state = JOB_PREPARING;
    pool.running++;
    hold.unlock();
    prepare_job(index, &pool.workers[k]);
    hold.lock();
    pool.running--;
    pj->sound = pj->result != UPDATE_NO_MEMORY && !pj->capture.no_memory;
    bool by_worker = pool.commit_here && pj->sound && pj->result == UPDATE_READY &&
                     !pool.ordered[index];
    pj->state = by_worker ? JOB_PARKED : JOB_DONE;
    int before = pool.formatted;
    advance_formatted();
    if (pj->state == JOB_DONE || (pool.stopping && pool.running == 0)) {
        job_done(index);
    }
    // Jobs parked behind this one may be committed now: this worker takes
    // the first in its next round, one other wakes for each of the rest.
    int ready = 0;
    for (int i = before; i < pool.formatted; i++) {
        ready += ring_job(i)->state == JOB_PARKED;
    }
    for (int i = 1; i < ready; i++) {
        pool.wake.notify_one();
    }
}

// Thread k takes one piece of work, a commit before a new job; false when
// there is none.
static bool work_once(int k, std::unique_lock<std::mutex>& hold) {
    int parked = parked_job();
    if (parked >= 0) {
        commit_job(parked, k, hold);
        return true;
    }
    if (!may_start()) {
        return false;
    }
    prepare_next(k, hold);
    return true;
}

static void worker_main(int k) {
    dos_hold_signals_for_good();
    std::unique_lock<std::mutex> hold(pool.lock);
    for (;;) {
        pool.wake.wait(hold, [] { return pool.quitting || parked_job() >= 0 || may_start(); });
        if (pool.quitting) {
            return;
        }
        (void)work_once(k, hold);
    }
}

// The pool's blocks are working room, not program data: like the engine's
// buffers they bypass the allocation hook, and without them the run goes on in
// one thread. Where the host refuses a thread (the process limit, no room for
// its stack) the pool goes on with those it made, and the window shrinks with
// it; without any the run goes on in one thread. The pool is not tried again
// before the run ends.
static bool start_threads(int workers) {
    if (pool.asked == workers) {
        return pool.thread_count > 0;
    }
    stop_workers();
    pool.asked = workers;
    pool.ring = new (std::nothrow) pool_job[2 * workers];
    pool.workers = new (std::nothrow) update_worker[workers + 1]();
    pool.threads = new (std::nothrow) std::thread[workers];
    pool.copy_blocks = new (std::nothrow) unsigned char[(workers + 1) * size_t{DOS_BUF_SIZE}];
    if (pool.ring == nullptr || pool.workers == nullptr || pool.threads == nullptr ||
        pool.copy_blocks == nullptr) {
        stop_workers();
        return false;
    }
    for (int k = 0; k <= workers; k++) {
        pool.workers[k].copy_block = pool.copy_blocks + k * size_t{DOS_BUF_SIZE};
    }
    for (int i = 0; i < 2 * workers; i++) {
        pool.ring[i].state = JOB_IDLE;
        pool.ring[i].committed = false;
    }
    pool.quitting = false;
    // Created with the signals held, so that no signal reaches a worker before it
    // holds them for good.
    dos_hold_signals();
    int made = 0;
    while (made < workers && dos_start_thread(&pool.threads[made], worker_main, made) == DOS_OK) {
        made++;
    }
    dos_release_signals();
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.thread_count = made;
        pool.window = 2 * made;
    }
    return made > 0;
}

void stop_workers() {
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.quitting = true;
    }
    pool.wake.notify_all();
    for (int k = 0; k < pool.thread_count; k++) {
        pool.threads[k].join();
    }
    delete[] pool.threads;
    delete[] pool.workers;
    delete[] pool.ring;
    delete[] pool.copy_blocks;
    pool.copy_blocks = nullptr;
    pool.threads = nullptr;
    pool.workers = nullptr;
    pool.ring = nullptr;
    pool.thread_count = 0;
    pool.asked = 0;
}

// Waits until the jobs from index on, as many as there are threads, are done
// (the printer is woken once for them) and returns the end of the run of done
// jobs that begins with index; -1 when a held signal waits (only while signals
// are held).
static int wait_done(int index, bool look_for_signal) {
    std::unique_lock<std::mutex> hold(pool.lock);
    pool.awaited = index;
    pool.awaited_last = index + pool.thread_count - 1;
    if (pool.awaited_last >= pool.count) {
        pool.awaited_last = pool.count - 1;
    }
    for (;;) {
        if (look_for_signal && dos_signal_pending()) {
            pool.awaited = -1;
            return -1;
        }
        if (awaited_done()) {
            break;
        }
        // Rather than wait, the printer works as one more worker: on a busy
        // machine it goes on when the workers get no processor.
        if (work_once(pool.asked, hold)) {
            continue;
        }
        if (look_for_signal) {
            pool.finished.wait_for(hold, signal_look);
        } else {
            pool.finished.wait(hold);
        }
    }
    pool.awaited = -1;
    int end = index + 1;
    while (end < pool.next && ring_job(end)->state == JOB_DONE) {
        end++;
    }
    return end;
}

// Lets no further job start or commit and waits for those under way. Of the jobs
// not delivered, those that a worker committed and that updated their file are
// delivered now, in order, so that every file updated is printed; the others
// are left out, their temporary files removed.
static void end_batch(work_deliver deliver) {
    {
        std::unique_lock<std::mutex> hold(pool.lock);
        pool.stopping = true;
        pool.finished.wait(hold, [] { return pool.running == 0; });
    }
    // The workers touch no job from here on.
    for (int i = pool.settled; i < pool.next; i++) {
        pool_job* pj = ring_job(i);
        if (pj->committed && pj->result == UPDATE_REPLACED) {
            (void)deliver(pool.ctx, i, &pj->job, pj->result, &pj->capture, true);
        } else if (!pj->committed && pj->result == UPDATE_READY) {
            discard_update(&pj->job);
        }
        clear_console_capture(&pj->capture);
        pj->state = JOB_IDLE;
        pj->committed = false;
    }
    std::lock_guard<std::mutex> hold(pool.lock);
    pool.files = nullptr;
    delete[] pool.ordered;
    pool.ordered = nullptr;
}

// Delivers the done jobs from *index to end, in order; the printer commits those
// that were left to it. Returns deliver's last result.
static int deliver_run(int* index, int end, work_deliver deliver) {
    int stop = 0;
    for (; *index < end && stop == 0; ++*index) {
        pool_job* pj = ring_job(*index);
        if (!pj->committed && pj->result == UPDATE_READY) {
            pj->job.worker = &pool.workers[pool.asked];
            pj->job.link_slot = DOS_LINK_SLOT;
        }
        stop = deliver(pool.ctx, *index, &pj->job, pj->result, &pj->capture, pj->committed);
        clear_console_capture(&pj->capture);
    }
    return stop;
}

int run_workers(int workers, const dos_dir* dir, const char* dir_prefix, const work_file* files,
                int count, work_commit commit, work_deliver deliver, void* ctx) {
    if (workers > WORKERS_MAX) {
        workers = WORKERS_MAX;
    }
    if (!start_threads(workers)) {
        return -1;
    }
    bool* ordered = new (std::nothrow) bool[count];
    if (ordered != nullptr) {
        mark_ordered_commits(files, count, ordered);
    }
    bool commit_here = ordered != nullptr && !options.opt_acknowledge;
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.dir = dir;
        pool.dir_prefix = dir_prefix;
        pool.files = files;
        pool.count = count;
        pool.ordered = ordered;
        pool.commit_here = commit_here;
        pool.commit = commit;
        pool.ctx = ctx;
        pool.next = 0;
        pool.settled = 0;
        pool.formatted = 0;
        pool.running = 0;
        pool.awaited = -1;
        pool.stopping = false;
    }
    // While the workers commit, a signal waits until what they updated is printed.
    if (commit_here) {
        dos_hold_signals();
    }
    pool.wake.notify_all();
    int stop = 0;
    int i = 0;
    while (i < count && stop == 0) {
        int end = wait_done(i, commit_here);
        if (end < 0) {
            break;
        }
        stop = deliver_run(&i, end, deliver);
        int freed;
        {
            std::lock_guard<std::mutex> hold(pool.lock);
            freed = i - pool.settled;
            for (int j = pool.settled; j < i; j++) {
                ring_job(j)->state = JOB_IDLE;
                ring_job(j)->committed = false;
            }
            pool.settled = i;
            if (!may_start()) {
                freed = 0;
            }
        }
        // One waiting worker for each job that may start now.
        if (freed >= pool.thread_count) {
            pool.wake.notify_all();
        } else {
            for (int k = 0; k < freed; k++) {
                pool.wake.notify_one();
            }
        }
    }
    end_batch(deliver);
    if (commit_here) {
        // What was printed is written out before a signal may end the run.
        std::fflush(stdout);
        dos_release_signals();

    }
    return stop;
}
