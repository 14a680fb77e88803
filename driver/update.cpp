// driver/update.cpp - the update cycle of one source file.
// The text is formatted into a fresh temporary file beside the source; only a
// complete, written output ever takes the source's place. Every step acts on the
// exact entry that the search found, relative to its open directory, so that no
// other file (one that differs in case only, or one reached through a link that
// appeared meanwhile) is ever taken for it. The source's name holds the old or
// the new text at every moment: the backup is made a second name of the old text
// before the new text replaces the source in one rename. An old backup is never
// deleted first: the new one takes its place in one rename, so that a run beside
// this one that made it a moment ago still has a backup of the old text.
#include "driver/update.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "console/console.h"
#include "driver/check.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "driver/search.h"
#include "engine/formatter.h"
#include "platform/dos_entry.h"
#include "platform/dos_memory.h"
#include "platform/dos_name.h"
#include "platform/dos_process.h"
#include "platform/dos_stream.h"

enum {
    OUTCOME_ACCESS = 1,    // an access step failed
    OUTCOME_DECLINED = 2,  // the file is not to be written
    OUTCOME_STOP = 4,      // the run ends
};

enum {
    TEMP_NAMES = 100,      // .$00 to .$99
    ANSWER_SIZE = 20,      // answer buffer: 19 characters and the NUL
    MADE_STEP = 16,        // growth of the list of backups made in one directory
};

// What an old backup in the way of the new one is.
enum backup_check {
    BACKUP_FREE = 0,       // none, or one that the new backup may replace
    BACKUP_REFUSED,        // a directory, not a plain file, or read-only
    BACKUP_OF_THIS_RUN,    // it holds the old text of another file of this run
    BACKUP_IS_SOURCE,      // its name is that of another source of this run
};

// What a pass over the source gives.
enum pass_result {
    PASS_WHOLE = 0,                      // the whole text was read and written
    PASS_CUT = -1,                       // the text written must not replace the source
    PASS_NO_MEMORY = UPDATE_NO_MEMORY,   // a worker ran out of memory (reported)
};

// Results of the replacement.
enum {
    REPLACE_FAILED = -1,         // the source is left as it was
    REPLACE_BACKUP_FAILED = -2,  // the new backup could not take the backup's name
    REPLACE_MODIFIED = -3,       // another program wrote the source: it keeps that text
    REPLACE_OLD_BACKUP = -4,     // an old backup that was not listed is in the way
};

[[noreturn]] static void out_of_memory() {
    msg_err("%s", msg_errors[MSG_ALLOC]);
    dos_exit(1);
}

// An allocation failed while the file was read or formatted. Run by a worker, the
// job reports it and its printer ends the run when the file's turn comes; else
// the run ends here.
static update_result no_memory(update_job* job) {
    if (!job->deferred) {
        out_of_memory();
    }
    msg_err("%s", msg_errors[MSG_ALLOC]);
    return UPDATE_NO_MEMORY;
}

// Base name of the source followed by ext (a dot put in front when it has none).
// Returns 0, or -1 when the result is longer than a path or a name may be.
static int with_extension(const update_job* job, char* buf, const char* ext) {
    dos_path_parts parts;
    dos_split_path(job->path, &parts);
    std::memcpy(buf, job->path, parts.ext_start);
    size_t len = parts.ext_start;
    if (ext[0] != '.') {
        buf[len++] = '.';
    }
    std::snprintf(buf + len, UPDATE_BUILD_SIZE - len, "%s", ext);
    lower_string(buf);
    size_t total = std::strlen(buf);
    return total < DOS_PATH_MAX && total - parts.dir_end <= DOS_NAME_MAX ? 0 : -1;
}

static const char* temp_name(const update_job* job) { return job->temp_path + job->name_start; }
static const char* link_name(const update_job* job) { return job->link_path + job->name_start; }

// Builds in path the temporary-form name number nn (.$00 to .$99) of the source.
// Returns 0, or -1 when it does not fit.
static int temp_form_name(const update_job* job, char* path, int nn) {
    char ext[8];
    std::snprintf(ext, sizeof ext, ".$%02d", nn);
    return with_extension(job, path, ext);
}

// An early end on another thread may have deleted the file already; its name is
// then left alone, as another run may have made a new file of that name.
static void delete_temp(update_job* job) {
    dos_hold_signals();
    if (dos_take_temp(job->slot)) {
        (void)dos_delete_at(job->dir, temp_name(job));
        dos_clear_temp(job->slot);
    }
    dos_release_signals();
}

// Creates the temporary file under the first free name. A name is taken by any
// entry of that name in any case (also a hidden file, a link or a directory: the
// exclusive creation fails on each) and by the backup name, which must never be
// the temporary file. The creation registers the file in the job's slot, with the
// signals held, so that no early end can leave it behind unregistered.
// Nothing is made for a source in a sticky directory that the running user may
// not rename over: its backup's second name could not be removed either.
// Returns TEMP_MADE, TEMP_FAILED after the access error, TEMP_NONE_FREE,
// TEMP_STICKY, or TEMP_NO_MEMORY from a worker.
static temp_result create_temp(update_job* job, dos_stream* out) {
    if (dos_sticky_keeps_at(job->dir, &job->source_info)) {
        return TEMP_STICKY;
    }
    for (int nn = 0; nn < TEMP_NAMES; nn++) {
        if (temp_form_name(job, job->temp_path, nn) != 0) {
            report_path(false, msg_errors[MSG_ACCESS_ERROR], job->temp_path);
            return TEMP_FAILED;
        }
        if (std::strcmp(job->temp_path, job->backup_path) == 0) {
            continue;
        }
        dos_result rc = dos_create_temp_at(job->dir, temp_name(job), job->slot, DOS_TEXT, out);
        if (rc == DOS_ERR_EXISTS) {
            continue;
        }
        if (rc == DOS_ERR_NO_MEMORY) {
            no_memory(job);
            return TEMP_NO_MEMORY;
        }
        if (rc != DOS_OK) {
            report_path(false, msg_errors[MSG_ACCESS_ERROR], job->temp_path);
            return TEMP_FAILED;
        }
        return TEMP_MADE;
    }
    return TEMP_NONE_FREE;
}

// Whether the text read is the version of the file that was opened: a write by
// another program meanwhile, in place, would have given a mix of two texts.
static bool read_as_opened(const update_job* job) {
    dos_file_info now;
    return dos_status_of(&job->worker->in_file, &now) == DOS_OK &&
           dos_same_version(now, job->source_info, true);
}

// The message sink of a pass under /q (data is the job): the message in the
// located form on standard error, the file named as the host spells it.
static void print_quiet_message(void* data, int msg, long long line) {
    update_job* job = static_cast<update_job*>(data);
    char host[DOS_PATH_MAX];
    print_located_text(host_spelling(job->path, host, sizeof host), msg, line);
    if (msg != EMSG_NO_MEMORY) {
        job->errors++;
    }
}

// Formats the open source into out, the text after a Ctrl-Z included, and
// closes the source. Returns PASS_WHOLE when the whole text was read and
// handed to out, PASS_CUT when a read error, a pass cut short by deep nesting,
// a failed write or another program's write left a text that must not replace
// the source. An allocation failure in the pass, which has printed its
// message, ends the program, or, in a worker, gives PASS_NO_MEMORY.
static pass_result run_pass(update_job* job, dos_stream* out) {
    update_worker* w = job->worker;
    out->eol_model = &w->in_file;
    formatter* f = &w->engine;
    f->sink = options.opt_quiet ? print_quiet_message : print_engine_message;
    f->sink_data = options.opt_quiet ? static_cast<void*>(job) : &job->errors;
    format_stream(f, &w->in_file, out, job->engine);
    if (f->no_memory) {
        if (!job->deferred) {
            dos_exit(1);
        }
        (void)dos_close(&w->in_file);  // only read
        return PASS_NO_MEMORY;
    }
    bool ok = !f->too_deep && f->out_status == 0 && !w->in_file.error &&
              dos_copy_rest(&w->in_file, out) == 0 && !w->in_file.error && read_as_opened(job);
    (void)dos_close(&w->in_file);  // the source is only read; a read error was seen above
    return ok ? PASS_WHOLE : PASS_CUT;
}

// Formats the open source into the open temporary file, gives that the source's
// owner and mode and closes both. Returns PASS_WHOLE when the whole text was
// read and written, PASS_CUT otherwise, PASS_NO_MEMORY as run_pass.
static pass_result format_into_temp(update_job* job) {
    update_worker* w = job->worker;
    pass_result rc = run_pass(job, &w->out_file);
    if (rc == PASS_WHOLE && dos_take_attributes(&w->out_file, &job->source_info) != DOS_OK) {
        rc = PASS_CUT;
    }
    if (dos_close(&w->out_file) != DOS_OK && rc == PASS_WHOLE) {
        rc = PASS_CUT;
    }
    return rc;
}

static update_result report_temp_failure(const update_job* job, temp_result rc) {
    if (rc == TEMP_NONE_FREE) {
        report_path(false, msg_errors[MSG_NO_TEMP_NAME], job->path);
    }
    if (rc == TEMP_NONE_FREE || rc == TEMP_STICKY) {
        report_path(true, msg_errors[MSG_FILE_NOT_UPDATED], job->path);
    }
    return rc == TEMP_NO_MEMORY ? UPDATE_NO_MEMORY : UPDATE_LEFT;
}

// The comparing stream's way to the temporary file, made at the first byte that
// differs.
static dos_result divert_to_temp(void* data, dos_stream** target) {
    update_job* job = static_cast<update_job*>(data);
    job->temp_made = create_temp(job, &job->worker->out_file);
    if (job->temp_made != TEMP_MADE) {
        return DOS_ERR_ACCESS;
    }
    *target = &job->worker->out_file;
    return DOS_OK;
}

// Under /u the pass compares its output with the source as it goes, so that a
// file whose text stays the same costs no write at all and keeps its inode,
// time, links, mode and owner. Returns UPDATE_UNCHANGED for such a file,
// UPDATE_READY when the temporary file holds the new text, UPDATE_LEFT when the
// file is not updated (reported), UPDATE_NO_MEMORY as run_pass.
static update_result format_if_changed(update_job* job) {
    update_worker* w = job->worker;
    job->temp_made = TEMP_MADE;
    if (dos_open_compare(&w->in_file, divert_to_temp, job, DOS_TEXT, &w->cmp_file) != DOS_OK) {
        (void)dos_close(&w->in_file);  // only read
        report_path(false, msg_errors[MSG_ACCESS_ERROR], job->path);
        return UPDATE_LEFT;
    }
    pass_result rc = run_pass(job, &w->cmp_file);
    if (dos_close(&w->cmp_file) != DOS_OK && rc == PASS_WHOLE) {
        rc = PASS_CUT;
    }
    bool created = w->cmp_file.target != nullptr;
    if (created && rc == PASS_WHOLE &&
        dos_take_attributes(&w->out_file, &job->source_info) != DOS_OK) {
        rc = PASS_CUT;
    }
    if (created && dos_close(&w->out_file) != DOS_OK && rc == PASS_WHOLE) {
        rc = PASS_CUT;
    }
    if (job->temp_made != TEMP_MADE) {
        return report_temp_failure(job, job->temp_made);
    }
    if (rc != PASS_WHOLE) {
        if (rc != PASS_NO_MEMORY) {
            report_path(true, msg_errors[MSG_FILE_NOT_UPDATED], job->path);
        }
        if (created) {
            delete_temp(job);
        }
        return rc == PASS_NO_MEMORY ? UPDATE_NO_MEMORY : UPDATE_LEFT;
    }
    return created ? UPDATE_READY : UPDATE_UNCHANGED;
}

// Asks until the answer is valid and returns the outcome bits it sets. The end
// of standard input counts as "q": nobody is left to answer.
static int confirm() {
    for (;;) {
        msg_err("%s", msg_dialog[DLG_CONFIRM]);
        char answer[ANSWER_SIZE];
        if (read_answer(answer, sizeof answer) < 0) {
            return OUTCOME_DECLINED | OUTCOME_STOP;
        }
        char c = dos_lower(answer[0]);
        switch (c) {
        case 'y':
            return 0;
        case 'a':
            options.opt_acknowledge = 0;
            return 0;
        case 'n':
            return OUTCOME_DECLINED;
        case 'q':
            return OUTCOME_DECLINED | OUTCOME_STOP;
        default:
            msg_err("%s", msg_dialog[DLG_INVALID_INPUT]);
            break;
        }
    }
}

void begin_update_run(update_run* run) {
    std::lock_guard<std::mutex> hold(run->made_lock);
    run->made_count = 0;
    run->open_dirs = 0;
    run->open_files = 0;
    run->every_dir = false;
    run->files_processed = 0;
    run->files_updated = 0;
    run->files_unchanged = 0;
    run->files_failed = 0;
}

void keep_backups_of_every_directory(update_run* run) {
    std::lock_guard<std::mutex> hold(run->made_lock);
    run->every_dir = true;
}

void end_update_run(update_run* run) {
    std::lock_guard<std::mutex> hold(run->made_lock);
    dos_free(run->made);
    run->made = nullptr;
    run->made_count = 0;
    run->made_room = 0;
}

// An identity names one file wherever its names stand, so the list of every
// directory needs no directory to go with it.
static bool made_this_run(update_run* run, const update_job* job, const dos_file_id& id) {
    std::lock_guard<std::mutex> hold(run->made_lock);
    for (int i = 0; i < run->made_count; i++) {
        const made_backup& m = run->made[i];
        if ((run->every_dir || dos_same_file(m.dir, job->dir->id)) && dos_same_file(m.id, id)) {
            return true;
        }
    }
    return false;
}

// Room for count more backups of the directory dir; a new directory starts the
// list afresh, since backups lie beside their sources, unless the run may come
// back to a directory or the workers still update another.
static bool reserve_made(update_run* run, const dos_dir* dir, int count) {
    std::lock_guard<std::mutex> hold(run->made_lock);
    if (!run->every_dir && !dos_same_file(run->made_dir, dir->id)) {
        run->made_dir = dir->id;
        if (run->open_dirs == 0) {
            run->made_count = 0;
        }
    }
    // The files of the directories under way keep their room.
    while (run->made_room - run->made_count < count + run->open_files) {
        int step = count > MADE_STEP ? count : MADE_STEP;
        void* grown = dos_grow(run->made, &run->made_room, step, sizeof(made_backup));
        if (grown == nullptr) {
            return false;
        }
        run->made = static_cast<made_backup*>(grown);
    }
    return true;
}

// Notes a backup that the run made; its room was reserved before.
static void note_made(update_run* run, const dos_dir* dir, const dos_file_id& id) {
    std::lock_guard<std::mutex> hold(run->made_lock);
    if (run->made_count < run->made_room) {
        run->made[run->made_count++] = {dir->id, id};
    }
}

// The length of name without its extension: the part that its backup keeps.
static size_t stem_length(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
}

// The order of two names by their stems, case-blind (the names are upper case).
static int compare_stems(const char* a, const char* b) {
    size_t la = stem_length(a);
    size_t lb = stem_length(b);
    int order = std::memcmp(a, b, la < lb ? la : lb);
    if (order != 0) {
        return order;
    }
    return la < lb ? -1 : la > lb ? 1 : 0;
}

void mark_ordered_after(const work_file* earlier, int earlier_count, const work_file* files,
                        int count, bool* ordered) {
    if (!options.opt_backup) {
        return;
    }
    int* by_stem = new (std::nothrow) int[earlier_count];
    if (by_stem == nullptr) {
        for (int i = 0; i < count; i++) {
            ordered[i] = true;
        }
        return;
    }
    for (int i = 0; i < earlier_count; i++) {
        by_stem[i] = i;
    }
    auto before = [earlier](int a, int b) {
        return compare_stems(earlier[a].names, earlier[b].names) < 0;
    };
    std::sort(by_stem, by_stem + earlier_count, before);
    for (int i = 0; i < count; i++) {
        const char* name = files[i].names;
        const int* at = std::lower_bound(by_stem, by_stem + earlier_count, 0,
                                         [earlier, name](int a, int) {
                                             return compare_stems(earlier[a].names, name) < 0;
                                         });
        if (at != by_stem + earlier_count && compare_stems(earlier[*at].names, name) == 0) {
            ordered[i] = true;
        }
    }
    delete[] by_stem;
}

void mark_ordered_commits(const work_file* files, int count, bool* ordered) {
    for (int i = 0; i < count; i++) {
        ordered[i] = false;
    }
    if (!options.opt_backup || count < 2) {
        return;
    }
    int* by_stem = new (std::nothrow) int[count];
    if (by_stem == nullptr) {
        for (int i = 0; i < count; i++) {
            ordered[i] = true;
        }
        return;
    }
    for (int i = 0; i < count; i++) {
        by_stem[i] = i;
    }
    std::sort(by_stem, by_stem + count, [files](int a, int b) {
        return compare_stems(files[a].names, files[b].names) < 0;
    });
    for (int i = 1; i < count; i++) {
        if (compare_stems(files[by_stem[i - 1]].names, files[by_stem[i]].names) == 0) {
            ordered[by_stem[i - 1]] = true;
            ordered[by_stem[i]] = true;
        }
    }
    delete[] by_stem;
}

bool begin_update_directory(update_run* run, const dos_dir* dir, int count) {
    if (options.opt_backup && !reserve_made(run, dir, count)) {
        return false;
    }
    std::lock_guard<std::mutex> hold(run->made_lock);
    run->open_dirs++;
    run->open_files += count;
    return true;
}

void end_update_directory(update_run* run, const dos_dir* dir, int count) {
    std::lock_guard<std::mutex> hold(run->made_lock);
    run->open_dirs--;
    run->open_files -= count;
    if (run->every_dir) {
        return;
    }
    int kept = 0;
    for (int i = 0; i < run->made_count; i++) {
        if (!dos_same_file(run->made[i].dir, dir->id)) {
            run->made[kept++] = run->made[i];
        }
    }
    run->made_count = kept;
}

// Looks at the old backup, found whatever the case of its name; the new one
// takes that name. A name that the run lists as a source is never taken, even
// before that source's turn, whether it exists by then or not. With listed the
// directory's index alone is asked for the name: a backup that it misses is
// then seen by the exclusive link to its name, which looks again.
static backup_check check_old_backup(update_run* run, update_job* job, bool listed) {
    std::strcpy(job->backup_name, job->backup_path + job->name_start);
    job->backup_absent = false;
    if (is_listed_source(job->backup_name)) {
        return BACKUP_IS_SOURCE;
    }
    if (listed ? !dos_find_listed_at(job->dir, job->backup_name)
               : !dos_find_name_at(job->dir, job->backup_name)) {
        job->backup_absent = true;
        return BACKUP_FREE;
    }
    dos_file_info old;
    if (dos_status_at(job->dir, job->backup_name, &old) != DOS_OK) {
        return BACKUP_FREE;
    }
    if (old.kind != DOS_KIND_FILE || (old.mode & 0200) == 0) {
        return BACKUP_REFUSED;
    }
    return made_this_run(run, job, old.id) ? BACKUP_OF_THIS_RUN : BACKUP_FREE;
}

// The source must still be the file that was read, as it was read, and one that
// the running user may replace; without backup a read-only source is refused
// too, as the delete of DOS would refuse it. Returns 0, REPLACE_MODIFIED or
// REPLACE_FAILED.
static int check_source(const update_job* job) {
    dos_file_info now;
    if (dos_status_at(job->dir, job->source, &now) != DOS_OK || now.kind != DOS_KIND_FILE ||
        !dos_same_file(now.id, job->source_info.id)) {
        return REPLACE_FAILED;
    }
    if (!dos_same_version(now, job->source_info, true)) {
        return REPLACE_MODIFIED;
    }
    if (!options.opt_backup && (now.mode & 0200) == 0) {
        return REPLACE_FAILED;
    }
    return dos_may_replace_at(job->dir, job->source, &now) ? 0 : REPLACE_FAILED;
}

// The last step: the temporary file replaces the source, if that is still the
// version that was read.
static int replace_checked(const update_job* job, bool change_time) {
    dos_result rc = dos_replace_at(job->dir, temp_name(job), job->source, &job->source_info,
                                   change_time);
    if (rc == DOS_ERR_MODIFIED) {
        return REPLACE_MODIFIED;
    }
    return rc == DOS_OK ? 0 : REPLACE_FAILED;
}

// Where the file system keeps no second names at all: source to backup, then the
// temporary file to the source; on a failure of the second step the backup goes
// back under the source's name.
static int replace_by_renames(const update_job* job) {
    if (dos_rename_at(job->dir, job->source, job->backup_name, true) != DOS_OK) {
        return REPLACE_FAILED;
    }
    if (dos_rename_at(job->dir, temp_name(job), job->source, false) != DOS_OK) {
        (void)dos_rename_at(job->dir, job->backup_name, job->source, false);
        return REPLACE_FAILED;
    }
    return 0;
}

static void delete_link(const update_job* job) {
    (void)dos_delete_at(job->dir, link_name(job));
    dos_clear_temp(job->link_slot);
}

// Makes an entry, registered, with make under the first free temporary-form
// name that is neither the temporary file's nor the backup's. Returns DOS_OK,
// or what make gave: DOS_ERR_EXISTS when every name is taken.
static dos_result at_free_name(update_job* job, dos_result (*make)(update_job* job)) {
    for (int nn = 0; nn < TEMP_NAMES; nn++) {
        if (temp_form_name(job, job->link_path, nn) != 0) {
            return DOS_ERR_TOO_LONG;
        }
        if (std::strcmp(job->link_path, job->temp_path) == 0 ||
            std::strcmp(job->link_path, job->backup_path) == 0) {
            continue;
        }
        dos_result rc = make(job);
        if (rc != DOS_ERR_EXISTS) {
            return rc;
        }
    }
    return DOS_ERR_EXISTS;
}

static dos_result make_link(update_job* job) {
    return dos_link_temp_at(job->dir, job->source, link_name(job), job->link_slot);
}

static dos_result make_copy_file(update_job* job) {
    return dos_create_temp_at(job->dir, link_name(job), job->link_slot, DOS_BINARY,
                              &job->worker->copy_out);
}

// Copies the source, which must still be the version that was read, byte for
// byte into a new file under a free temporary-form name, with the source's owner
// and mode. Returns DOS_OK, or an error with no copy left: DOS_ERR_MODIFIED when
// another program wrote the source.
static dos_result copy_old_text(update_job* job) {
    update_worker* w = job->worker;
    dos_file_info info;
    dos_result rc = dos_open_read_at(job->dir, job->source, &job->source_info.id, DOS_BINARY,
                                     &w->copy_in, &info);
    if (rc != DOS_OK) {
        return rc;
    }
    rc = at_free_name(job, make_copy_file);
    if (rc == DOS_OK) {
        bool ok = true;
        int n;
        while (ok && (n = dos_read_block(&w->copy_in, w->copy_block, DOS_BUF_SIZE)) > 0) {
            ok = dos_write_block(&w->copy_out, w->copy_block, n) == n;
        }
        ok = ok && !w->copy_in.error &&
             dos_take_attributes(&w->copy_out, &job->source_info) == DOS_OK;
        if (dos_close(&w->copy_out) != DOS_OK) {
            ok = false;
        }
        // The copy is of the text that was read only if nobody wrote it since.
        bool same = ok && dos_status_of(&w->copy_in, &info) == DOS_OK &&
                    dos_same_version(info, job->source_info, true);
        if (!same) {
            delete_link(job);
            rc = ok ? DOS_ERR_MODIFIED : DOS_ERR_WRITE;
        }
    }
    (void)dos_close(&w->copy_in);  // only read; a read error was seen above
    return rc;
}

// The source got the backup's name directly; it must be the file that was read,
// as in the long way, before the temporary file replaces the source. The name
// is taken back only while it is a second name of the file read or of the file
// now under the source's name (one that took the source's place before the
// link), so that no text goes with it.
static int replace_linked_backup(const update_job* job) {
    dos_file_info linked;
    bool known = dos_status_at(job->dir, job->backup_name, &linked) == DOS_OK;
    if (!known || !dos_same_file(linked.id, job->source_info.id)) {
        if (dos_entry_is_at(job->dir, job->backup_name, &job->source_info.id) ||
            (known && dos_entry_is_at(job->dir, job->source, &linked.id))) {
            (void)dos_delete_at(job->dir, job->backup_name);
        }
        return REPLACE_FAILED;
    }
    if (!dos_same_version(linked, job->source_info, false)) {
        (void)dos_delete_at(job->dir, job->backup_name);
        return REPLACE_MODIFIED;
    }
    return replace_checked(job, false);
}

// The source gets a second name under a free temporary-form name, which must be
// the file that was read (the source may have changed since its check) and which
// then replaces the old backup in one rename; the temporary file then replaces
// the source in one rename. Where the old backup was already that file (a
// second name of the source), the rename leaves both names, and the new one
// goes. Where the file system keeps second names but refuses one for the
// source, a copy of the old text takes the second name's part, so that the
// source's name still holds the old or the new text at every moment. On a
// failure of the last rename the backup keeps the source's text, which is
// still the source's own. The second name moves the change time of the source;
// from then on its size and modification time tell whether another program
// wrote it. Where no old backup was there, the source gets the backup's name as
// its second name at once, exclusively: that link never replaces an entry, and
// one that took the name meanwhile sends the update the long way.
static int replace_with_backup(update_run* run, update_job* job) {
    dos_result rc = DOS_ERR_EXISTS;
    if (job->backup_absent) {
        rc = dos_link_new_at(job->dir, job->source, job->backup_name);
        if (rc == DOS_OK) {
            return replace_linked_backup(job);
        }
        if (rc == DOS_ERR_EXISTS) {
            job->old_backup = check_old_backup(run, job, false);
            if (job->old_backup != BACKUP_FREE) {
                return REPLACE_OLD_BACKUP;
            }
        }
    }
    if (rc == DOS_ERR_EXISTS) {
        rc = at_free_name(job, make_link);
    }
    bool copied = rc == DOS_ERR_LINK_REFUSED;
    if (copied) {
        rc = copy_old_text(job);
    }
    if (rc == DOS_ERR_NO_LINKS) {
        return replace_by_renames(job);
    }
    if (rc != DOS_OK) {
        return rc == DOS_ERR_MODIFIED ? REPLACE_MODIFIED : REPLACE_FAILED;
    }
    dos_file_info linked;
    if (!copied && (dos_status_at(job->dir, link_name(job), &linked) != DOS_OK ||
                    !dos_same_file(linked.id, job->source_info.id))) {
        delete_link(job);
        return REPLACE_FAILED;
    }
    if (!copied && !dos_same_version(linked, job->source_info, false)) {
        delete_link(job);
        return REPLACE_MODIFIED;
    }
    if (dos_rename_at(job->dir, link_name(job), job->backup_name, true) != DOS_OK) {
        delete_link(job);
        return REPLACE_BACKUP_FAILED;
    }
    if (!copied && dos_status_at(job->dir, link_name(job), &linked) == DOS_OK &&
        dos_same_file(linked.id, job->source_info.id)) {
        delete_link(job);
    }
    dos_clear_temp(job->link_slot);
    return replace_checked(job, copied);
}

// Signals wait until the names are settled.
static int replace_source(update_run* run, update_job* job) {
    if (options.opt_backup && !job->deferred && !reserve_made(run, job->dir, 1)) {
        out_of_memory();
    }
    dos_hold_signals();
    int result = check_source(job);
    if (result == 0) {
        // Without backup the temporary file replaces the source in one rename.
        result = options.opt_backup ? replace_with_backup(run, job) : replace_checked(job, true);
    }
    if (result == 0) {
        dos_clear_temp(job->slot);
        if (options.opt_backup) {
            note_made(run, job->dir, job->source_info.id);
        }
    }
    dos_release_signals();
    return result;
}

// A source named like its own backup (x.bak under the default extension) would
// be linked onto itself and its text lost with the next update: such a file is
// not updated.
static int prepare_names(update_job* job) {
    dos_path_parts parts;
    dos_split_path(job->path, &parts);
    job->name_start = parts.dir_end;
    job->backup_path[0] = '\0';
    if (!options.opt_backup) {
        return 0;
    }
    if (with_extension(job, job->backup_path, options.opt_backup_ext) != 0 ||
        std::strcmp(job->backup_path, job->path) == 0) {
        return -1;
    }
    return 0;
}

static update_result report_backup_error(const update_job* job) {
    report_path(true, msg_errors[MSG_ACCESS_ERROR], job->backup_path);
    report_path(true, msg_errors[MSG_FILE_NOT_UPDATED], job->path);
    return UPDATE_LEFT;
}

// The old backup old is in the way of the new one: the source is left alone.
static update_result report_old_backup(update_job* job, backup_check old) {
    delete_temp(job);
    if (old == BACKUP_OF_THIS_RUN || old == BACKUP_IS_SOURCE) {
        report_path(true,
                    msg_errors[old == BACKUP_OF_THIS_RUN ? MSG_BACKUP_TAKEN
                                                         : MSG_BACKUP_IS_SOURCE],
                    job->backup_path);
        report_path(true, msg_errors[MSG_FILE_NOT_UPDATED], job->path);
        return UPDATE_LEFT;
    }
    return report_backup_error(job);
}

update_result commit_update(update_run* run, update_job* job) {
    int outcome = options.opt_acknowledge ? confirm() : 0;
    if (outcome == 0 && options.opt_backup) {
        backup_check old = check_old_backup(run, job, true);
        if (old != BACKUP_FREE) {
            return report_old_backup(job, old);
        }
    }
    if (outcome == 0) {
        int replaced = replace_source(run, job);
        if (replaced == 0) {
            return UPDATE_REPLACED;
        }
        if (replaced == REPLACE_OLD_BACKUP) {
            return report_old_backup(job, (backup_check)job->old_backup);
        }
        if (replaced == REPLACE_BACKUP_FAILED) {
            delete_temp(job);
            return report_backup_error(job);
        }
        if (replaced == REPLACE_MODIFIED) {
            delete_temp(job);
            report_path(true, msg_errors[MSG_FILE_NOT_UPDATED], job->path);
            return UPDATE_LEFT;
        }
        outcome = OUTCOME_ACCESS;
    }
    if (outcome & OUTCOME_ACCESS) {
        report_path(true, msg_errors[MSG_ACCESS_ERROR], job->path);
        report_path(true, msg_errors[MSG_NOT_UPDATED], job->path);
    } else {
        report_path(true, msg_errors[MSG_FILE_NOT_UPDATED], job->path);
    }
    delete_temp(job);
    return (outcome & OUTCOME_STOP) ? UPDATE_STOP : UPDATE_LEFT;
}

void discard_update(update_job* job) { delete_temp(job); }

update_result prepare_update(update_job* job) {
    update_worker* w = job->worker;
    job->errors = 0;
    if (job->engine == nullptr) {
        report_path(true, msg_errors[MSG_FILE_NOT_UPDATED], job->path);
        return UPDATE_LEFT;
    }
    dos_result rc = dos_open_read_at(job->dir, job->source, &job->id, DOS_TEXT, &w->in_file,
                                     &job->source_info);
    if (rc == DOS_ERR_NO_MEMORY) {
        return no_memory(job);
    }
    if (rc != DOS_OK) {
        report_path(false, msg_errors[MSG_ACCESS_ERROR], job->path);
        return UPDATE_LEFT;
    }
    if (prepare_names(job) != 0) {
        (void)dos_close(&w->in_file);  // only read
        return report_backup_error(job);
    }
    if (options.opt_changed_only) {
        return format_if_changed(job);
    }
    temp_result made = create_temp(job, &w->out_file);
    if (made != TEMP_MADE) {
        (void)dos_close(&w->in_file);  // only read
        return report_temp_failure(job, made);
    }
    pass_result formatted = format_into_temp(job);
    if (formatted != PASS_WHOLE) {
        if (formatted != PASS_NO_MEMORY) {
            report_path(true, msg_errors[MSG_FILE_NOT_UPDATED], job->path);
        }
        delete_temp(job);
        return formatted == PASS_NO_MEMORY ? UPDATE_NO_MEMORY : UPDATE_LEFT;
    }
    return UPDATE_READY;
}

update_result process_entry(update_run* run, const dos_dir* dir, const char* name,
                            const dos_file_id* id, const engine_options* engine) {
    if (options.opt_check != CHECK_NONE) {
        return static_cast<update_result>(check_file(run->path, dir, name, id, engine));
    }
    update_job* job = &run->job;
    job->dir = dir;
    job->source = name;
    job->id = *id;
    job->path = run->path;
    job->slot = 0;
    job->link_slot = DOS_LINK_SLOT;
    job->deferred = false;
    job->worker = &run->worker;
    run->worker.copy_block = run->copy_block;
    job->engine = engine;
    update_result result = prepare_update(job);
    if (result == UPDATE_READY) {
        result = commit_update(run, job);
    }
    error_count += job->errors;
    return result;
}
