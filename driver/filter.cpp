// driver/filter.cpp - kolv as a filter for editors.
// The output is held back until the whole text is formatted: an editor replaces
// its buffer with what comes out, so a half-formatted text must never appear.
#include "driver/filter.h"

#include <new>
#include <string>

#include "console/console.h"
#include "driver/check.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "driver/style.h"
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

static int filter_text(std::string* input) {
    if (read_input(input) != 0) {
        msg_err(msg_errors[MSG_ACCESS_ERROR], stdin_name);
        return 1;
    }
    if (options.opt_check == CHECK_STYLE) {  // the text is the whole sample
        begin_style_search();
        (void)style_wants_file();
        style_take_file(stdin_name, input);
        return report_style(options.opt_workers);
    }
    std::string output;
    if (format_in_memory(stdin_name, input->data(), input->size(), &output) != 0) {
        return 1;
    }
    if (options.opt_check != CHECK_NONE) {
        int rc = report_check(stdin_name, *input, output);
        return rc == 0 ? 2 : rc == 1 ? 0 : 1;
    }
    return out_bytes(output.data(), output.size()) == 0 ? 0 : 1;
}

// Whatever stopped the formatting, the text read so far goes back out; only
// the list and the diff have no text to give back.
int run_filter() {
    std::string input;
    int status;
    try {
        status = filter_text(&input);
    } catch (std::bad_alloc&) {
        msg_err("%s", msg_errors[MSG_ALLOC]);
        status = 1;
    }
    if (status == 1 && options.opt_check == CHECK_NONE) {
        out_bytes(input.data(), input.size());
    }
    return status;
}
