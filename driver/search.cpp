// driver/search.cpp - the walk over the matching source files.
// An explicit stack of search frames, one per open directory level, takes the
// place of recursion; each frame keeps its own find record, so the searches of
// the open levels never disturb one another, and its own open directory, opened
// relative to its parent's: a file is updated in the directory that was listed,
// by the exact name that the listing gave, whatever happens to the paths.
#include "driver/search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "driver/config.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "driver/update.h"
#include "driver/workers.h"
#include "platform/dos_dir.h"
#include "platform/dos_entry.h"
#include "platform/dos_memory.h"
#include "platform/dos_name.h"
#include "platform/dos_process.h"


enum {
    FRAME_FILES = 0,       // the matching files of this directory are still to be done
    FRAME_FILES_DONE = 1,  // files done, subdirectory search not begun
    FRAME_SUBDIRS = 2,     // subdirectory search under way
};

enum { NAME_LIST_STEP = 16 };

struct dir_batch;

// What the search counts beside its messages.
struct search_counts {
    int errors;   // error_count
    int failed;   // the run's files_failed
    int missed;   // patterns that matched nothing
    bool config;  // config_failed()
};

struct search_frame {
    unsigned char state;          // FRAME_ code
    int find_status;              // 0 while find_record holds an entry, else a DOS_ERR_ code
    char* dir_prefix;             // owned; "" or ending in '\', '/' or ':'
    dos_find_record find_record;  // this level's directory search
    dos_dir dir;                  // this level's directory; closed when it did not open
    bool refused;                 // its listing failed, reported: not reported again
    config_dir* config;           // its configuration; null when the run reads none
    dir_batch* lent;              // the batch of its files, which uses dir; null: none
};

typedef work_file found_file;

// The lists that tell the other sources of a directory (see other_sources).
typedef std::shared_ptr<const std::vector<int>> pattern_list;

// Where a backup must not go: the matching files that the search listed in a
// directory, and the patterns of the run that list sources there.
struct source_listing {
    const found_file* files;  // sorted by their upper-case names
    int count;
    pattern_list exact;       // null: none
    pattern_list wild;
    int current;              // the pattern whose walk listed the files
};

// The files of one directory handed to the workers, with what the search
// printed and counted before it listed them, which is printed and counted in
// its turn, before the first of its files.
struct dir_batch {
    source_listing listing;
    found_file* files;            // owned, names too
    char* dir_prefix;             // owned
    dos_dir dir;                  // the frame's, while the frame is open; then owned
    bool owns_dir;                // the frame is gone: closed when the batch is settled
    bool begun;                   // its preamble has been printed
    console_capture preamble;
    search_counts counted;        // what the search counted in it
};

struct search_state {
    update_run* run;             // the record of the run in hand
    search_frame* search_stack;  // open levels; entry 0 is the start directory
    int search_room;             // frames allocated in search_stack
    int search_depth;            // index of the current frame; -1 when the walk is over
    char name_pattern[DOS_NAME_MAX + 1];  // name and extension matched in every directory
    found_file* name_list;       // the matching files of one directory, names owned
    int name_count;              // names held in name_list
    int name_room;               // entries allocated in name_list
    int stop_requested;          // process_entry asked to end the run
    int out_of_memory;           // a worker ran out of memory: the run ends
    bool skip_seen;              // a file in seen is not processed again
    bool keep_seen;              // the files of this walk go into seen
    int skipped;                 // files of this walk left out as seen
    int handed;                  // files of this walk handed to the workers
    bool many_patterns;          // the run walks several patterns
    bool in_pool;                // the workers' stream is delivering on this thread
    // While the workers' stream is under way, what the search prints and counts
    // waits for its turn: it goes before the next batch's files.
    bool holding;
    console_capture held;
    search_counts before;        // the counts when the holding began
    int missed;                  // patterns of the run that matched nothing
};

static search_state walk;

// A pattern of a run of several, as the backup check of the other patterns
// sees it: its name part and the directory that its walk starts in.
struct run_pattern {
    char name[DOS_NAME_MAX + 1];  // its name part, ASCII letters in upper case
    bool exact;                   // no wildcards and an extension: names one entry
    bool started;                 // its start directory was there to be opened
    dos_file_id start;            // that directory
};

// The sources of a directory that other patterns of the run list, before or
// after the one in hand: a backup must not take such a name, and a later
// pattern's listing is not known yet. A pattern lists them that reaches the
// directory (starts in it, or in one above within the /s:n levels) and whose
// name part matches. Set up for each directory before its first file, only
// read while its files are done; a directory that the patterns reach from the
// same directories as the one before keeps its lists (many names of one
// directory from xargs are as many patterns).
struct other_sources {
    std::vector<run_pattern> patterns;  // every pattern of the run; empty: one pattern
    int current;                        // index of the pattern in hand
    std::vector<dos_file_id> above;     // the directories above its start, nearest first
    std::vector<dos_file_id> reach;     // the directories that reach the lists' directory
    bool built;                         // the lists below are those of reach
    pattern_list exact;                 // the patterns with exact names that reach it, sorted
    pattern_list wild;                  // the others that reach it
};

static other_sources others;

// The files that the earlier patterns of a run found, each as its directory's
// identity and its name there as on disk: a name that is replaced keeps its key,
// which its identity would not.
static std::set<std::string> seen;

// The listing whose backups the calling thread checks; null: the walk's own.
static thread_local const source_listing* listing_in_hand = nullptr;

static search_counts current_counts() {
    return {error_count, walk.run->files_failed, walk.missed, config_failed()};
}

static void set_counts(const search_counts& c) {
    error_count = c.errors;
    walk.run->files_failed = c.failed;
    walk.missed = c.missed;
    config_set_failed(c.config);
}

static void add_counts(const search_counts& c) {
    error_count += c.errors;
    walk.run->files_failed += c.failed;
    walk.missed += c.missed;
    if (c.config) {
        config_set_failed(true);
    }
}

static void hold_output() {
    if (walk.holding || !work_under_way()) {
        return;
    }
    walk.holding = true;
    walk.before = current_counts();
    set_console_capture(&walk.held);
}

// Ends the holding, and gives back what it counted: the counts return to
// what they were when it began.
static search_counts stop_holding() {
    search_counts now = current_counts();
    search_counts counted = {now.errors - walk.before.errors, now.failed - walk.before.failed,
                             now.missed - walk.before.missed, now.config};
    set_console_capture(nullptr);
    walk.holding = false;
    set_counts(walk.before);
    return counted;
}

// Prints what was held, when it is its turn; false when it had no room for
// some of it (the run then ends with the memory message).
static bool replay_held(console_capture* held) {
    bool lost = held->no_memory;
    replay_console_capture(held);
    clear_console_capture(held);
    return !lost;
}

// The search ran out of memory. The files handed to the workers before are
// done first, as one thread would have done them before it came here.
[[noreturn]] static void out_of_memory() {
    if (work_under_way() && !walk.in_pool) {
        bool held = walk.holding;
        if (held) {
            (void)stop_holding();
        }
        walk.in_pool = true;
        (void)end_work();
        if (held) {
            replay_held(&walk.held);
        }
    }
    msg_err("%s", msg_errors[MSG_ALLOC]);
    dos_exit(1);
}

int compare_names(const char* a, const char* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;; x++, y++) {
        if (*x != *y) {
            return *x < *y ? -1 : 1;
        }
        if (*y == '\0') {
            return 0;
        }
    }
}

// The order of the exact patterns, by their names; a name looked up is a
// const char*.
struct pattern_order {
    bool operator()(int a, int b) const {
        int order = compare_names(others.patterns[a].name, others.patterns[b].name);
        return order < 0 || (order == 0 && a < b);
    }
    bool operator()(int a, const char* key) const {
        return compare_names(others.patterns[a].name, key) < 0;
    }
    bool operator()(const char* key, int b) const {
        return compare_names(key, others.patterns[b].name) < 0;
    }
};

static const pattern_order pattern_before = {};

static bool listed_in(const source_listing& l, const char* key) {
    // The list is sorted by the upper-case names.
    int low = 0;
    int high = l.count;
    while (low < high) {
        int mid = low + (high - low) / 2;
        int order = compare_names(l.files[mid].names, key);
        if (order == 0) {
            return true;
        }
        if (order < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    if (l.exact != nullptr) {
        auto same = std::equal_range(l.exact->begin(), l.exact->end(), key, pattern_before);
        for (auto k = same.first; k != same.second; ++k) {
            if (*k != l.current) {
                return true;
            }
        }
    }
    if (l.wild != nullptr) {
        for (int k : *l.wild) {
            if (k != l.current && dos_name_matches(others.patterns[k].name, key)) {
                return true;
            }
        }
    }
    return false;
}

static source_listing walk_listing() {
    return {walk.name_list, walk.name_count, others.exact, others.wild, others.current};
}

bool is_listed_source(const char* name) {
    char key[DOS_NAME_MAX + 1];
    size_t len = std::strlen(name);
    if (len > DOS_NAME_MAX) {
        return false;
    }
    for (size_t i = 0; i <= len; i++) {
        key[i] = dos_upper(name[i]);
    }
    if (listing_in_hand != nullptr) {
        return listed_in(*listing_in_hand, key);
    }
    return listed_in(walk_listing(), key);
}

static int compare_entries(const void* a, const void* b) {
    return compare_names(static_cast<const found_file*>(a)->names,
                         static_cast<const found_file*>(b)->names);
}

// Puts head and tail together in the run's path. A path that does not fit is
// reported whole (on the heap for the message) and gives -1: a cut path could
// name another file.
static int build_path(const char* head, const char* tail) {
    size_t head_len = std::strlen(head);
    size_t tail_len = std::strlen(tail);
    if (head_len + tail_len < DOS_PATH_MAX) {
        std::memmove(walk.run->path, head, head_len);
        std::memcpy(walk.run->path + head_len, tail, tail_len + 1);
        return 0;
    }
    char* whole = static_cast<char*>(dos_alloc(head_len + tail_len + 1));
    if (whole == nullptr) {
        out_of_memory();
    }
    std::memcpy(whole, head, head_len);
    std::memcpy(whole + head_len, tail, tail_len + 1);
    lower_string(whole);
    report_path(false, msg_errors[MSG_ACCESS_ERROR], whole);
    dos_free(whole);
    return -1;
}

// A directory that is there but cannot be opened or read (no right, no
// descriptor left) is reported with its path, without the separator at its
// end, and counts as an error of the run: a check must not pass over it.
static void report_directory(const char* dir_prefix) {
    char dos_path[DOS_PATH_MAX];
    std::strcpy(dos_path, dir_prefix);
    size_t len = std::strlen(dos_path);
    if (len > 1 && (dos_path[len - 1] == '\\' || dos_path[len - 1] == '/') &&
        dos_path[len - 2] != ':') {
        dos_path[len - 1] = '\0';
    }
    if (dos_path[0] == '\0') {
        std::strcpy(dos_path, ".");
    }
    lower_string(dos_path);
    char host[DOS_PATH_MAX];
    bool host_form = options.opt_check != CHECK_NONE &&
                     dos_host_name(dos_path, host, sizeof host) == 0;
    report_path(false, msg_errors[MSG_ACCESS_ERROR], host_form ? host : dos_path);
    error_count++;
    walk.run->files_failed++;
}

// The listing of the frame's directory has failed: reported once for the frame.
static void listing_failed(search_frame* f) {
    if (f->find_status == DOS_ERR_READ && !f->refused) {
        f->refused = true;
        report_directory(f->dir_prefix);
    }
}

static char* copy_string(const char* text, size_t len) {
    char* copy = static_cast<char*>(dos_alloc(len + 1));
    if (copy == nullptr) {
        out_of_memory();
    }
    std::memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

static search_frame* push_frame(char* dir_prefix, const dos_dir* dir, config_dir* config) {
    walk.search_depth++;
    if (walk.search_depth >= walk.search_room) {
        void* grown = dos_grow(walk.search_stack, &walk.search_room,
                               walk.search_depth + 1 - walk.search_room, sizeof(search_frame));
        if (grown == nullptr) {
            out_of_memory();
        }
        walk.search_stack = static_cast<search_frame*>(grown);
    }
    search_frame* f = &walk.search_stack[walk.search_depth];
    std::memset(f, 0, sizeof *f);
    f->state = FRAME_FILES;
    f->dir_prefix = dir_prefix;
    f->dir = *dir;
    f->config = config;
    return f;
}

static void pop_frame() {
    search_frame* f = &walk.search_stack[walk.search_depth];
    dos_find_close(&f->find_record);
    if (f->lent != nullptr) {
        f->lent->owns_dir = true;
    } else {
        dos_dir_close(&f->dir);
    }
    dos_free(f->dir_prefix);
    config_leave(f->config);
    walk.search_depth--;
}

// Splits the lower-cased file specification in the run's path into the start prefix
// (drive and directory) and name_pattern. Returns the prefix copy, or null when
// the file specification does not fit (already reported).
static char* split_specification(const char* source_file) {
    if (std::strlen(source_file) >= DOS_PATH_MAX) {
        report_path(false, msg_errors[MSG_ACCESS_ERROR], source_file);
        return nullptr;
    }
    std::strcpy(walk.run->path, source_file);
    lower_string(walk.run->path);
    dos_path_parts parts;
    dos_split_path(walk.run->path, &parts);
    size_t dir_end = parts.dir_end;
    const char* pattern = walk.run->path + dir_end;
    if (std::strlen(pattern) > DOS_NAME_MAX) {
        report_path(false, msg_errors[MSG_ACCESS_ERROR], walk.run->path);
        return nullptr;
    }
    std::strcpy(walk.name_pattern, pattern);
    return copy_string(walk.run->path, dir_end);
}

static void append_name(search_frame* f, const dos_find_record* rec) {
    if (walk.name_count == walk.name_room) {
        void* grown = dos_grow(walk.name_list, &walk.name_room, NAME_LIST_STEP,
                               sizeof(found_file));
        if (grown == nullptr) {
            out_of_memory();
        }
        walk.name_list = static_cast<found_file*>(grown);
    }
    size_t len = std::strlen(rec->name);
    char* names = static_cast<char*>(dos_alloc(2 * len + 2));
    if (names == nullptr) {
        out_of_memory();
    }
    std::memcpy(names, rec->name, len + 1);
    std::memcpy(names + len + 1, rec->real_name, len + 1);
    found_file* file = &walk.name_list[walk.name_count];
    file->names = names;
    file->id = rec->id;
    file->blocked = !config_options_for(f->config, rec->real_name, &file->engine);
    walk.name_count++;
}

// Collects the plain files of the frame's directory that match name_pattern; the
// search returns plain files only, and the update opens none but the one listed.
static void collect_names(search_frame* f) {
    if (f->dir.handle < 0 || build_path(f->dir_prefix, walk.name_pattern) != 0) {
        return;
    }
    f->find_status =
        dos_find_first_in(&f->dir, walk.name_pattern, DOS_ATTR_READONLY, &f->find_record);
    if (f->find_status == DOS_ERR_NO_MEMORY) {
        out_of_memory();
    }
    while (f->find_status == 0) {
        if (build_path(f->dir_prefix, f->find_record.name) == 0) {
            append_name(f, &f->find_record);
        }
        f->find_status = dos_find_next(&f->find_record);
    }
    listing_failed(f);
}

static void release_names() {
    for (int i = 0; i < walk.name_count; i++) {
        dos_free(walk.name_list[i].names);
    }
    dos_free(walk.name_list);
    walk.name_list = nullptr;
    walk.name_count = 0;
    walk.name_room = 0;
}

static void count_result(update_result result) {
    if (result == UPDATE_REPLACED) {
        walk.run->files_updated++;
    } else if (result == UPDATE_UNCHANGED) {
        walk.run->files_unchanged++;
    } else if (result == UPDATE_STOP) {
        walk.stop_requested = 1;
    } else if (options.opt_check != CHECK_NONE) {
        walk.run->files_failed++;
    }
}

// Builds the file's path in the run's path and prints its name line; false when
// the path does not fit (reported).
static bool begin_file(const char* dir_prefix, const found_file* file) {
    if (build_path(dir_prefix, file->names) != 0) {
        return false;
    }
    lower_string(walk.run->path);
    if (options.opt_check == CHECK_NONE && !options.opt_quiet) {
        msg_out("%s\n", walk.run->path);
    }
    walk.run->files_processed++;
    return true;
}

static void process_one(search_frame* f, const found_file* file) {
    if (!begin_file(f->dir_prefix, file)) {
        return;
    }
    const char* real_name = file->names + std::strlen(file->names) + 1;
    count_result(process_entry(walk.run, &f->dir, real_name, &file->id,
                               file->blocked ? nullptr : &file->engine));
}

// Whether the entry is still the file that the search found. An earlier file of
// the batch may have replaced it since a worker read it (its backup has this
// name): one thread, which opens it only now, would find another file there.
static bool still_listed(const update_job* job) {
    return dos_entry_is_at(job->dir, job->source, &job->id);
}

// Commits the job of batch, whose listing tells meanwhile which names are
// sources of the run.
static update_result commit_in_batch(const dir_batch* batch, update_job* job) {
    listing_in_hand = &batch->listing;
    update_result result = commit_update(walk.run, job);
    listing_in_hand = nullptr;
    return result;
}

// A file that a worker prepared and now commits out of turn: the steps that
// its turn would take, on the worker, with capture collecting what it prints.
static update_result commit_prepared(void* ctx, update_job* job, update_result,
                                     console_capture* capture) {
    if (!still_listed(job)) {
        discard_update(job);
        clear_console_capture(capture);
        job->errors = 0;
        report_path(false, msg_errors[MSG_ACCESS_ERROR], job->path);
        return UPDATE_LEFT;
    }
    return commit_in_batch(static_cast<const dir_batch*>(ctx), job);
}

// A file that a worker committed, in its turn: what one thread would have
// printed for it, from the name line on.
static int deliver_committed(update_job* job, update_result result, console_capture* capture) {
    // Messages that the capture had no room for: the run ends at this file.
    bool lost = capture->no_memory;
    replay_console_capture(capture);
    error_count += job->errors;
    count_result(result);
    if (lost) {
        msg_err("%s", msg_errors[MSG_ALLOC]);
        walk.out_of_memory = 1;
        return 1;
    }
    return walk.stop_requested;
}

// A file that the workers prepared, in its turn: what one thread would have
// printed and done for it, from the name line on.
static int deliver_prepared(void* ctx, int index, update_job* job, update_result result,
                            console_capture* capture, bool committed) {
    dir_batch* batch = static_cast<dir_batch*>(ctx);
    bool held_lost = false;
    if (!batch->begun) {
        batch->begun = true;
        add_counts(batch->counted);
        held_lost = !replay_held(&batch->preamble);
    }
    if (held_lost && !committed) {
        if (result == UPDATE_READY) {
            discard_update(job);
        }
        msg_err("%s", msg_errors[MSG_ALLOC]);
        walk.out_of_memory = 1;
        return 1;
    }
    if (!begin_file(batch->dir_prefix, &batch->files[index])) {
        return 0;
    }
    if (committed) {
        int stop = deliver_committed(job, result, capture);
        if (held_lost && stop == 0) {
            msg_err("%s", msg_errors[MSG_ALLOC]);
            walk.out_of_memory = 1;
            return 1;
        }
        return stop;
    }
    if (!still_listed(job)) {
        if (result == UPDATE_READY) {
            discard_update(job);
        }
        clear_console_capture(capture);
        report_path(false, msg_errors[MSG_ACCESS_ERROR], job->path);
        count_result(UPDATE_LEFT);
        return walk.stop_requested;
    }
    // Messages that the capture had no room for: the file ran out of memory.
    bool lost = capture->no_memory;
    replay_console_capture(capture);
    error_count += job->errors;
    if (lost) {
        if (result == UPDATE_READY) {
            discard_update(job);
        }
        msg_err("%s", msg_errors[MSG_ALLOC]);
        result = UPDATE_NO_MEMORY;
    }
    if (result == UPDATE_NO_MEMORY) {
        walk.out_of_memory = 1;
        return 1;
    }
    if (result == UPDATE_READY) {
        result = commit_in_batch(batch, job);
    }
    count_result(result);
    return walk.stop_requested;
}

// The pool is done with a batch: its directory ends, and with it the batch.
static void settle_batch(void* ctx) {
    dir_batch* batch = static_cast<dir_batch*>(ctx);
    end_update_directory(walk.run, &batch->dir, batch->listing.count);
    if (batch->owns_dir) {
        dos_dir_close(&batch->dir);
    } else {
        for (int d = 0; d <= walk.search_depth; d++) {
            if (walk.search_stack[d].lent == batch) {
                walk.search_stack[d].lent = nullptr;
            }
        }
    }
    for (int i = 0; i < batch->listing.count; i++) {
        dos_free(batch->files[i].names);
    }
    dos_free(batch->files);
    dos_free(batch->dir_prefix);
    delete batch;
}

static const work_calls pool_calls = {commit_prepared, deliver_prepared, settle_batch};

// Hands the files of the frame's directory to the workers' stream, with what
// the search held since the last batch. The search goes on at once, unless the
// workers have enough to do; it ends when a file ends the run.
static void hand_over(search_frame* f) {
    dir_batch* batch = new (std::nothrow) dir_batch();
    char* prefix = copy_string(f->dir_prefix, std::strlen(f->dir_prefix));
    if (batch == nullptr) {
        out_of_memory();
    }
    if (!begin_update_directory(walk.run, &f->dir, walk.name_count)) {
        delete batch;
        dos_free(prefix);
        out_of_memory();
    }
    batch->listing = walk_listing();
    batch->files = walk.name_list;
    batch->dir_prefix = prefix;
    batch->dir = f->dir;
    f->lent = batch;
    walk.handed += walk.name_count;
    walk.name_list = nullptr;
    walk.name_count = 0;
    walk.name_room = 0;
    if (walk.holding) {
        batch->counted = stop_holding();
        std::swap(batch->preamble, walk.held);
    }
    work_batch work = {&batch->dir, batch->dir_prefix, batch->files, batch->listing.count, batch};
    walk.in_pool = true;
    int stop = add_work(&work);
    walk.in_pool = false;
    if (walk.out_of_memory) {
        dos_exit(1);
    }
    if (stop != 0) {
        walk.stop_requested = 1;
        return;
    }
    hold_output();
}

// Ends the workers' stream of the run: every file handed over is done, and what
// the search held after the last one is printed.
static void finish_stream() {
    if (!work_under_way()) {
        return;
    }
    bool held = walk.holding;
    search_counts counted = {0, 0, 0, false};
    if (held) {
        counted = stop_holding();
    }
    walk.in_pool = true;
    int stop = end_work();
    walk.in_pool = false;
    if (walk.out_of_memory) {
        dos_exit(1);
    }
    if (held && stop == 0) {
        add_counts(counted);
        if (!replay_held(&walk.held)) {
            msg_err("%s", msg_errors[MSG_ALLOC]);
            dos_exit(1);
        }
    }
    clear_console_capture(&walk.held);
}

// The files of a directory to update go to the workers: several of them, or
// any while the workers' stream is under way, or when the run has several
// patterns (each may name one file).
static void process_files(search_frame* f) {
    bool pooled = options.opt_check == CHECK_NONE && options.opt_workers > 1 &&
                  walk.name_count > 0 &&
                  (work_under_way() || walk.name_count > 1 || walk.many_patterns);
    if (pooled && !work_under_way()) {
        pooled = begin_work(options.opt_workers, &pool_calls);
    }
    if (pooled) {
        hand_over(f);
        return;
    }
    for (int i = 0; i < walk.name_count && !walk.stop_requested; i++) {
        process_one(f, &walk.name_list[i]);
    }
}

static std::string seen_key(const search_frame* f, const found_file* file) {
    std::string key(reinterpret_cast<const char*>(&f->dir.id), sizeof f->dir.id);
    key += file->names + std::strlen(file->names) + 1;
    return key;
}

// Leaves out of name_list the files that an earlier pattern found, and notes
// the others for the patterns to come.
static void drop_seen_names(const search_frame* f) {
    int kept = 0;
    try {
        for (int i = 0; i < walk.name_count; i++) {
            std::string key = seen_key(f, &walk.name_list[i]);
            if (walk.skip_seen && seen.count(key) != 0) {
                dos_free(walk.name_list[i].names);
                walk.skipped++;
                continue;
            }
            if (walk.keep_seen) {
                seen.insert(key);
            }
            walk.name_list[kept++] = walk.name_list[i];
        }
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
    walk.name_count = kept;
}

// Sets up the patterns of the run that list sources in the directory in hand:
// those whose start directory is this one, or one above it within the /s:n
// levels that a walk goes down.
static void note_other_sources() {
    if (others.patterns.empty()) {
        return;
    }
    int depth = walk.search_depth;
    std::vector<dos_file_id> reach;
    for (int k = 0; k <= options.opt_subdir_levels &&
                    k <= depth + static_cast<int>(others.above.size());
         k++) {
        reach.push_back(k <= depth ? walk.search_stack[depth - k].dir.id
                                   : others.above[static_cast<size_t>(k - depth - 1)]);
    }
    if (others.built && reach.size() == others.reach.size() &&
        std::equal(reach.begin(), reach.end(), others.reach.begin(), dos_same_file)) {
        return;
    }
    others.reach.swap(reach);
    others.built = true;
    // New lists: the batches of the workers may still read the old ones.
    auto exact = std::make_shared<std::vector<int>>();
    auto wild = std::make_shared<std::vector<int>>();
    for (size_t j = 0; j < others.patterns.size(); j++) {
        const run_pattern& p = others.patterns[j];
        bool reaches = false;
        for (size_t k = 0; p.started && !reaches && k < others.reach.size(); k++) {
            reaches = dos_same_file(others.reach[k], p.start);
        }
        if (reaches) {
            (p.exact ? *exact : *wild).push_back(static_cast<int>(j));
        }
    }
    std::sort(exact->begin(), exact->end(), pattern_before);
    others.exact = std::move(exact);
    others.wild = std::move(wild);
}

static void state_files(search_frame* f) {
    collect_names(f);
    if (walk.name_count > 1) {
        std::qsort(walk.name_list, static_cast<size_t>(walk.name_count), sizeof(found_file),
                   compare_entries);
    }
    if (walk.skip_seen || walk.keep_seen) {
        drop_seen_names(f);
    }
    if (walk.name_count > 0) {
        try {
            note_other_sources();
        } catch (const std::bad_alloc&) {
            out_of_memory();
        }
    }
    process_files(f);
    release_names();
    f->state = FRAME_FILES_DONE;
}

static void state_files_done(search_frame* f) {
    if (walk.stop_requested || walk.search_depth >= options.opt_subdir_levels) {
        pop_frame();
        return;
    }
    f->state = FRAME_SUBDIRS;
    if (f->dir.handle < 0 || build_path(f->dir_prefix, "*.*") != 0) {
        f->find_status = DOS_ERR_TOO_LONG;
        return;
    }
    f->find_status = dos_find_first_in(&f->dir, "*.*", DOS_ATTR_DIRECTORY, &f->find_record);
    if (f->find_status == DOS_ERR_NO_MEMORY) {
        out_of_memory();
    }
    listing_failed(f);
}

static int is_dot_name(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The next entry is fetched before the child is walked, so the child frame is
// pushed last: the push may move the stack, and f is not used after it. The
// child is opened relative to f's directory, by its exact name and never
// through a link: one that has become a link since it was listed is not entered.
static void state_subdirs(search_frame* f) {
    if (walk.stop_requested || f->find_status != 0) {
        pop_frame();
        return;
    }
    char* child = nullptr;
    char child_name[DOS_NAME_MAX + 1];
    const dos_find_record* rec = &f->find_record;
    if ((rec->attrib & DOS_ATTR_DIRECTORY) != 0 && !is_dot_name(rec->name)) {
        size_t prefix_len = std::strlen(f->dir_prefix);
        size_t name_len = std::strlen(rec->name);
        if (prefix_len + name_len + 1 < DOS_PATH_MAX) {
            child = static_cast<char*>(dos_alloc(prefix_len + name_len + 2));
            if (child == nullptr) {
                out_of_memory();
            }
            std::memcpy(child, f->dir_prefix, prefix_len);
            std::memcpy(child + prefix_len, rec->name, name_len);
            child[prefix_len + name_len] = '\\';
            child[prefix_len + name_len + 1] = '\0';
            std::memcpy(child_name, rec->real_name, name_len + 1);
        } else {
            build_path(f->dir_prefix, rec->name);
        }
    }
    f->find_status = dos_find_next(&f->find_record);
    listing_failed(f);
    if (child == nullptr) {
        return;
    }
    dos_dir child_dir;
    dos_result rc = dos_dir_open_sub(&f->dir, child_name, &child_dir);
    if (rc == DOS_ERR_NO_MEMORY) {
        out_of_memory();
    }
    if (rc == DOS_ERR_ACCESS) {
        report_directory(child);
    }
    if (rc != DOS_OK) {
        dos_free(child);
        return;
    }
    config_dir* config = config_enter_sub(f->config, child_name, &child_dir);
    push_frame(child, &child_dir, config);
}

static void begin_run(update_run* run) {
    walk.run = run;
    begin_update_run(run);
    walk.stop_requested = 0;
    walk.out_of_memory = 0;
    walk.skip_seen = false;
    walk.keep_seen = false;
    walk.handed = 0;
    walk.many_patterns = false;
    walk.holding = false;
}

// The directories above the start of the pattern in hand, nearest first, as
// far as a walk of its /s:n levels could come down from them: up to the top of
// the tree, or to the first that cannot be opened (no walk could list its way
// down through that one either).
static void note_directories_above(const char* start_prefix, const dos_file_id& start) {
    others.above.clear();
    std::string path = start_prefix;
    dos_file_id below = start;
    for (int level = 0; level < options.opt_subdir_levels; level++) {
        path += "..\\";
        if (path.size() >= DOS_PATH_MAX) {
            return;
        }
        dos_dir dir;
        dos_result rc = dos_dir_open(path.c_str(), &dir);
        if (rc == DOS_ERR_NO_MEMORY) {
            out_of_memory();
        }
        if (rc != DOS_OK) {
            return;
        }
        dos_file_id id = dir.id;
        dos_dir_close(&dir);
        if (dos_same_file(id, below)) {
            return;  // the top of the tree is its own parent
        }
        others.above.push_back(id);
        below = id;
    }
}

// Notes the name part and start directory of each pattern of a run of several
// that makes backups; patterns one after the other in one directory share the
// opening of their start.
static void note_patterns(char* const* patterns, int count) {
    others.patterns.assign(static_cast<size_t>(count), run_pattern());
    others.built = false;
    char prefix[DOS_PATH_MAX];
    char last[DOS_PATH_MAX];
    bool have_last = false;
    bool last_started = false;
    dos_file_id last_start = {0, 0};
    for (int i = 0; i < count; i++) {
        run_pattern* p = &others.patterns[static_cast<size_t>(i)];
        p->started = false;
        if (std::strlen(patterns[i]) >= DOS_PATH_MAX) {
            continue;  // its walk reports it
        }
        std::strcpy(prefix, patterns[i]);
        lower_string(prefix);
        dos_path_parts parts;
        dos_split_path(prefix, &parts);
        const char* name = prefix + parts.dir_end;
        size_t len = std::strlen(name);
        if (len > DOS_NAME_MAX) {
            continue;
        }
        for (size_t k = 0; k <= len; k++) {
            p->name[k] = dos_upper(name[k]);
        }
        const char* dot = std::strrchr(name, '.');
        p->exact = std::strpbrk(name, "*?") == nullptr && dot != nullptr && dot[1] != '\0';
        prefix[parts.dir_end] = '\0';
        if (!have_last || std::strcmp(prefix, last) != 0) {
            dos_dir dir;
            dos_result rc = dos_dir_open(prefix, &dir);
            if (rc == DOS_ERR_NO_MEMORY) {
                out_of_memory();
            }
            last_started = rc == DOS_OK;
            last_start = dir.id;
            dos_dir_close(&dir);
            std::strcpy(last, prefix);
            have_last = true;
        }
        p->started = last_started;
        p->start = last_start;
    }
}

static void walk_pattern(const char* source_file) {
    walk.name_list = nullptr;
    walk.name_count = 0;
    walk.name_room = 0;
    walk.search_room = 1;
    walk.search_stack = static_cast<search_frame*>(dos_alloc(sizeof(search_frame)));
    if (walk.search_stack == nullptr) {
        out_of_memory();
    }
    walk.search_depth = -1;
    char* start_prefix = split_specification(source_file);
    if (start_prefix != nullptr) {
        // A start directory that is not there has no files: nothing is found.
        dos_dir start = {-1, {0, 0}, nullptr};
        dos_result rc = dos_dir_open(start_prefix, &start);
        if (rc == DOS_ERR_NO_MEMORY) {
            out_of_memory();
        }
        if (rc == DOS_ERR_ACCESS) {
            report_directory(start_prefix);
        }
        if (rc == DOS_OK && !others.patterns.empty()) {
            try {
                note_directories_above(start_prefix, start.id);
            } catch (const std::bad_alloc&) {
                out_of_memory();
            }
        }
        config_dir* config = rc == DOS_OK ? config_enter_start(start_prefix, &start) : nullptr;
        push_frame(start_prefix, &start, config);
    }
    while (walk.search_depth >= 0) {
        search_frame* f = &walk.search_stack[walk.search_depth];
        switch (f->state) {
        case FRAME_FILES:
            state_files(f);
            break;
        case FRAME_FILES_DONE:
            state_files_done(f);
            break;
        default:
            state_subdirs(f);
            break;
        }
    }
    dos_free(walk.search_stack);
    walk.search_stack = nullptr;
    walk.search_room = 0;
}

void search_sources(update_run* run, const char* source_file) {
    begin_run(run);
    walk_pattern(source_file);
    finish_stream();
    stop_workers();
}

int search_patterns(update_run* run, char* const* patterns, int count, const char* no_dos_name) {
    begin_run(run);
    if (count > 1) {
        keep_backups_of_every_directory(run);
        if (options.opt_check == CHECK_NONE && options.opt_backup) {
            try {
                note_patterns(patterns, count);
            } catch (const std::bad_alloc&) {
                out_of_memory();
            }
        }
    }
    walk.many_patterns = count > 1;
    walk.missed = 0;
    for (int i = 0; i < count && !walk.stop_requested; i++) {
        others.current = i;
        walk.skip_seen = i > 0;
        walk.keep_seen = i + 1 < count;
        walk.skipped = 0;
        walk.handed = 0;
        int before = run->files_processed;
        if (no_dos_name == nullptr || no_dos_name[i] == 0) {
            walk_pattern(patterns[i]);
        }
        // Files handed to the workers are processed in their turn.
        if (run->files_processed == before && walk.handed == 0 && walk.skipped == 0 &&
            !walk.stop_requested) {
            report_path(false, msg_dialog[DLG_NO_FILES], patterns[i]);
            walk.missed++;
        }
    }
    finish_stream();
    seen.clear();
    others.patterns.clear();
    others.built = false;
    others.exact.reset();
    others.wild.reset();
    stop_workers();
    return walk.missed;
}
