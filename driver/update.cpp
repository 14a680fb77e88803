// driver/update.cpp - the update cycle of one source file.
// The text is formatted into a fresh temporary file beside the source; only a
// complete, written output ever takes the source's place, and at every moment
// the old or the new text is on disk under the source's or the backup's name.
#include "driver/update.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "driver/check.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "driver/search.h"
#include "engine/formatter.h"
#include "platform/dos_dir.h"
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
};

struct update_state {
    size_t base_len;                // drive, directory and base name of current_path
    char temp_path[BUILD_SIZE];     // the temporary file beside the source
    char backup_path[BUILD_SIZE];   // the backup; "" without opt_backup
    char source_name[DOS_PATH_MAX]; // current_path with the source's name spelt as on disk
    dos_stream in_file;             // the source
    dos_stream out_file;            // the temporary file
    formatter engine;               // the engine's record, reused by every pass
};

static update_state upd;

[[noreturn]] static void out_of_memory() {
    msg_err("%s", msg_errors[MSG_ALLOC]);
    dos_exit(1);
}

// The extension starts at the last dot after the last separator or drive colon.
static size_t base_length(const char* path) {
    size_t dir_end = path[0] != '\0' && path[1] == ':' ? 2 : 0;
    size_t dot = 0;
    int has_dot = 0;
    for (size_t i = 0; path[i] != '\0'; i++) {
        if (path[i] == '\\' || path[i] == '/') {
            dir_end = i + 1;
            has_dot = 0;
        } else if (path[i] == '.' && i >= dir_end) {
            dot = i;
            has_dot = 1;
        }
    }
    return has_dot ? dot : std::strlen(path);
}

// Base name of the source followed by ext (a dot put in front when it has none).
// Returns 0, or -1 when the result is longer than a path may be.
static int with_extension(char* buf, const char* ext) {
    std::memcpy(buf, current_path, upd.base_len);
    size_t len = upd.base_len;
    if (ext[0] != '.') {
        buf[len++] = '.';
    }
    std::snprintf(buf + len, BUILD_SIZE - len, "%s", ext);
    lower_string(buf);
    return std::strlen(buf) < DOS_PATH_MAX ? 0 : -1;
}

static void delete_temp() {
    dos_delete(upd.temp_path);
    dos_register_temp(nullptr);
}

// Creates the temporary file under the first free name. A name is taken by any
// entry (also a hidden file, a link or a directory: the exclusive creation fails
// on each) and by the backup name, which must never be the temporary file. Signals are held from the creation to the
// registration so that no early end can leave the file behind unregistered.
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
        int rc = dos_create_new(upd.temp_path, current_path, DOS_TEXT, &upd.out_file);
        if (rc == 0) {
            dos_register_temp(upd.temp_path);
        }
        dos_release_signals();
        if (rc == DOS_ERR_EXISTS) {
            continue;
        }
        if (rc == DOS_ERR_NO_MEMORY) {
            out_of_memory();
        }
        if (rc != 0) {
            msg_err(msg_errors[MSG_ACCESS_ERROR], upd.temp_path);
            return -1;
        }
        return 0;
    }
    return -2;
}

// Formats the open source into the open temporary file and closes both.
// Returns 0 when the whole text was read and written, -1 otherwise: a read
// error, a pass cut short by deep nesting or a failed write leaves a shortened
// text that must not replace the source. An allocation failure in the pass,
// which has printed its message, ends the program.
static int format_into_temp() {
    upd.out_file.eol_model = &upd.in_file;
    formatter* f = &upd.engine;
    f->sink = print_engine_message;
    engine_options opt = run_engine_options();
    format_stream(f, &upd.in_file, &upd.out_file, &opt);
    if (f->no_memory)
        dos_exit(1);
    int ok = !f->too_deep && f->out_status == 0 && !upd.in_file.error;
    if (ok && dos_copy_rest(&upd.in_file, &upd.out_file) != 0) {
        ok = 0;
    }
    if (upd.in_file.error) {
        ok = 0;
    }
    dos_close(&upd.in_file);
    if (dos_close(&upd.out_file) != 0) {
        ok = 0;
    }
    return ok ? 0 : -1;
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
        char c = answer[0];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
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

// Makes room for the backup. Returns 0, or -1 when an old backup is a directory
// (or anything but a plain file) or cannot be deleted.
static int remove_old_backup() {
    dos_file_status st;
    if (dos_status(upd.backup_path, &st) != 0) {
        return 0;
    }
    if (st.is_dir || !st.is_regular) {
        return -1;
    }
    return dos_delete(upd.backup_path) == 0 ? 0 : -1;
}

// Source to backup, then temporary file to source; on a failure of the second
// step the backup goes back. The new entry gets the source's name as spelt on
// disk (Main.C stays Main.C, though it was found as main.c), and exactly that
// name: once the source is gone, a neighbour that differs from it in case only
// (xt_CONNMARK.h beside xt_connmark.h) must not be taken for it. Signals wait
// until the names are settled.
static int replace_with_backup() {
    if (dos_true_name(current_path, upd.source_name, sizeof upd.source_name) != 0) {
        return -1;
    }
    int result = 0;
    dos_hold_signals();
    if (dos_rename(current_path, upd.backup_path) != 0) {
        result = -1;
    } else if (dos_rename_exact(upd.temp_path, upd.source_name) != 0) {
        dos_rename_exact(upd.backup_path, upd.source_name);
        result = -1;
    } else {
        dos_register_temp(nullptr);
        // The temporary file was made writable for its owner so that it could be
        // deleted; the updated file gets the old text's bits exactly.
        dos_copy_mode(upd.backup_path, upd.source_name);
    }
    dos_release_signals();
    return result;
}

// Without backup the delete of the source and the rename of the temporary file
// are one atomic replace, so the text is never missing from the disk; the
// read-only check is the one the delete would make.
static int replace_without_backup() {
    dos_file_status st;
    if (dos_status(current_path, &st) != 0 || st.read_only || !st.is_regular) {
        return -1;
    }
    int result = 0;
    dos_hold_signals();
    if (dos_replace(upd.temp_path, current_path) != 0) {
        result = -1;
    } else {
        dos_register_temp(nullptr);
    }
    dos_release_signals();
    return result;
}

// A source named like its own backup (x.bak under the default extension) would
// be renamed onto itself and its text lost with the next update: such a file is
// not updated.
static int prepare_names() {
    upd.base_len = base_length(current_path);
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
    if (outcome == 0 && options.opt_backup && remove_old_backup() != 0) {
        delete_temp();
        return report_backup_error();
    }
    if (outcome == 0) {
        int rc = options.opt_backup ? replace_with_backup() : replace_without_backup();
        if (rc == 0) {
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

int process_file() {
    if (options.opt_check != CHECK_NONE) {
        return check_file();
    }
    int rc = dos_open_read(current_path, DOS_TEXT, &upd.in_file);
    if (rc == DOS_ERR_NO_MEMORY) {
        out_of_memory();
    }
    if (rc != 0) {
        msg_err(msg_errors[MSG_ACCESS_ERROR], current_path);
        return -1;
    }
    if (prepare_names() != 0) {
        dos_close(&upd.in_file);
        return report_backup_error();
    }
    rc = create_temp();
    if (rc != 0) {
        dos_close(&upd.in_file);
        if (rc == -2) {
            msg_err(msg_errors[MSG_NO_TEMP_NAME], current_path);
            msg_out(msg_errors[MSG_FILE_NOT_UPDATED], current_path);
        }
        return -1;
    }
    if (format_into_temp() != 0) {
        msg_out(msg_errors[MSG_FILE_NOT_UPDATED], current_path);
        delete_temp();
        return -1;
    }
    return decide_and_replace();
}
