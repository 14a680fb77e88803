// driver/filter.cpp - kolv as a filter for editors.
// The output is held back until the whole text is formatted: an editor replaces
// its buffer with what comes out, so a half-formatted text must never appear.
#include "driver/filter.h"

#include <new>
#include <string>

#include "console/console.h"
#include "driver/check.h"
#include "driver/config.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "platform/dos_name.h"
#include "platform/dos_stream.h"

static const char stdin_name[] = "<stdin>";

// Appends all of standard input to text. Returns 0, or -1 after a read error.
static int read_input(std::string* text) {
    dos_stream in;
    if (dos_open_stdin(DOS_BINARY, &in) != 0) {
        return -1;
    }
    return read_and_close(&in, text);
}

void filter_echo() {
    std::string text;
    read_input(&text);
    out_bytes(text.data(), text.size());
}

// The text is read before the configuration, so that a text that cannot be
// formatted with it still comes back whole.
static int filter_text(const char* path, std::string* input) {
    char host[DOS_PATH_MAX];
    const char* name = stdin_name;
    if (path != nullptr) {
        name = dos_host_name(path, host, sizeof host) == 0 ? host : path;
    }
    if (read_input(input) != 0) {
        msg_err(msg_errors[MSG_ACCESS_ERROR], name);
        return 1;
    }
    engine_options engine = options.engine;
    if (path != nullptr && (!config_options_for_path(path, &engine) || config_failed())) {
        return 1;
    }
    std::string output;
    if (format_in_memory(name, input->data(), input->size(), &engine, &output) != 0) {
        return 1;
    }
    if (options.opt_check != CHECK_NONE) {
        int rc = report_check(name, *input, output);
        return rc == 0 ? 2 : rc == 1 ? 0 : 1;
    }
    return out_bytes(output.data(), output.size()) == 0 ? 0 : 1;
}

// Whatever stopped the formatting, the text read so far goes back out; only
// the list and the diff have no text to give back.
int run_filter(const char* path) {
    std::string input;
    int status;
    try {
        status = filter_text(path, &input);
    } catch (std::bad_alloc&) {
        msg_err("%s", msg_errors[MSG_ALLOC]);
        status = 1;
    }
    if (status == 1 && options.opt_check == CHECK_NONE) {
        out_bytes(input.data(), input.size());
    }
    return status;
}
