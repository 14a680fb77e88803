// driver/update.cpp - the update cycle of one source file.
// The text is formatted into a fresh temporary file beside the source; only a
// complete, written output ever takes the source's place. Every step acts on the
// exact entry that the search found, relative to its open directory, so that no
// other file (one that differs in case only, or one reached through a link that
// appeared meanwhile) is ever taken for it. The source's name holds the old or
// the new text at every moment: the backup is made a second name of the old text
// before the new text replaces the source in one rename.
#include "driver/update.h"

#include <cstdio>
#include <cstring>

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
    // Room for a path and the longest extension put after its base name, so that
    // a path that does not fit can still be reported whole.
    BUILD_SIZE = DOS_PATH_MAX + BACKUP_EXT_SIZE + 8,
    MADE_STEP = 16,        // growth of the list of backups made in one directory
};

// What became of an old backup in the way of the new one.
enum backup_check {
    BACKUP_FREE = 0,       // none, or deleted
    BACKUP_REFUSED,        // a directory, not a plain file, read-only or not deletable
    BACKUP_OF_THIS_RUN,    // it holds the old text of another file of this run
};

struct update_state {
    const dos_dir* dir;              // the source's directory
    const char* source;              // the source's name there, as on disk
    dos_file_info source_info;       // the source as it was opened
    size_t name_start;               // offset of the name in current_path
    char temp_path[BUILD_SIZE];      // the temporary file beside the source
    char backup_path[BUILD_SIZE];    // the backup; "" without opt_backup
    char backup_name[DOS_NAME_MAX + 1];  // the backup's entry, case as on disk
    dos_stream in_file;              // the source
    dos_stream out_file;             // the temporary file
    dos_stream cmp_file;             // under /u: compares the output with the source
    int temp_result;                 // under /u: what creating the temporary file gave
    formatter engine;                // the engine's record, reused by every pass
    // The backups that this run made in the directory of its last update, by
    // identity: a later file of the run that shares one of their names must not
    // replace it.
    dos_file_id made_dir;
    dos_file_id* made;
    int made_count;
    int made_room;
};

static update_state upd;

[[noreturn]] static void out_of_memory() {
    msg_err("%s", msg_errors[MSG_ALLOC]);
    dos_exit(1);
}

// Base name of the source followed by ext (a dot put in front when it has none).
// Returns 0, or -1 when the result is longer than a path or a name may be.
static int with_extension(char* buf, const char* ext) {
    dos_path_parts parts;
    dos_split_path(current_path, &parts);
    std::memcpy(buf, current_path, parts.ext_start);
    size_t len = parts.ext_start;
    if (ext[0] != '.') {
        buf[len++] = '.';
    }
    std::snprintf(buf + len, BUILD_SIZE - len, "%s", ext);
    lower_string(buf);
    size_t total = std::strlen(buf);
    return total < DOS_PATH_MAX && total - parts.dir_end <= DOS_NAME_MAX ? 0 : -1;
}

static const char* temp_name() { return upd.temp_path + upd.name_start; }

static void delete_temp() {
    (void)dos_delete_at(upd.dir, temp_name());
    dos_register_temp_at(upd.dir, nullptr);
}

// Creates the temporary file under the first free name. A name is taken by any
// entry of that name in any case (also a hidden file, a link or a directory: the
// exclusive creation fails on each) and by the backup name, which must never be
// the temporary file. Signals are held from the creation to the registration so
// that no early end can leave the file behind unregistered.
// Returns 0, -1 after the access error, -2 when all names are taken.
static int create_temp() {
    for (int nn = 0; nn < TEMP_NAMES; nn++) {
        char ext[8];
        std::snprintf(ext, sizeof ext, ".$%02d", nn);
        if (with_extension(upd.temp_path, ext) != 0) {
            msg_err(msg_errors[MSG_ACCESS_ERROR], upd.temp_path);
            return -1;
        }
        if (std::strcmp(upd.temp_path, upd.backup_path) == 0) {
            continue;
        }
        dos_hold_signals();
        dos_result rc = dos_create_new_at(upd.dir, temp_name(), DOS_TEXT, &upd.out_file);
        if (rc == DOS_OK) {
            dos_register_temp_at(upd.dir, temp_name());
        }
        dos_release_signals();
        if (rc == DOS_ERR_EXISTS) {
            continue;
        }
        if (rc == DOS_ERR_NO_MEMORY) {
            out_of_memory();
        }
        if (rc != DOS_OK) {
            msg_err(msg_errors[MSG_ACCESS_ERROR], upd.temp_path);
            return -1;
        }
        return 0;
    }
    return -2;
}

// Formats the open source into out, the text after a Ctrl-Z included, and
// closes the source. Returns true when the whole text was read and handed to
// out: a read error, a pass cut short by deep nesting or a failed write leaves
// a shortened text that must not replace the source. An allocation failure in
// the pass, which has printed its message, ends the program.
static bool run_pass(dos_stream* out) {
    out->eol_model = &upd.in_file;
    formatter* f = &upd.engine;
    f->sink = print_engine_message;
    engine_options opt = run_engine_options();
    format_stream(f, &upd.in_file, out, &opt);
    if (f->no_memory)
        dos_exit(1);
    bool ok = !f->too_deep && f->out_status == 0 && !upd.in_file.error &&
              dos_copy_rest(&upd.in_file, out) == 0 && !upd.in_file.error;
    (void)dos_close(&upd.in_file);  // the source is only read; a read error was seen above
    return ok;
}

// Formats the open source into the open temporary file, gives that the source's
// owner and mode and closes both. Returns 0 when the whole text was read and
// written, -1 otherwise.
static int format_into_temp() {
    bool ok = run_pass(&upd.out_file) &&
              dos_take_attributes(&upd.out_file, &upd.source_info) == DOS_OK;
    if (dos_close(&upd.out_file) != 0) {
        ok = false;
    }
    return ok ? 0 : -1;
}

static int report_temp_failure(int rc) {
    if (rc == -2) {
        msg_err(msg_errors[MSG_NO_TEMP_NAME], current_path);
        msg_out(msg_errors[MSG_FILE_NOT_UPDATED], current_path);
    }
    return -1;
}

// The comparing stream's way to the temporary file, made at the first byte that
// differs.
static dos_result divert_to_temp(void*, dos_stream** target) {
    upd.temp_result = create_temp();
    if (upd.temp_result != 0) {
        return DOS_ERR_ACCESS;
    }
    *target = &upd.out_file;
    return DOS_OK;
}

// Under /u the pass compares its output with the source as it goes, so that a
// file whose text stays the same costs no write at all and keeps its inode,
// time, links, mode and owner. Returns 1 for such a file, 0 when the temporary
// file holds the new text, -1 when the file is not updated (reported).
static int format_if_changed() {
    upd.temp_result = 0;
    if (dos_open_compare(&upd.in_file, divert_to_temp, nullptr, DOS_TEXT, &upd.cmp_file) != 0) {
        (void)dos_close(&upd.in_file);  // only read
        msg_err(msg_errors[MSG_ACCESS_ERROR], current_path);
        return -1;
    }
    bool ok = run_pass(&upd.cmp_file);
    if (dos_close(&upd.cmp_file) != 0) {
        ok = false;
    }
    bool created = upd.cmp_file.target != nullptr;
    if (created && ok && dos_take_attributes(&upd.out_file, &upd.source_info) != DOS_OK) {
        ok = false;
    }
    if (created && dos_close(&upd.out_file) != 0) {
        ok = false;
    }
    if (upd.temp_result != 0) {
        return report_temp_failure(upd.temp_result);
    }
    if (!ok) {
        msg_out(msg_errors[MSG_FILE_NOT_UPDATED], current_path);
        if (created) {
            delete_temp();
        }
        return -1;
    }
    return created ? 0 : 1;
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

void begin_update_run() { upd.made_count = 0; }

static bool made_this_run(const dos_file_id& id) {
    if (!dos_same_file(upd.made_dir, upd.dir->id)) {
        return false;
    }
    for (int i = 0; i < upd.made_count; i++) {
        if (dos_same_file(upd.made[i], id)) {
            return true;
        }
    }
    return false;
}

// Room for one more backup of the source's directory; a new directory starts
// the list afresh, since backups lie beside their sources.
static void reserve_made() {
    if (!dos_same_file(upd.made_dir, upd.dir->id)) {
        upd.made_dir = upd.dir->id;
        upd.made_count = 0;
    }
    if (upd.made_count < upd.made_room) {
        return;
    }
    size_t room = static_cast<size_t>(upd.made_room) + MADE_STEP;
    void* grown = dos_realloc(upd.made, room * sizeof(dos_file_id));
    if (grown == nullptr) {
        out_of_memory();
    }
    upd.made = static_cast<dos_file_id*>(grown);
    upd.made_room = static_cast<int>(room);
}

// Makes room for the backup. An old backup is found whatever the case of its
// name, and the new one takes that name.
static backup_check remove_old_backup() {
    std::strcpy(upd.backup_name, upd.backup_path + upd.name_start);
    if (!dos_find_name_at(upd.dir, upd.backup_name)) {
        return BACKUP_FREE;
    }
    dos_file_info old;
    if (dos_status_at(upd.dir, upd.backup_name, &old) != DOS_OK) {
        return BACKUP_FREE;
    }
    if (old.kind != DOS_KIND_FILE || (old.mode & 0200) == 0) {
        return BACKUP_REFUSED;
    }
    if (made_this_run(old.id)) {
        return BACKUP_OF_THIS_RUN;
    }
    return dos_delete_at(upd.dir, upd.backup_name) == DOS_OK ? BACKUP_FREE : BACKUP_REFUSED;
}

// The source must still be the file that was read, and one that the running
// user may replace; without backup a read-only source is refused too, as the
// delete of DOS would refuse it.
static bool source_unchanged() {
    dos_file_info now;
    if (dos_status_at(upd.dir, upd.source, &now) != DOS_OK || now.kind != DOS_KIND_FILE ||
        !dos_same_file(now.id, upd.source_info.id)) {
        return false;
    }
    if (!options.opt_backup && (now.mode & 0200) == 0) {
        return false;
    }
    return dos_may_replace_at(upd.dir, upd.source, &now);
}

// Where the file system keeps no second names: source to backup, then the
// temporary file to the source; on a failure of the second step the backup goes
// back under the source's name.
static int replace_by_renames() {
    if (dos_rename_at(upd.dir, upd.source, upd.backup_name, false) != DOS_OK) {
        return -1;
    }
    if (dos_rename_at(upd.dir, temp_name(), upd.source, false) != DOS_OK) {
        (void)dos_rename_at(upd.dir, upd.backup_name, upd.source, false);
        return -1;
    }
    return 0;
}

// The backup becomes a second name of the old text, then the temporary file
// replaces the source in one rename. Should the backup not be the file that was
// read (the source changed since), or the rename fail, the backup goes again.
static int replace_with_backup() {
    dos_result rc = dos_link_at(upd.dir, upd.source, upd.backup_name);
    if (rc == DOS_ERR_NO_LINKS) {
        return replace_by_renames();
    }
    if (rc != DOS_OK) {
        return -1;
    }
    dos_file_info linked;
    if (dos_status_at(upd.dir, upd.backup_name, &linked) != DOS_OK ||
        !dos_same_file(linked.id, upd.source_info.id) ||
        dos_rename_at(upd.dir, temp_name(), upd.source, true) != DOS_OK) {
        (void)dos_delete_at(upd.dir, upd.backup_name);
        return -1;
    }
    return 0;
}

// Without backup the temporary file replaces the source in one rename.
static int replace_without_backup() {
    return dos_rename_at(upd.dir, temp_name(), upd.source, true) == DOS_OK ? 0 : -1;
}

// Signals wait until the names are settled.
static int replace_source() {
    if (options.opt_backup) {
        reserve_made();
    }
    int result = -1;
    dos_hold_signals();
    if (source_unchanged()) {
        result = options.opt_backup ? replace_with_backup() : replace_without_backup();
    }
    if (result == 0) {
        dos_register_temp_at(upd.dir, nullptr);
        if (options.opt_backup) {
            upd.made[upd.made_count++] = upd.source_info.id;
        }
    }
    dos_release_signals();
    return result;
}

// A source named like its own backup (x.bak under the default extension) would
// be linked onto itself and its text lost with the next update: such a file is
// not updated.
static int prepare_names() {
    dos_path_parts parts;
    dos_split_path(current_path, &parts);
    upd.name_start = parts.dir_end;
    upd.backup_path[0] = '\0';
    if (!options.opt_backup) {
        return 0;
    }
    if (with_extension(upd.backup_path, options.opt_backup_ext) != 0 ||
        std::strcmp(upd.backup_path, current_path) == 0) {
        return -1;
    }
    return 0;
}

static int report_backup_error() {
    msg_out(msg_errors[MSG_ACCESS_ERROR], upd.backup_path);
    msg_out(msg_errors[MSG_FILE_NOT_UPDATED], current_path);
    return -1;
}

// Steps after a complete output: confirmation, old backup, replacement.
static int decide_and_replace() {
    int outcome = options.opt_acknowledge ? confirm() : 0;
    if (outcome == 0 && options.opt_backup) {
        backup_check old = remove_old_backup();
        if (old != BACKUP_FREE) {
            delete_temp();
            if (old == BACKUP_OF_THIS_RUN) {
                msg_out(msg_errors[MSG_BACKUP_TAKEN], upd.backup_path);
                msg_out(msg_errors[MSG_FILE_NOT_UPDATED], current_path);
                return -1;
            }
            return report_backup_error();
        }
    }
    if (outcome == 0) {
        if (replace_source() == 0) {
            return 0;
        }
        outcome = OUTCOME_ACCESS;
    }
    if (outcome & OUTCOME_ACCESS) {
        msg_out(msg_errors[MSG_ACCESS_ERROR], current_path);
        msg_out("%s", msg_errors[MSG_NOT_UPDATED]);
    } else {
        msg_out(msg_errors[MSG_FILE_NOT_UPDATED], current_path);
    }
    delete_temp();
    return (outcome & OUTCOME_STOP) ? -2 : -1;
}

int process_entry(const dos_dir* dir, const char* name, const dos_file_id* id) {
    if (options.opt_check != CHECK_NONE) {
        return check_file(dir, name, id);
    }
    upd.dir = dir;
    upd.source = name;
    dos_result rc = dos_open_read_at(dir, name, id, DOS_TEXT, &upd.in_file, &upd.source_info);
    if (rc == DOS_ERR_NO_MEMORY) {
        out_of_memory();
    }
    if (rc != DOS_OK) {
        msg_err(msg_errors[MSG_ACCESS_ERROR], current_path);
        return -1;
    }
    if (prepare_names() != 0) {
        (void)dos_close(&upd.in_file);  // only read
        return report_backup_error();
    }
    if (options.opt_changed_only) {
        int changed = format_if_changed();
        if (changed != 0) {
            return changed;
        }
        return decide_and_replace();
    }
    int made = create_temp();
    if (made != 0) {
        (void)dos_close(&upd.in_file);  // only read
        return report_temp_failure(made);
    }
    if (format_into_temp() != 0) {
        msg_out(msg_errors[MSG_FILE_NOT_UPDATED], current_path);
        delete_temp();
        return -1;
    }
    return decide_and_replace();
}

int process_file() {
    if (options.opt_check != CHECK_NONE) {
        return check_file(nullptr, nullptr, nullptr);
    }
    begin_update_run();
    dos_path_parts parts;
    dos_split_path(current_path, &parts);
    char dir_text[DOS_PATH_MAX];
    std::memcpy(dir_text, current_path, parts.dir_end);
    dir_text[parts.dir_end] = '\0';
    char name[DOS_NAME_MAX + 1];
    dos_dir dir;
    dos_file_info info;
    bool found = parts.end - parts.dir_end <= DOS_NAME_MAX && dos_dir_open(dir_text, &dir) == DOS_OK;
    if (found) {
        std::strcpy(name, current_path + parts.dir_end);
        found = dos_find_name_at(&dir, name) && dos_status_at(&dir, name, &info) == DOS_OK &&
                info.kind == DOS_KIND_FILE;
        if (!found) {
            dos_dir_close(&dir);
        }
    }
    if (!found) {
        msg_err(msg_errors[MSG_ACCESS_ERROR], current_path);
        return -1;
    }
    int result = process_entry(&dir, name, &info.id);
    dos_dir_close(&dir);
    return result;
}
