// engine/engine.cpp - format_text: one pass between two memory streams.
// The caller's containers are the only place where the engine may meet an
// exception; each is caught where it arises and becomes FORMAT_NO_MEMORY.
// The texts of the engine's messages are kept here, the one place kolv and any
// other caller take them from.
#include "engine/engine.h"

#include <new>

#include "platform/dos_memfile.h"

// The text of each EMSG_ code; held in place rather than by pointers, so that
// the table stays in read-only data.
static const char message_texts[][48] = {
    "",
    "\tnon matching brackets/braces at line %lld\n",
    "\tmissing brackets/braces at end of file\n",
    "\tnon matching #else / #endif at line %lld\n",
    "\tmissing #endif at end of file\n",
    "\tnesting too deep at line %lld\n",
    "\tmemory allocation error at line %lld\n",
};
static_assert(sizeof message_texts / sizeof message_texts[0] == EMSG_COUNT, "one text per code");

const char* engine_message_text(int msg) {
    return msg > 0 && msg < EMSG_COUNT ? message_texts[msg] : "";
}

struct message_list {
    std::vector<engine_message>* msgs;  // the caller's list; null drops the messages
    bool failed;                        // a message found no room
};

static void append_message(void* data, int msg, long long line) {
    message_list* list = static_cast<message_list*>(data);
    if (!list->msgs)
        return;
    try {
        list->msgs->push_back(engine_message{msg, line});
    } catch (const std::bad_alloc&) {
        list->failed = true;
    }
}

static bool take_text(dos_stream* s, std::string* out) {
    size_t size;
    const unsigned char* text = dos_memfile_text(s, &size);
    if (s->error)
        return false;
    try {
        out->assign(reinterpret_cast<const char*>(text), size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

format_result format_text(const char* in, size_t n, const engine_options* opt,
                          std::string* out, std::vector<engine_message>* msgs) {
    engine_options defaults = default_engine_options();
    dos_stream in_file, out_file;
    dos_memfile_open_read(in, n, DOS_TEXT, &in_file);
    dos_memfile_open_write(DOS_TEXT, &out_file);
    out_file.eol_model = &in_file;
    message_list list = {msgs, false};
    formatter f;
    init_formatter(&f);
    f.sink = append_message;
    f.sink_data = &list;
    format_stream(&f, &in_file, &out_file, opt ? opt : &defaults);
    if (!f.too_deep && !f.no_memory && dos_copy_rest(&in_file, &out_file) != DOS_OK)
        f.no_memory = 1;
    bool taken = take_text(&out_file, out);
    (void)dos_close(&in_file);  // a reading stream has nothing to report at its close
    taken = dos_close(&out_file) == DOS_OK && taken;
    if (f.no_memory || list.failed || !taken)
        return FORMAT_NO_MEMORY;
    return f.too_deep ? FORMAT_TOO_DEEP : FORMAT_OK;
}
