// driver/filter.cpp - kolv as a filter for editors.
// The output is held back until the whole text is formatted: an editor replaces
// its buffer with what comes out, so a half-formatted text must never appear.
// Whatever stops the formatting, the whole input comes back: what was read,
// then the rest of standard input through a fixed block, which needs no memory
// that may have run out.
#include "driver/filter.h"

#include <new>
#include <string>

#include "console/console.h"
#include "driver/check.h"
#include "driver/config.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "driver/style.h"
#include "platform/dos_name.h"
#include "platform/dos_stream.h"

static const char stdin_name[] = "<stdin>";

enum { READ_STEP = 65536 };

// Standard input as the filter reads it.
struct filter_input {
    dos_stream in;                     // standard input; what is not in text is still there
    std::string text;                  // the bytes read so far
    bool cut;                          // memory ran out before the end of the input
    char block[READ_STEP];             // the copy of the rest
};

static filter_input input;

// Reads standard input into input.text up to its end, or up to where the text
// cannot grow; input.text then holds exactly the bytes read.
static void read_input() {
    size_t have = input.text.size();
    try {
        for (;;) {
            input.text.resize(have + READ_STEP);
            int got = dos_read_block(&input.in, &input.text[have], READ_STEP);
            have += static_cast<size_t>(got);
            if (got == 0) {
                break;
            }
        }
    } catch (std::bad_alloc&) {
        input.cut = true;
    }
    input.text.resize(have);  // no larger than it was: this never allocates
}

// Copies what standard input still holds to standard output unchanged.
static void copy_rest() {
    int got;
    while ((got = dos_read_block(&input.in, input.block, READ_STEP)) > 0) {
        if (out_bytes(input.block, static_cast<size_t>(got)) != 0) {
            return;
        }
    }
}

void filter_echo() {
    if (dos_open_stdin(DOS_BINARY, &input.in) != 0) {
        return;
    }
    copy_rest();
    (void)dos_close(&input.in);  // only read
}

// The text is read before the configuration, so that a text that cannot be
// formatted with it still comes back whole. name is what the messages call the
// text.
static int filter_text(const char* path, const char* name) {
    engine_options engine = options.engine;
    if (path != nullptr && (!config_options_for_path(path, &engine) || config_failed())) {
        return 1;
    }
    if (options.opt_check == CHECK_STYLE) {  // the text is the whole sample
        begin_style_search();
        (void)style_wants_file();
        style_take_file(name, &input.text);
        return report_style(options.opt_workers);
    }
    std::string output;
    if (format_in_memory(name, input.text.data(), input.text.size(), &engine, &output) != 0) {
        return 1;
    }
    if (options.opt_check != CHECK_NONE) {
        int rc = report_check(name, input.text, output);
        return rc == 0 ? 2 : rc == 1 ? 0 : 1;
    }
    return out_bytes(output.data(), output.size()) == 0 ? 0 : 1;
}

// Whatever stopped the formatting, the whole input goes back out; only the
// list and the diff have no text to give back.
int run_filter(const char* path) {
    char host[DOS_PATH_MAX];
    const char* name = stdin_name;
    if (path != nullptr) {
        name = dos_host_name(path, host, sizeof host) == 0 ? host : path;
    }
    if (dos_open_stdin(DOS_BINARY, &input.in) != 0) {
        report_host_path(msg_errors[MSG_ACCESS_ERROR], name);
        return 1;
    }
    read_input();
    int status = 1;
    if (input.cut) {
        msg_err("%s", msg_errors[MSG_ALLOC]);
    } else if (input.in.error) {
        report_host_path(msg_errors[MSG_ACCESS_ERROR], name);
    } else {
        try {
            status = filter_text(path, name);
        } catch (std::bad_alloc&) {
            msg_err("%s", msg_errors[MSG_ALLOC]);
            status = 1;
        }
    }
    if (status == 1 && options.opt_check == CHECK_NONE) {
        out_bytes(input.text.data(), input.text.size());
        copy_rest();
    }
    (void)dos_close(&input.in);  // only read
    return status;
}
