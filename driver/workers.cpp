// driver/workers.cpp - the pool of threads that prepares, and where it may
// commits, the updates of a run ahead of the thread that prints them.
// A ring of jobs bounds how far the workers may run ahead: job i of the stream
// (counted over every batch) takes ring entry i modulo the window, and with it
// a slot of the temporary file registry, only after job i - window has been
// delivered. A ring of batches bounds how far the search may list ahead. A
// worker commits a job only once every job before it is formatted without
// running out of memory, so a run that ends for want of memory has updated no
// file after the one that ran out. The workers hold every signal, so a signal
// reaches the printing thread; while the workers commit, that thread holds them
// too and looks for one between its waits, so that every file updated is
// printed before the signal ends the run.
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
    int batch;                   // its batch's entry in the ring of batches
    int index;                   // its file in that batch
};

struct pool_batch {
    work_batch work;
    bool* ordered;  // per file: committed by the printer in its turn; null: every file
    int first;      // the stream's number of its first job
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
    pool_batch* batches;               // batch_room entries, live of them in use from oldest
    int batch_room;
    // The stream under way.
    bool streaming;                    // begun and not ended
    int oldest;                        // ring entry of the oldest batch not settled
    int live;                          // batches not settled
    int starting;                      // ring entry of the batch of job next
    int total;                         // jobs handed to the pool
    bool commit_here;                  // the workers commit what may be committed out of turn
    work_calls calls;
    int next;                          // index of the next job to start
    int settled;                       // jobs delivered
    int formatted;                     // every job before this one is formatted soundly
    int running;                       // jobs being prepared or committed
    int awaited;                       // the first job the printer waits for; -1: none
    int awaited_last;                  // the last: it is woken once for the lot
    bool stopping;                     // no further job of the stream may start or commit
    bool quitting;                     // the threads are to end
    int stop;                          // deliver's result that ended the stream
};

// Never destroyed: a fatal end (exit on the printing thread) may come while the
// workers still wait on its lock and conditions.
static pool_state& pool = *new pool_state();

static pool_job* ring_job(int index) { return &pool.ring[index % pool.window]; }

static pool_batch* batch_at(int entry) { return &pool.batches[entry]; }

static bool may_start() {
    return pool.streaming && !pool.stopping && pool.next < pool.total &&
           pool.next < pool.settled + pool.window;
}

// Whether the job's commit must wait for its turn on the printer.
static bool ordered_job(const pool_job* pj) {
    const pool_batch* b = batch_at(pj->batch);
    return b->ordered == nullptr || b->ordered[pj->index];
}

// The first job that a worker may commit now, or -1.
static int parked_job() {
    if (!pool.streaming || pool.stopping) {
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
static bool build_job_path(pool_job* pj, const work_batch* b, const work_file* file) {
    size_t head = std::strlen(b->dir_prefix);
    size_t tail = std::strlen(file->names);
    if (head + tail >= DOS_PATH_MAX) {
        return false;
    }
    std::memcpy(pj->path, b->dir_prefix, head);
    std::memcpy(pj->path + head, file->names, tail + 1);
    lower_string(pj->path);
    return true;
}

static void prepare_job(int index, update_worker* worker) {
    pool_job* pj = ring_job(index);
    const work_batch* b = &batch_at(pj->batch)->work;
    const work_file* file = &b->files[pj->index];
    pj->result = UPDATE_LEFT;
    pj->committed = false;
    if (!build_job_path(pj, b, file)) {
        return;
    }
    update_job* job = &pj->job;
    job->dir = b->dir;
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
    void* ctx = batch_at(pj->batch)->work.ctx;
    hold.unlock();
    update_job* job = &pj->job;
    job->worker = &pool.workers[k];
    job->link_slot = link_slot_of(k);
    set_console_capture(&pj->capture);
    pj->result = pool.calls.commit(ctx, job, pj->result, &pj->capture);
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
    while (index >= batch_at(pool.starting)->first + batch_at(pool.starting)->work.count) {
        pool.starting = (pool.starting + 1) % pool.batch_room;
    }
    pool_job* pj = ring_job(index);
    pj->batch = pool.starting;
    pj->index = index - batch_at(pool.starting)->first;
    pj->state = JOB_PREPARING;
    pool.running++;
    hold.unlock();
    prepare_job(index, &pool.workers[k]);
    hold.lock();
    pool.running--;
    pj->sound = pj->result != UPDATE_NO_MEMORY && !pj->capture.no_memory;
    bool by_worker = pool.commit_here && pj->sound && pj->result == UPDATE_READY &&
                     !ordered_job(pj);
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

static int batch_room_for(int threads) {
    int room = WORK_BATCHES_PER_THREAD * threads;
    int spare = (dos_open_files_limit() - WORK_FILES_KEPT - WORK_FILES_PER_THREAD * (threads + 1)) / 2;
    if (spare < room) {
        room = spare;
    }
    return room < 1 ? 1 : room;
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
    pool.batches = new (std::nothrow) pool_batch[WORK_BATCHES_PER_THREAD * workers];
    if (pool.ring == nullptr || pool.workers == nullptr || pool.threads == nullptr ||
        pool.copy_blocks == nullptr || pool.batches == nullptr) {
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
        pool.batch_room = batch_room_for(made);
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
    delete[] pool.batches;
    pool.batches = nullptr;
    pool.copy_blocks = nullptr;
    pool.threads = nullptr;
    pool.workers = nullptr;
    pool.ring = nullptr;
    pool.thread_count = 0;
    pool.asked = 0;
}

// The end of the run of done jobs that begins with index.
static int done_run_end(int index) {
    int end = index;
    while (end < pool.next && ring_job(end)->state == JOB_DONE) {
        end++;
    }
    return end;
}

// Waits until the jobs from index on, as many as there are threads, are done
// (the printer is woken once for them) and returns the end of the run of done
// jobs that begins with index; -1 when a held signal waits (only while signals
// are held). Without block it does not wait: the run may then be empty.
static int wait_done(int index, bool block) {
    bool look_for_signal = pool.commit_here;
    std::unique_lock<std::mutex> hold(pool.lock);
    if (look_for_signal && dos_signal_pending()) {
        return -1;
    }
    if (!block) {
        return done_run_end(index);
    }
    pool.awaited = index;
    pool.awaited_last = index + pool.thread_count - 1;
    if (pool.awaited_last >= pool.total) {
        pool.awaited_last = pool.total - 1;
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
    return done_run_end(index + 1);
}

// Settles the batches whose every job is delivered, oldest first.
static void settle_delivered() {
    for (;;) {
        pool_batch* b;
        {
            std::lock_guard<std::mutex> hold(pool.lock);
            if (pool.live == 0) {
                return;
            }
            b = batch_at(pool.oldest);
            if (b->first + b->work.count > pool.settled) {
                return;
            }
            pool.oldest = (pool.oldest + 1) % pool.batch_room;
            pool.live--;
        }
        delete[] b->ordered;
        b->ordered = nullptr;
        pool.calls.settle(b->work.ctx);
    }
}

// Lets no further job start or commit and waits for those under way. Of the jobs
// not delivered, those that a worker committed and that updated their file are
// delivered now, in order, so that every file updated is printed; the others
// are left out, their temporary files removed. Every batch is then settled.
static void end_stream() {
    {
        std::unique_lock<std::mutex> hold(pool.lock);
        pool.stopping = true;
        pool.finished.wait(hold, [] { return pool.running == 0; });
    }
    // The workers touch no job from here on.
    for (int i = pool.settled; i < pool.next; i++) {
        pool_job* pj = ring_job(i);
        if (pj->committed && pj->result == UPDATE_REPLACED) {
            (void)pool.calls.deliver(batch_at(pj->batch)->work.ctx, pj->index, &pj->job,
                                     pj->result, &pj->capture, true);
        } else if (!pj->committed && pj->result == UPDATE_READY) {
            discard_update(&pj->job);
        }
        clear_console_capture(&pj->capture);
        pj->state = JOB_IDLE;
        pj->committed = false;
    }
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.settled = pool.total;
        pool.next = pool.total;
    }
    settle_delivered();
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.streaming = false;
    }
    if (pool.commit_here) {
        // What was printed is written out before a signal may end the run.
        std::fflush(stdout);
        dos_release_signals();
    }
}

// Delivers the done jobs from *index to end, in order; the printer commits those
// that were left to it. Returns deliver's last result.
static int deliver_run(int* index, int end) {
    int stop = 0;
    for (; *index < end && stop == 0; ++*index) {
        pool_job* pj = ring_job(*index);
        if (!pj->committed && pj->result == UPDATE_READY) {
            pj->job.worker = &pool.workers[pool.asked];
            pj->job.link_slot = DOS_LINK_SLOT;
        }
        stop = pool.calls.deliver(batch_at(pj->batch)->work.ctx, pj->index, &pj->job, pj->result,
                                  &pj->capture, pj->committed);
        clear_console_capture(&pj->capture);
    }
    return stop;
}

// One round of the printer: delivers the run of done jobs that follows the
// last one delivered, waiting for it when block is set. Returns deliver's
// result, or -1 when a held signal waits.
static int deliver_round(bool block) {
    int i = pool.settled;
    if (i >= pool.total) {
        return 0;
    }
    int end = wait_done(i, block);
    if (end < 0) {
        return -1;
    }
    int stop = deliver_run(&i, end);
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
    if (stop == 0) {
        settle_delivered();
    }
    return stop;
}

// Ends the stream after a round that asked it to: returns the stop.
static int stop_stream(int stop) {
    pool.stop = stop < 0 ? 0 : stop;
    end_stream();
    return pool.stop;
}

bool begin_work(int workers, const work_calls* calls) {
    if (workers > WORKERS_MAX) {
        workers = WORKERS_MAX;
    }
    if (!start_threads(workers)) {
        return false;
    }
    bool commit_here = !options.opt_acknowledge;
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.calls = *calls;
        pool.commit_here = commit_here;
        pool.streaming = true;
        pool.oldest = 0;
        pool.live = 0;
        pool.starting = 0;
        pool.total = 0;
        pool.next = 0;
        pool.settled = 0;
        pool.formatted = 0;
        pool.running = 0;
        pool.awaited = -1;
        pool.stopping = false;
        pool.stop = 0;
    }
    // While the workers commit, a signal waits until what they updated is printed.
    if (commit_here) {
        dos_hold_signals();
    }
    return true;
}

bool work_under_way() { return pool.streaming; }

// The files of the new batch whose backups share a name with one of a batch
// of the same directory that is still in the pool commit in their turn.
static void mark_after_live(const work_batch* work, bool* ordered) {
    for (int k = 0; k < pool.live; k++) {
        const pool_batch* b = batch_at((pool.oldest + k) % pool.batch_room);
        if (dos_same_file(b->work.dir->id, work->dir->id)) {
            mark_ordered_after(b->work.files, b->work.count, work->files, work->count, ordered);
        }
    }
}

int add_work(const work_batch* work) {
    if (!pool.streaming) {
        return pool.stop;
    }
    while (pool.live == pool.batch_room) {
        int stop = deliver_round(true);
        if (stop != 0) {
            return stop_stream(stop);
        }
    }
    bool* ordered = new (std::nothrow) bool[work->count];
    if (ordered != nullptr) {
        mark_ordered_commits(work->files, work->count, ordered);
        mark_after_live(work, ordered);
    }
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool_batch* b = batch_at((pool.oldest + pool.live) % pool.batch_room);
        b->work = *work;
        b->ordered = ordered;
        b->first = pool.total;
        pool.live++;
        pool.total += work->count;
    }
    if (work->count >= pool.thread_count) {
        pool.wake.notify_all();
    } else {
        for (int k = 0; k < work->count; k++) {
            pool.wake.notify_one();
        }
    }
    // The search lists on while the workers have enough to do.
    for (bool block = false;; block = true) {
        int stop = deliver_round(block);
        if (stop != 0) {
            return stop_stream(stop);
        }
        std::lock_guard<std::mutex> hold(pool.lock);
        if (pool.live < pool.batch_room && pool.total - pool.next < pool.thread_count) {
            return 0;
        }
    }
}

int end_work() {
    if (!pool.streaming) {
        return pool.stop;
    }
    int stop = 0;
    while (stop == 0 && pool.settled < pool.total) {
        stop = deliver_round(true);
    }
    return stop_stream(stop);
}
