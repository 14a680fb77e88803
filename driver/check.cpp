// driver/check.cpp - the check mode: format in memory, compare, list or diff.
// Nothing here creates, renames or deletes an entry: the source is only read.
#include "driver/check.h"

#include <new>
#include <vector>

#include "console/console.h"
#include "driver/diff.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "driver/search.h"
#include "driver/style.h"
#include "engine/engine.h"
#include "platform/dos_entry.h"
#include "platform/dos_name.h"
#include "platform/dos_process.h"
#include "platform/dos_stream.h"

enum { READ_STEP = 65536 };

// The messages go out after the pass, in the order the pass gave them; nothing
// else is written meanwhile, so the run reads as if they came at once.
int format_in_memory(const char* path, const char* text, size_t len, const engine_options* engine,
                     std::string* out) {
    std::vector<engine_message> msgs;
    format_result rc = format_text(text, len, engine, out, &msgs);
    bool told_no_memory = false;
    for (const engine_message& m : msgs) {
        print_located_message(const_cast<char*>(path), m.msg, m.line);
        told_no_memory = told_no_memory || m.msg == EMSG_NO_MEMORY;
    }
    if (rc == FORMAT_NO_MEMORY) {
        if (!told_no_memory) {
            msg_err("%s", msg_errors[MSG_ALLOC]);
        }
        return -2;
    }
    return rc == FORMAT_OK ? 0 : -1;
}

int report_check(const char* path, const std::string& old_text, const std::string& new_text) {
    if (old_text == new_text) {
        return 1;
    }
    if (options.opt_check == CHECK_LIST) {
        std::string name;
        append_quoted_path(&name, path);
        msg_out("%s\n", name.c_str());
        return 0;
    }
    std::string diff;
    append_unified_diff(path, old_text.data(), old_text.size(), new_text.data(),
                        new_text.size(), &diff);
    return out_bytes(diff.data(), diff.size()) == 0 ? 0 : -1;
}

int read_and_close(dos_stream* in, std::string* text) {
    size_t have = text->size();
    for (;;) {
        text->resize(have + READ_STEP);
        int got = dos_read_block(in, &(*text)[have], READ_STEP);
        have += static_cast<size_t>(got);
        if (got == 0) {
            break;
        }
    }
    text->resize(have);
    bool failed = in->error;
    (void)dos_close(in);  // a reading stream reports its failure in error
    return failed ? -1 : 0;
}

// The whole source, bytes as they are on disk: the entry found.
static int read_source(const dos_dir* dir, const char* name, const dos_file_id* id,
                       std::string* text) {
    dos_stream in;
    dos_file_info info;
    if (dos_open_read_at(dir, name, id, DOS_BINARY, &in, &info) != DOS_OK) {
        return -1;
    }
    return read_and_close(&in, text);
}

int check_file(const char* dos_path, const dos_dir* dir, const char* name,
               const dos_file_id* id, const engine_options* engine) {
    char path[DOS_PATH_MAX];
    if (dos_host_name(dos_path, path, sizeof path) != 0) {
        report_path(false, msg_errors[MSG_ACCESS_ERROR], dos_path);
        return -1;
    }
    if (engine == nullptr) {
        report_path(false, msg_errors[MSG_FILE_NOT_UPDATED], path);
        return -1;
    }
    if (options.opt_check == CHECK_STYLE && !style_wants_file()) {
        return 1;
    }
    std::string old_text;
    if (read_source(dir, name, id, &old_text) != 0) {
        report_path(false, msg_errors[MSG_ACCESS_ERROR], path);
        return -1;
    }
    if (options.opt_check == CHECK_STYLE) {
        try {
            style_take_file(name, &old_text);
        } catch (const std::bad_alloc&) {
            msg_err("%s", msg_errors[MSG_ALLOC]);
            dos_exit(1);
        }
        return 1;
    }
    std::string new_text;
    int rc = format_in_memory(path, old_text.data(), old_text.size(), engine, &new_text);
    if (rc == -2) {
        dos_exit(1);
    }
    if (rc != 0) {
        return -1;
    }
    return report_check(path, old_text, new_text);
}
