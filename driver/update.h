// driver/update.h - the update cycle of one source file: format into a
// temporary file beside it, ask if asked to, keep the backup, replace.
#ifndef DRIVER_UPDATE_H
#define DRIVER_UPDATE_H

#include <mutex>

#include "driver/options.h"
#include "engine/formatter.h"
#include "platform/dos_dir.h"
#include "platform/dos_entry.h"
#include "platform/dos_stream.h"

enum {
    // Room for a path and the longest extension put after its base name, so that
    // a path that does not fit can still be reported whole.
    UPDATE_BUILD_SIZE = DOS_PATH_MAX + BACKUP_EXT_SIZE + 8,
};

// What the update of one file gives.
enum update_result {
    UPDATE_REPLACED = 0,     // the source was replaced by its formatted text
    UPDATE_UNCHANGED = 1,    // its formatted text is its old text: left untouched (only /u)
    UPDATE_LEFT = -1,        // the source was left as it was (reported)
    UPDATE_STOP = -2,        // it was left as it was and the user asked to stop the run
    UPDATE_READY = 2,        // the temporary file holds the new text: commit_update next
    UPDATE_NO_MEMORY = -3,   // a worker ran out of memory (reported); the run must end
};

// What making the temporary file gives.
enum temp_result {
    TEMP_MADE = 0,                       // it is open
    TEMP_FAILED = -1,                    // the access error is reported
    TEMP_NONE_FREE = -2,                 // all temporary names are taken
    TEMP_NO_MEMORY = UPDATE_NO_MEMORY,   // a worker ran out of memory (reported)
    TEMP_STICKY = -4,                    // a sticky directory keeps the source from being replaced
};

// What one thread needs for its passes; a pass leaves every stream closed.
struct update_worker {
    dos_stream in_file;   // the source
    dos_stream out_file;  // the temporary file
    dos_stream cmp_file;  // under /u: compares the output with the source
    formatter engine;     // the engine's record, reused by every pass
    // A backup made as a copy of the old text, where no second name of the
    // source may be made.
    dos_stream copy_in;   // the source
    dos_stream copy_out;  // the copy, under a temporary-form name
    unsigned char* copy_block;  // DOS_BUF_SIZE bytes for it, given by the owner
};

// A file that the search found: its upper-case name, then its name as on disk, in
// one block, its identity when it was found and the options it is formatted with.
struct work_file {
    char* names;
    dos_file_id id;
    engine_options engine;
    bool blocked;  // its configuration could not be read: it is left alone
};

// One file of an update: filled by the caller up to worker, the rest by the cycle.
struct update_job {
    const dos_dir* dir;              // the source's directory
    const char* source;              // the source's name there, as on disk
    dos_file_id id;                  // the file that the search found
    const char* path;                // its DOS path, lower case, for the messages
    int slot;                        // the registry slot of its temporary file
    int link_slot;                   // that of the second name of its old text
    bool deferred;                   // run by a worker: no memory gives UPDATE_NO_MEMORY
    update_worker* worker;           // the streams and engine of the pass
    const engine_options* engine;    // the options it is formatted with; null: its
                                     // configuration was not read, it is left alone
    int errors;                      // structural errors that the pass reported
    dos_file_info source_info;       // the source as it was opened
    size_t name_start;               // offset of the name in path
    char temp_path[UPDATE_BUILD_SIZE];    // the temporary file beside the source
    char backup_path[UPDATE_BUILD_SIZE];  // the backup; "" without opt_backup
    char link_path[UPDATE_BUILD_SIZE];    // the new backup before it takes its name
    char backup_name[DOS_NAME_MAX + 1];   // the backup's entry, case as on disk
    bool backup_absent;              // no entry had the backup's name, in any case
    int old_backup;                  // what the second look at an old backup found
    temp_result temp_made;           // under /u: what creating the temporary file gave
};

// A backup that a run made, by identity, and its directory.
struct made_backup {
    dos_file_id dir;
    dos_file_id id;
};

// What a run of updates keeps from one file to the next, owned by the run's
// caller and handed to every call of the cycle that needs it. The threads that
// commit share it: the list of backups made is theirs under made_lock; the rest
// is the calling thread's alone. A record in static storage, or one that is
// value-initialised, is ready for begin_update_run; the room of the passes is
// touched only as they use it.
struct update_run {
    // The backups that this run made in the directory of its last update, and
    // in the directories whose files the workers still update: a later file of
    // the run that shares one of their names must not replace it. A run that
    // may come back to a directory keeps those of every directory.
    std::mutex made_lock;  // guards the seven below while the workers commit
    dos_file_id made_dir;
    made_backup* made;     // owned; end_update_run frees it
    int made_count;
    int made_room;
    int open_dirs;         // directories begun and not ended
    int open_files;        // their files, each of which may still note a backup
    bool every_dir;        // the backups of every directory of the run are kept

    update_worker worker;                    // the passes of process_entry
    unsigned char copy_block[DOS_BUF_SIZE];  // the worker's room for a copied backup
    update_job job;                          // their file

    // Full lower-cased DOS path of the file in hand: the walk builds it, and
    // process_entry names the file with it.
    char path[DOS_PATH_MAX];
    int files_processed;  // files handed to process_entry
    int files_updated;    // of those, the ones it updated (or, under /l and /d, would)
    int files_unchanged;  // the ones whose text stays the same (under /u, /l and /d)
    int files_failed;     // the ones that could not be read or formatted (/l and /d)
};

// Starts a run of process_entry calls with the record run: the counters start
// at 0, and a backup that one of them made is never replaced by a later one.
void begin_update_run(update_run* run);
// For a run that may come to a directory more than once (several patterns):
// the backups that it made are kept in mind for every directory, not only for
// the directory of its last update. begin_update_run ends it.
void keep_backups_of_every_directory(update_run* run);
// Frees what the run holds; the record may then begin another run.
void end_update_run(update_run* run);

// Before the files of the open directory dir are updated, several at once:
// makes room for what the run keeps of each of the count files, so that the
// threads that commit them need no memory for it (false without: the run must
// end). Directories may be under way several at once; end_update_directory
// ends one, when every file of it that was begun is done.
[[nodiscard]] bool begin_update_directory(update_run* run, const dos_dir* dir, int count);
void end_update_directory(update_run* run, const dos_dir* dir, int count);
// Marks in ordered[i] the files of files[0] to files[count - 1] whose commits
// must come in their order, after every file before them: those that share a
// backup name (only the first of them may take it). Any other file's commit
// touches no name that another file of the list uses, so it may come at any
// moment. Without memory for the work every file is marked.
void mark_ordered_commits(const work_file* files, int count, bool* ordered);
// Marks in ordered[i] the files of files[0] to files[count - 1] that share a
// backup name with one of earlier[0] to earlier[earlier_count - 1], files of
// the same directory handed over before them (without memory, every file).
void mark_ordered_after(const work_file* earlier, int earlier_count, const work_file* files,
                        int count, bool* ordered);

// Updates the file that the search found: the entry named exactly name in the
// open directory dir, which must still be the file id, formatted with engine
// (null: left alone, as its configuration was not read). The run's path names
// it in the messages. Returns UPDATE_REPLACED, UPDATE_UNCHANGED, UPDATE_LEFT or
// UPDATE_STOP. Under /l and /d it hands the file to check_file and returns its
// result, which takes the same values.
update_result process_entry(update_run* run, const dos_dir* dir, const char* name,
                            const dos_file_id* id, const engine_options* engine);

// The two halves of process_entry for a worker that reads and formats ahead and
// the thread that commits (the worker itself, or the printer in order). prepare_update reads and formats the file
// into its temporary file and returns UPDATE_READY, or the final result
// (UPDATE_UNCHANGED or UPDATE_LEFT, reported), or UPDATE_NO_MEMORY. It makes nothing visible: only
// commit_update, after UPDATE_READY, asks (under /a), checks the source and the
// backup's name, keeps the backup and replaces the source, all in the thread
// that calls it; it returns as process_entry. discard_update removes the
// temporary file of a job that is not to be committed.
update_result prepare_update(update_job* job);
update_result commit_update(update_run* run, update_job* job);
void discard_update(update_job* job);

#endif
