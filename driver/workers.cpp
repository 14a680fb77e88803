// driver/workers.cpp - the pool of threads that prepares the updates of one
// directory ahead of the thread that prints and commits them.
// A ring of jobs bounds how far the workers may run ahead: job i takes ring
// entry i modulo the window, and with it a slot of the temporary file registry,
// only after job i - window has been delivered and so committed or settled. The
// workers hold every signal, so a signal reaches the printing thread, which
// holds them itself while it renames; the handler removes the temporary file of
// every slot.
#include "driver/workers.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "driver/update.h"
#include "platform/dos_process.h"
#include "platform/dos_thread.h"

struct pool_job {
    update_job job;              // the file's update
    console_capture capture;     // what its preparation printed
    char path[DOS_PATH_MAX];     // its DOS path, lower case
    int result;                  // what prepare_update gave
    bool done;                   // prepared: the printer may take it
};

struct pool_state {
    std::mutex lock;                   // guards every field below but the jobs' contents
    std::condition_variable wake;      // a job may start, or the threads are to end
    std::condition_variable finished;  // a job was prepared
    std::thread* threads;              // thread_count of them
    update_worker* workers;            // one per thread
    int thread_count;                  // threads running; fewer than asked when refused
    int asked;                         // threads asked for when the pool started; 0: none
    pool_job* ring;                    // 2 * asked entries, window of them in use
    int window;                        // jobs prepared ahead at most
    // The batch under way: the files of one directory.
    const dos_dir* dir;
    const char* dir_prefix;
    const work_file* files;            // null between batches
    int count;
    int next;                          // index of the next job to start
    int settled;                       // jobs delivered
    int running;                       // jobs being prepared
    int awaited;                       // the job the printer waits for; -1: none
    bool stopping;                     // no further job of the batch may start
    bool quitting;                     // the threads are to end
};

// Never destroyed: a fatal end (exit on the printing thread) may come while the
// workers still wait on its lock and conditions.
static pool_state& pool = *new pool_state();

static bool may_start() {
    return pool.files != nullptr && !pool.stopping && pool.next < pool.count &&
           pool.next < pool.settled + pool.window;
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
    pool_job* pj = &pool.ring[index % pool.window];
    const work_file* file = &pool.files[index];
    pj->result = 0;
    if (!build_job_path(pj, file)) {
        return;
    }
    update_job* job = &pj->job;
    job->dir = pool.dir;
    job->source = file->names + std::strlen(file->names) + 1;
    job->id = file->id;
    job->path = pj->path;
    job->slot = 1 + index % pool.window;
    job->deferred = true;
    job->worker = worker;
    job->engine = file->blocked ? nullptr : &file->engine;
    set_console_capture(&pj->capture);
    pj->result = prepare_update(job);
    set_console_capture(nullptr);
}

static void worker_main(int k) {
    dos_hold_signals_for_good();
    std::unique_lock<std::mutex> hold(pool.lock);
    for (;;) {
        pool.wake.wait(hold, [] { return pool.quitting || may_start(); });
        if (pool.quitting) {
            return;
        }
        int index = pool.next++;
        pool.running++;
        hold.unlock();
        prepare_job(index, &pool.workers[k]);
        hold.lock();
        pool.ring[index % pool.window].done = true;
        pool.running--;
        // The printer waits for one job at a time, or for the batch to drain.
        if (index == pool.awaited || (pool.stopping && pool.running == 0)) {
            pool.finished.notify_one();
        }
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
    pool.workers = new (std::nothrow) update_worker[workers]();
    pool.threads = new (std::nothrow) std::thread[workers];
    if (pool.ring == nullptr || pool.workers == nullptr || pool.threads == nullptr) {
        stop_workers();
        return false;
    }
    for (int i = 0; i < 2 * workers; i++) {
        pool.ring[i].done = false;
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
    pool.threads = nullptr;
    pool.workers = nullptr;
    pool.ring = nullptr;
    pool.thread_count = 0;
    pool.asked = 0;
}

static void wait_done(int index) {
    std::unique_lock<std::mutex> hold(pool.lock);
    pool.awaited = index;
    pool.finished.wait(hold, [index] { return pool.ring[index % pool.window].done; });
    pool.awaited = -1;
}

// Lets no further job start, waits for those under way and removes the
// temporary files of those prepared but not delivered.
static void end_batch() {
    std::unique_lock<std::mutex> hold(pool.lock);
    pool.stopping = true;
    pool.finished.wait(hold, [] { return pool.running == 0; });
    for (int i = pool.settled; i < pool.next; i++) {
        pool_job* pj = &pool.ring[i % pool.window];
        if (pj->result == UPDATE_READY) {
            discard_update(&pj->job);
        }
        clear_console_capture(&pj->capture);
        pj->done = false;
    }
    pool.files = nullptr;
}

int run_workers(int workers, const dos_dir* dir, const char* dir_prefix, const work_file* files,
                int count, work_deliver deliver, void* ctx) {
    if (workers > WORKERS_MAX) {
        workers = WORKERS_MAX;
    }
    if (!start_threads(workers)) {
        return -1;
    }
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.dir = dir;
        pool.dir_prefix = dir_prefix;
        pool.files = files;
        pool.count = count;
        pool.next = 0;
        pool.settled = 0;
        pool.running = 0;
        pool.awaited = -1;
        pool.stopping = false;
    }
    pool.wake.notify_all();
    int stop = 0;
    for (int i = 0; i < count && stop == 0; i++) {
        wait_done(i);
        pool_job* pj = &pool.ring[i % pool.window];
        stop = deliver(ctx, i, &pj->job, pj->result, &pj->capture);
        clear_console_capture(&pj->capture);
        bool more;
        {
            std::lock_guard<std::mutex> hold(pool.lock);
            pj->done = false;
            pool.settled = i + 1;
            more = may_start();
        }
        // One job more may start: one waiting worker is enough.
        if (more) {
            pool.wake.notify_one();
        }
    }
    end_batch();
    return stop;
}
