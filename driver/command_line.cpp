// driver/command_line.cpp - the entry point of kolv.
// The command line is read twice: a silent first pass sets the options, so that
// "/help" is known before the banner is printed; the second pass repeats the same
// assignments, takes the file specification and reports the bad arguments.
#include "driver/command_line.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "driver/config.h"
#include "driver/filter.h"
#include "driver/line_ranges.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "driver/search.h"
#include "driver/style.h"
#include "driver/update.h"
#include "engine/formatter.h"
#include "platform/dos_memory.h"
#include "platform/dos_process.h"
#include "platform/dos_whole.h"

enum { NUMBER_MIN = -32768, NUMBER_MAX = 32767, BACKUP_EXT_LETTERS = BACKUP_EXT_SIZE - 2 };

char* source_file = nullptr;
int help_requested = 0;
int version_requested = 0;
int dashes_at = 0;
char* filter_path = nullptr;

// For each argument, nonzero where it stands after "--" and is the host name
// of an entry as it is spelt, though it holds a '\' or begins with a drive:
// tools pass the names of files ("..\..\x.c", a name in a cloned repository),
// and read as a DOS path it would name another file, elsewhere. Such a name is
// no DOS name: it matches nothing. Null when no argument is one.
static char* host_names = nullptr;

static int is_digit(char c) { return c >= '0' && c <= '9'; }

int parse_number(const char* text) {
    while (*text == ' ' || *text == '\t') {
        text++;
    }
    int negative = *text == '-';
    if (*text == '-' || *text == '+') {
        text++;
    }
    // The magnitude stops growing once it is past the range, so a long run of
    // digits cannot overflow.
    long magnitude = 0;
    for (; is_digit(*text); text++) {
        if (magnitude <= NUMBER_MAX) {
            magnitude = magnitude * 10 + (*text - '0');
        }
    }
    long value = negative ? -magnitude : magnitude;
    if (value < NUMBER_MIN) {
        return NUMBER_MIN;
    }
    return value > NUMBER_MAX ? NUMBER_MAX : static_cast<int>(value);
}

// The handlers of the kinds that take a value get the lower-cased argument,
// which starts with "/" and its letter, and the field of its row; each returns
// 0, or -1 when the argument is invalid, and then has changed nothing.
static int option_backup(const char* arg, int* field) {
    if (arg[2] == 'n') {
        *field = 0;
        return 0;
    }
    if (arg[2] != ':' || std::strlen(arg + 3) > BACKUP_EXT_LETTERS) {
        return -1;
    }
    options.opt_backup_ext[0] = '.';
    std::strcpy(options.opt_backup_ext + 1, arg + 3);
    return 0;
}

static int option_comments(const char* arg, int* field, engine_options* engine) {
    if (arg[2] == 'n') {
        *field = 0;
        return 0;
    }
    if (arg[2] != 'i' || arg[3] != ':') {
        return -1;
    }
    engine->opt_comment_indent = parse_number(arg + 4);
    return 0;
}

static int option_help(const char* arg) {
    if (std::strcmp(arg, "/help") != 0) {
        return -1;
    }
    help_requested = 1;
    return 0;
}

static int option_indent(const char* arg, int* field) {
    if (arg[2] != ':') {
        return -1;
    }
    int step = parse_number(arg + 3);
    *field = step < 1 ? 1 : step;
    return 0;
}

static int option_count(const char* arg, int* field) {
    if (arg[2] != ':') {
        return -1;
    }
    int count = parse_number(arg + 3);
    if (count <= 0) {
        return -1;
    }
    *field = count;
    return 0;
}

static int option_tabs(const char* arg, int* field, engine_options* engine) {
    if (arg[2] == 'n') {
        *field = 0;
        return 0;
    }
    if (arg[2] != ':') {
        return -1;
    }
    int size = parse_number(arg + 3);
    if (size <= 0) {
        engine->opt_tab_size = 8;
        *field = 0;
    } else {
        engine->opt_tab_size = size > 8 ? 8 : size;
    }
    return 0;
}

static int option_step(const char* arg, int* field) {
    if (arg[2] != ':') {
        return -1;
    }
    int step = parse_number(arg + 3);
    if (step < 1 || step > 16) {
        return -1;
    }
    *field = step;
    return 0;
}

// The letters of the command line, one row each. A later option is one more
// row: the command line, the configuration files and /x take it from here.
constexpr int options_record::*NO_RUN_FIELD = nullptr;
constexpr int engine_options::*NO_ENGINE_FIELD = nullptr;

static constexpr option_row option_rows[] = {
    {'a', OPTION_FLAG, false, &options_record::opt_acknowledge, NO_ENGINE_FIELD, 1},
    {'b', OPTION_BACKUP, false, &options_record::opt_backup, NO_ENGINE_FIELD, 0},
    {'c', OPTION_COMMENTS, true, NO_RUN_FIELD, &engine_options::opt_indent_comments, 0},
    {'d', OPTION_EXACT, false, &options_record::opt_check, NO_ENGINE_FIELD, CHECK_DIFF},
    {'e', OPTION_STYLE, true, NO_RUN_FIELD, &engine_options::opt_style, STYLE_FLAT_ELSE_IF},
    {'f', OPTION_STYLE, true, NO_RUN_FIELD, &engine_options::opt_style, STYLE_FILE_STEP},
    {'g', OPTION_STYLE, true, NO_RUN_FIELD, &engine_options::opt_style, STYLE_LABELS_LEFT},
    {'h', OPTION_HELP, false, NO_RUN_FIELD, NO_ENGINE_FIELD, 0},
    {'i', OPTION_INDENT, true, NO_RUN_FIELD, &engine_options::opt_indent_step, 0},
    {'j', OPTION_COUNT, false, &options_record::opt_workers, NO_ENGINE_FIELD, 0},
    {'k', OPTION_STYLE, true, NO_RUN_FIELD, &engine_options::opt_style, STYLE_GNU_BRACES},
    {'l', OPTION_EXACT, false, &options_record::opt_check, NO_ENGINE_FIELD, CHECK_LIST},
    {'m', OPTION_STYLE, true, NO_RUN_FIELD, &engine_options::opt_style, STYLE_TEMPLATE_BODIES},
    {'n', OPTION_STYLE, true, NO_RUN_FIELD, &engine_options::opt_style, STYLE_FLAT_NAMESPACES},
    {'o', OPTION_STEP, true, NO_RUN_FIELD, &engine_options::opt_bracket_step, 0},
    {'p', OPTION_STYLE, true, NO_RUN_FIELD, &engine_options::opt_style, STYLE_OUTDENT_ACCESS},
    {'q', OPTION_EXACT, false, &options_record::opt_quiet, NO_ENGINE_FIELD, 1},
    {'r', OPTION_RANGE, false, NO_RUN_FIELD, NO_ENGINE_FIELD, 0},
    {'s', OPTION_COUNT, false, &options_record::opt_subdir_levels, NO_ENGINE_FIELD, 0},
    {'t', OPTION_TABS, true, NO_RUN_FIELD, &engine_options::opt_use_tabs, 0},
    {'u', OPTION_EXACT, false, &options_record::opt_changed_only, NO_ENGINE_FIELD, 1},
    {'v', OPTION_EXACT, false, &options_record::opt_no_config, NO_ENGINE_FIELD, 1},
    {'w', OPTION_STYLE, true, NO_RUN_FIELD, &engine_options::opt_style, STYLE_KEEP_BLANKS},
    {'x', OPTION_EXACT, false, &options_record::opt_check, NO_ENGINE_FIELD, CHECK_STYLE},
    {'y', OPTION_STYLE, true, NO_RUN_FIELD, &engine_options::opt_style, STYLE_CASE_IN},
    {'z', OPTION_STEP, true, NO_RUN_FIELD, &engine_options::opt_statement_step, 0},
};

// Each letter has one row; a row has one field unless its kind names its own
// (/r, /help); an option that shapes layout sets only the engine's options, so
// that a configuration file can reach nothing else.
static constexpr bool rows_are_sound() {
    for (const option_row& r : option_rows) {
        for (const option_row& other : option_rows) {
            if (&other != &r && other.letter == r.letter) {
                return false;
            }
        }
        int fields = (r.run != nullptr) + (r.engine != nullptr);
        bool own = r.kind == OPTION_RANGE || r.kind == OPTION_HELP;
        if (fields != (own ? 0 : 1) || (r.layout && r.engine == nullptr)) {
            return false;
        }
    }
    return true;
}
static_assert(rows_are_sound(), "one row a letter, one field a row, layout rows in the engine");

const option_row* find_option(char letter) {
    for (const option_row& r : option_rows) {
        if (r.letter == letter) {
            return &r;
        }
    }
    return nullptr;
}

// The row's option as arg gives it, to the run's record and to *engine (the
// run's engine options, or those of one file).
static int apply_row(const option_row& row, const char* arg, engine_options* engine) {
    int* field = row.run != nullptr      ? &(options.*row.run)
                 : row.engine != nullptr ? &(engine->*row.engine)
                                         : nullptr;
    switch (row.kind) {
    case OPTION_FLAG:
        *field = row.value;
        return 0;
    // These letters take nothing after them: a longer argument on one of them
    // is more likely a typing error than a wish.
    case OPTION_EXACT:
    case OPTION_STYLE:
        if (arg[2] != '\0') {
            return -1;
        }
        *field = row.kind == OPTION_STYLE ? *field | row.value : row.value;
        return 0;
    case OPTION_COUNT:
        return option_count(arg, field);
    case OPTION_INDENT:
        return option_indent(arg, field);
    case OPTION_STEP:
        return option_step(arg, field);
    case OPTION_TABS:
        return option_tabs(arg, field, engine);
    case OPTION_COMMENTS:
        return option_comments(arg, field, engine);
    case OPTION_BACKUP:
        return option_backup(arg, field);
    case OPTION_RANGE:
        return option_range(arg);
    case OPTION_HELP:
        return option_help(arg);
    }
    return 0;
}

// Unknown letters and a lone "/" are ignored.
int apply_option(const char* arg) {
    const option_row* row = find_option(arg[1]);
    return row != nullptr ? apply_row(*row, arg, &options.engine) : 0;
}

static int take_source_file(int pass, char* arg) {
    if (pass != 2) {
        return 0;
    }
    if (source_file != nullptr) {
        if (std::strcmp(source_file, "-") != 0 || filter_path != nullptr) {
            return -1;
        }
        filter_path = arg;
        return 0;
    }
    source_file = arg;
    return 0;
}

// The conventions of every tool, which no file specification of the past could
// have meant: "--help" and "--version" before any "--".
static int take_name(int pass, char* arg) {
    if (std::strcmp(arg, "--help") == 0) {
        help_requested = 1;
        return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
        version_requested = 1;
        return 0;
    }
    return take_source_file(pass, arg);
}

// A pattern after "--" is taken in its turn by the search. The filter reads
// one text: the one name it takes after "--", as before it, is the file it
// formats for ("kolv - -- /home/me/x.c").
static int take_pattern(int pass, char* arg) {
    if (pass != 2 || source_file == nullptr || std::strcmp(source_file, "-") != 0) {
        return 0;
    }
    return take_source_file(pass, arg);
}

int apply_layout_option(const char* arg, engine_options* engine) {
    const option_row* row = arg[0] == '/' ? find_option(arg[1]) : nullptr;
    if (row == nullptr || !row->layout) {
        return -1;
    }
    return apply_row(*row, arg, engine);
}

void parse_arguments(int pass, int argc, char** argv) {
    dashes_at = 0;
    for (int i = 1; i < argc; i++) {
        char* arg = argv[i];
        lower_string(arg);
        int result;
        if (dashes_at != 0) {
            result = take_pattern(pass, arg);
        } else if (std::strcmp(arg, "--") == 0) {
            dashes_at = i;
            result = 0;
        } else {
            result = arg[0] == '/' ? apply_option(arg) : take_name(pass, arg);
        }
        if (result != 0 && pass == 2) {
            error_count++;
            msg_err(msg_errors[MSG_INVALID_PARAMETER], arg);
        }
    }
}

static void print_banner() {
    msg_err("\n\n");
    for (int i = 0; banner_lines[i] != nullptr; i++) {
        print_centred(stderr, banner_lines[i], BANNER_COLUMN);
    }
    msg_err("\n\n");
}

// Each page waits for one answer line; at the end of standard input the pages
// simply follow one another.
static void serve_help() {
    msg_err("%s", usage_text);
    for (int i = 0; help_pages[i] != nullptr; i++) {
        msg_err("%s", help_pages[i]);
        ask_choice("", "%s", msg_dialog[DLG_PRESS_RETURN]);
    }
}

// A pattern that matched nothing was named after its walk; when no pattern
// matched anything, those lines are the summary.
static void print_summary(const update_run* run) {
    if (options.opt_quiet) {
        return;
    }
    if (run->files_processed != 0 && options.opt_check != CHECK_NONE) {
        msg_err(msg_dialog[DLG_WOULD_UPDATE], run->files_updated);
    } else if (run->files_processed != 0) {
        msg_err(msg_dialog[DLG_UPDATED], run->files_updated);
        if (options.opt_changed_only) {
            msg_err(msg_dialog[DLG_UNCHANGED], run->files_unchanged);
        }
    }
    if (error_count != 0) {
        msg_err(msg_dialog[DLG_ERRORS_FOUND], error_count);
    }
}

// The filter is asked for by "-" in the place of the file specification; pass 1,
// which takes no file specification, has lower-cased every argument.
static bool filter_requested(int argc, char** argv) {
    for (int i = 1; i < argc && i != dashes_at; i++) {
        if (argv[i][0] != '/') {
            return std::strcmp(argv[i], "-") == 0;
        }
    }
    return false;
}

// Notes host_names before the arguments are lower-cased, which would hide the
// name as it is spelt. Returns -1 when no memory is left for it.
static int note_host_names(int argc, char** argv) {
    host_names = nullptr;
    int i = 1;
    while (i < argc && std::strcmp(argv[i], "--") != 0) {
        i++;
    }
    for (i++; i < argc; i++) {
        const char* a = argv[i];
        bool drive = ((a[0] | 0x20) >= 'a' && (a[0] | 0x20) <= 'z') && a[1] == ':';
        if ((std::strchr(a, '\\') == nullptr && !drive) || !dos_host_names_entry(a)) {
            continue;
        }
        if (host_names == nullptr) {
            host_names = static_cast<char*>(dos_alloc(static_cast<size_t>(argc)));
            if (host_names == nullptr) {
                return -1;
            }
            std::memset(host_names, 0, static_cast<size_t>(argc));
        }
        host_names[i] = 1;
    }
    return 0;
}

// The patterns in their order: source_file, then those after "--". Returns the
// exit status of the search.
static int search_all(int argc, char** argv) {
    int after = dashes_at != 0 ? argc - dashes_at - 1 : 0;
    int count = (source_file != nullptr) + after;
    char** patterns = static_cast<char**>(dos_alloc(sizeof(char*) * static_cast<size_t>(count)));
    if (patterns == nullptr) {
        msg_err("%s", msg_errors[MSG_ALLOC]);
        return 1;
    }
    int n = 0;
    if (source_file != nullptr) {
        patterns[n++] = source_file;
    }
    for (int i = 0; i < after; i++) {
        patterns[n++] = argv[dashes_at + 1 + i];
    }
    if (options.opt_check == CHECK_STYLE) {
        begin_style_search();
    }
    // Pattern k after source_file is argument dashes_at + 1 + k.
    const char* no_dos_name = host_names != nullptr
                                  ? host_names + dashes_at + 1 - (source_file != nullptr)
                                  : nullptr;
    // The run's record: in static storage, so that the room of its passes is
    // touched only as they use it.
    static update_run run;
    int missed = search_patterns(&run, patterns, count, no_dos_name);
    dos_free(patterns);
    end_update_run(&run);
    if (options.opt_check == CHECK_STYLE && run.files_processed > 0) {
        return report_style(options.opt_workers);
    }
    print_summary(&run);
    if (config_failed() || (missed > 0 && (dashes_at != 0 || options.opt_check != CHECK_NONE))) {
        return 1;
    }
    if (options.opt_check != CHECK_NONE) {
        return run.files_updated > 0 || run.files_failed > 0 ? 2 : 0;
    }
    return 0;
}

int run_kolv(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--editorconfig") == 0) {
        return run_config_print(argc - 1, argv + 1);
    }
    dos_install_signal_cleanup();
    reset_options();
    options.opt_workers = dos_processors_online();
    error_count = 0;
    source_file = nullptr;
    help_requested = 0;
    version_requested = 0;
    filter_path = nullptr;

    if (note_host_names(argc, argv) != 0) {
        msg_err("%s", msg_errors[MSG_ALLOC]);
        return 1;
    }
    parse_arguments(1, argc, argv);
    if (version_requested) {
        msg_out("%s", version_line);
        return 0;
    }
    bool filter = filter_requested(argc, argv) && !help_requested;
    if (!filter && !options.opt_quiet) {
        print_banner();
    }
    if (help_requested) {
        serve_help();
        return 0;
    }
    parse_arguments(2, argc, argv);
    bool named = source_file != nullptr || (dashes_at != 0 && dashes_at + 1 < argc);
    if (!named || error_count != 0) {
        if (filter) {
            filter_echo();
        }
        msg_err("%s", usage_text);
        return 1;
    }
    config_begin_run(argc, argv);
    if (filter) {
        return run_filter(filter_path);
    }
    return search_all(argc, argv);
}
