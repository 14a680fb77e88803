// setup/setup.cpp - the installation dialogue of kolvinst.
// Paths are DOS paths in fixed buffers sized for the host; a path that does not
// fit is reported as an access error, never cut. Every text goes to standard error.
#include "setup/setup.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "platform/dos_dir.h"
#include "platform/dos_env.h"
#include "platform/dos_install.h"
#include "platform/dos_name.h"
#include "platform/dos_process.h"

setup_record setup;

enum { BANNER_COLUMN = 35 };

enum {
    INST_PATH_PROMPT = 0,   // the path prompt, with target_path
    INST_ACCESS_ERROR,      // image or target cannot be used
    INST_CREATE_QUESTION,   // the target directory does not exist
    INST_INVALID_INPUT,     // neither y nor n to the create question
    INST_NOT_A_DIRECTORY,   // the directory's path names something else
    INST_CANNOT_CREATE,     // a directory cannot be made
    INST_INSTALLED,         // final, success
    INST_NOT_INSTALLED,     // final, failure
    INST_COUNT
};

static const char* const setup_messages[] = {
    "\n\n\nIf you wish to install KOLV at the path\n%s\nonly press the <return> key.\n\n"
    "If you wish to choose an alternate path,\ntype the desired path and press <return>.\n\n"
    "If you wish to terminate the setup program,\ntype the letter q and press <return>.\n# ",
    "access error on file: %s\n",
    "directory %s does not exist; create? (y/n)",
    "invalid input\n",
    "error while creating directory %s\n",
    "file %s already exists\n\n",
    "\n\n\nKOLV has been installed\n\n",
    "\n\n\nKOLV could not be correctly installed.\nPlease correct the errors and try again\n",
};
static_assert(sizeof setup_messages / sizeof setup_messages[0] == INST_COUNT,
              "one text per INST_ code");

static const char* const setup_banner_lines[] = {
    "Setup utility for KOLV v2.22\n",
    "beautifier for C/C++ source code\n",
};

// kolvinst takes no arguments; these answer the ones every tool is asked.
static const char setup_usage[] = "usage: kolvinst [--help | --version]\n";
static const char setup_version[] = "kolvinst 2.22\n";

static const char* const tool_probe_names[] = {"cc", "cl", "link", "share", "sort", "xcopy"};

enum { BLOCK_SIZE = 256 };

void setup_reset() {
    std::memset(&setup, 0, sizeof setup);
    setup.image.handle = -1;
    setup.state = SETUP_CHECK_IMAGE;
}

// Appends text at *len of out (cap bytes); 0, or DOS_ERR_TOO_LONG with out unchanged
// past *len when it does not fit.
static int append(char* out, int cap, int* len, const char* text) {
    int n = static_cast<int>(std::strlen(text));
    if (*len + n >= cap) {
        return DOS_ERR_TOO_LONG;
    }
    std::memcpy(out + *len, text, static_cast<size_t>(n) + 1);
    *len += n;
    return DOS_OK;
}

static int copy_part(char* out, int cap, const char* from, int n) {
    if (n >= cap) {
        return DOS_ERR_TOO_LONG;
    }
    std::memcpy(out, from, static_cast<size_t>(n));
    out[n] = '\0';
    return DOS_OK;
}

static int is_separator(char c) { return c == '\\' || c == '/'; }

static int ends_in_separator(const char* text) {
    size_t n = std::strlen(text);
    return n > 0 && is_separator(text[n - 1]);
}

// Splits path into the split_ fields: drive (a letter and ':'), directory (up to and including the last '\' or '/'), extension
// (from the last '.' after the directory) and name (between them).
static int split_path(const char* path) {
    dos_path_parts parts;
    dos_split_path(path, &parts);
    int drive_len = static_cast<int>(parts.drive_end);
    int dir_end = static_cast<int>(parts.dir_end);
    int ext_at = static_cast<int>(parts.ext_start);
    int len = static_cast<int>(parts.end);
    if (copy_part(setup.split_drive, sizeof setup.split_drive, path, drive_len) != DOS_OK ||
        copy_part(setup.split_dir, sizeof setup.split_dir, path + drive_len,
                  dir_end - drive_len) != DOS_OK ||
        copy_part(setup.split_name, sizeof setup.split_name, path + dir_end,
                  ext_at - dir_end) != DOS_OK ||
        copy_part(setup.split_ext, sizeof setup.split_ext, path + ext_at, len - ext_at) !=
            DOS_OK) {
        return DOS_ERR_TOO_LONG;
    }
    return DOS_OK;
}

// Makes out (DOS_PATH_MAX bytes) from drive, directory, name and extension: the
// directory is followed by '\' unless it is empty or ends in a separator, and the
// extension is preceded by '.' unless it is empty or begins with one.
static int make_path(char* out, const char* drive, const char* dir, const char* name,
                     const char* ext) {
    int len = 0;
    out[0] = '\0';
    int rc = append(out, DOS_PATH_MAX, &len, drive);
    if (rc == DOS_OK) {
        rc = append(out, DOS_PATH_MAX, &len, dir);
    }
    if (rc == DOS_OK && dir[0] != '\0' && !ends_in_separator(dir)) {
        rc = append(out, DOS_PATH_MAX, &len, "\\");
    }
    if (rc == DOS_OK) {
        rc = append(out, DOS_PATH_MAX, &len, name);
    }
    if (rc == DOS_OK && ext[0] != '\0' && ext[0] != '.') {
        rc = append(out, DOS_PATH_MAX, &len, ".");
    }
    if (rc == DOS_OK) {
        rc = append(out, DOS_PATH_MAX, &len, ext);
    }
    return rc;
}

static void print_banner() {
    msg_err("\n\n");
    for (const char* line : setup_banner_lines) {
        print_centred(stderr, line, BANNER_COLUMN);
    }
    msg_err("\n\n");
}

// The image lies in the directory of the running program. Returns 0, or a DOS_ERR_
// code when the host cannot tell that path or it does not fit.
static int find_setup_dir(const char* argv0) {
    char own[DOS_PATH_MAX];
    int rc = dos_own_path(argv0, own, sizeof own);
    if (rc != DOS_OK) {
        return rc;
    }
    lower_string(own);
    rc = split_path(own);
    if (rc == DOS_OK) {
        std::strcpy(setup.setup_drive, setup.split_drive);
        std::strcpy(setup.setup_dir, setup.split_dir);
    }
    return rc;
}

// Ends the dialogue with the failure text.
static void give_up() {
    setup.install_failed = 1;
    setup.state = SETUP_FINISH;
}

static void fail(const char* path) {
    msg_err(setup_messages[INST_ACCESS_ERROR], path);
    give_up();
}

// Without its own directory the setup cannot know where the image is, and one in
// the current directory might be another program: it is reported by its name.
static void check_image(const char* argv0) {
    if (find_setup_dir(argv0) != DOS_OK ||
        make_path(setup.image_path, setup.setup_drive, setup.setup_dir, "kolv222", ".bin") !=
            DOS_OK) {
        std::strcpy(setup.image_path, "kolv222.bin");
        fail(setup.image_path);
        return;
    }
    dos_file_status st;
    if (dos_status(setup.image_path, &st) != DOS_OK || st.is_dir ||
        dos_open_read(setup.image_path, DOS_BINARY, &setup.image) != DOS_OK) {
        fail(setup.image_path);
        return;
    }
    setup.state = SETUP_DEFAULT_PATH;
}

// 1 when path names a plain file; a directory of that name does not count.
static int is_plain_file(const char* path) {
    dos_file_status st;
    return dos_status(path, &st) == DOS_OK && st.is_regular;
}

// What goes between a directory of n bytes and a file name: nothing after a
// separator or a drive, else '\'. PATH entries are host paths, so one written
// with '/' alone is joined with '/' and the proposal reads as the user wrote it.
static const char* joint(const char* dir, int n) {
    if (n == 0 || is_separator(dir[n - 1]) || dir[n - 1] == ':') {
        return "";
    }
    return (std::memchr(dir, '/', n) && !std::memchr(dir, '\\', n)) ? "/" : "\\";
}

// Looks for name in dir (n bytes), as "name.exe" and, where the host's programs
// carry no extension, as the bare name. On a match the found path is split;
// returns 1 then, else 0. A path too long for the host is no match.
static int probe_in(const char* dir, int dir_len, const char* name) {
    char found[DOS_PATH_MAX];
    int len = dir_len;
    if (copy_part(found, sizeof found, dir, dir_len) != DOS_OK ||
        append(found, sizeof found, &len, joint(dir, dir_len)) != DOS_OK) {
        return 0;
    }
    int base = len;
    for (int bare = 0; bare <= dos_programs_lack_extension(); bare++) {
        len = base;
        found[len] = '\0';
        if (append(found, sizeof found, &len, name) != DOS_OK ||
            (!bare && append(found, sizeof found, &len, ".exe") != DOS_OK)) {
            return 0;
        }
        if (is_plain_file(found)) {
            return split_path(found) == DOS_OK;
        }
    }
    return 0;
}

// The current directory first, then each non-empty entry of PATH in order.
static int probe_name(const char* name) {
    char cwd[DOS_PATH_MAX];
    int cwd_ok = dos_current_dir(cwd, sizeof cwd) == DOS_OK;
    if (probe_in(cwd, cwd_ok ? static_cast<int>(std::strlen(cwd)) : 0, name)) {
        return 1;
    }
    const char* list = dos_path_variable();
    char sep = dos_path_list_separator();
    while (*list != '\0') {
        const char* end = std::strchr(list, sep);
        int n = end ? static_cast<int>(end - list) : static_cast<int>(std::strlen(list));
        if (n > 0 && probe_in(list, n, name)) {
            return 1;
        }
        list += end ? n + 1 : n;
    }
    return 0;
}

// Without a probed program the proposal is the current directory; one too long
// for a path buffer is named relatively, by the bare program name.
static void propose_default() {
    int found = 0;
    for (const char* name : tool_probe_names) {
        if (probe_name(name)) {
            found = 1;
            break;
        }
    }
    if (!found) {
        setup.split_drive[0] = '\0';
        if (dos_current_dir(setup.split_dir, sizeof setup.split_dir) != DOS_OK) {
            setup.split_dir[0] = '\0';
        }
    }
    if (make_path(setup.target_path, setup.split_drive, setup.split_dir, "kolv", ".exe") !=
        DOS_OK) {
        make_path(setup.target_path, "", "", "kolv", ".exe");
    }
    setup.state = SETUP_ASK_PATH;
}

// An answer other than empty or q: a new target, shown at the next prompt. Only a
// name with the extension .exe names the program file; anything else is taken as
// the directory.
static void take_answer_path() {
    if (split_path(setup.answer) != DOS_OK) {
        msg_err(setup_messages[INST_ACCESS_ERROR], setup.answer);
        return;
    }
    if (setup.split_drive[0] == '\0') {
        setup.split_drive[0] = dos_lower(dos_current_drive());
        setup.split_drive[1] = ':';
        setup.split_drive[2] = '\0';
    }
    char path[DOS_PATH_MAX];
    int rc = make_path(path, setup.split_drive, setup.split_dir, setup.split_name,
                       setup.split_ext);
    if (rc == DOS_OK && std::strcmp(setup.split_ext, ".exe") != 0) {
        int len = static_cast<int>(std::strlen(path));
        if (setup.split_dir[0] != '\0' || setup.split_name[0] != '\0' ||
            setup.split_ext[0] != '\0') {
            rc = append(path, sizeof path, &len, "\\");
        }
        if (rc == DOS_OK) {
            rc = append(path, sizeof path, &len, "kolv.exe");
        }
    }
    if (rc != DOS_OK) {
        msg_err(setup_messages[INST_ACCESS_ERROR], setup.answer);
        return;
    }
    std::strcpy(setup.target_path, path);
}

// The end of input accepts the path shown, unless a directory step has failed
// before: the path shown then is a proposal the user never chose.
static void end_of_answers() {
    setup.input_ended = 1;
    if (setup.dir_failed) {
        give_up();
    } else {
        setup.state = SETUP_CHECK_DIR;
    }
}

// Returns 1 when the user quit with q. An answer that holds a NUL byte is refused
// whole: cut at the NUL it would name another path than the one typed, or even
// accept the proposal or quit.
static int ask_path() {
    lower_string(setup.target_path);
    msg_err(setup_messages[INST_PATH_PROMPT], setup.target_path);
    int got = read_answer(setup.answer, sizeof setup.answer);
    if (got < 0) {
        end_of_answers();
        return 0;
    }
    int has_nul = std::memchr(setup.answer, '\0', static_cast<size_t>(got)) != nullptr;
    int len = trim_right(setup.answer);
    lower_string(setup.answer);
    if (has_nul) {
        msg_err(setup_messages[INST_ACCESS_ERROR], setup.answer);
    } else if (len == 0) {
        setup.state = SETUP_CHECK_DIR;
    } else if (len == 1 && setup.answer[0] == 'q') {
        return 1;
    } else {
        take_answer_path();
    }
    return 0;
}

// A failure of the directory step offers a fresh proposal; once standard input
// has ended the same proposal would only fail again, so the setup fails instead.
static void back_to_proposal() {
    setup.dir_failed = 1;
    if (setup.input_ended) {
        give_up();
    } else {
        setup.state = SETUP_DEFAULT_PATH;
    }
}

static int make_dir_or_report(const char* path) {
    if (dos_mkdir(path) == DOS_OK) {
        return 1;
    }
    msg_err(setup_messages[INST_CANNOT_CREATE], path);
    back_to_proposal();
    return 0;
}

// Makes every missing directory of p, parents first. Its directory part starts at
// dir_at; components are separated by '\' and, on this host, also by '/'.
static void create_dirs(char* p, int dir_at) {
    int len = static_cast<int>(std::strlen(p));
    for (int i = dir_at + 1; i < len; i++) {
        if (!is_separator(p[i])) {
            continue;
        }
        char sep = p[i];
        p[i] = '\0';
        dos_file_status st;
        int ok = dos_status(p, &st) == DOS_OK || make_dir_or_report(p);
        p[i] = sep;
        if (!ok) {
            return;
        }
    }
    if (make_dir_or_report(p)) {
        setup.state = SETUP_COPY;
    }
}

// The create question; returns 1 for yes, 0 for no, -1 when input has ended.
static int ask_create(const char* p) {
    for (;;) {
        int choice = ask_choice("yn", setup_messages[INST_CREATE_QUESTION], p);
        if (choice == 0) {
            return 1;
        }
        if (choice == 1) {
            return 0;
        }
        if (choice == -2) {
            return -1;
        }
        msg_err("%s", setup_messages[INST_INVALID_INPUT]);
    }
}

// The status of a path does not follow a link in its last component, but the
// host follows one in a path that goes on, so p with a separator appended tells
// whether a link there leads to a directory (as /bin does on many hosts).
static int names_linked_dir(const char* p) {
    char q[DOS_PATH_MAX];
    int len = 0;
    q[0] = '\0';
    dos_file_status st;
    return append(q, sizeof q, &len, p) == DOS_OK && append(q, sizeof q, &len, "\\") == DOS_OK &&
           dos_status(q, &st) == DOS_OK && st.is_dir;
}

// Trailing separators leave the directory part, but never its first character,
// so that "d:\tools\\kolv.exe" checks d:\tools and "\kolv.exe" the root.
static void check_dir() {
    if (split_path(setup.target_path) != DOS_OK) {
        fail(setup.target_path);
        return;
    }
    int n = static_cast<int>(std::strlen(setup.split_dir));
    while (n > 1 && is_separator(setup.split_dir[n - 1])) {
        setup.split_dir[--n] = '\0';
    }
    if (n == 0) {
        setup.state = SETUP_COPY;
        return;
    }
    char p[DOS_PATH_MAX];
    std::snprintf(p, sizeof p, "%s%s", setup.split_drive, setup.split_dir);
    dos_file_status st;
    if (dos_status(p, &st) == DOS_OK) {
        if (st.is_dir || names_linked_dir(p)) {
            setup.state = SETUP_COPY;
        } else {
            msg_err(setup_messages[INST_NOT_A_DIRECTORY], p);
            back_to_proposal();
        }
        return;
    }
    int yes = ask_create(p);
    if (yes > 0) {
        create_dirs(p, static_cast<int>(std::strlen(setup.split_drive)));
    } else if (yes == 0) {
        back_to_proposal();
    } else {
        give_up();
    }
}

// Copies the image in blocks into a temporary file beside the target, which takes
// the target's place only once the whole image is in it; on any failure the target
// stays as it was. A read error of the image is told from its end by the stream's
// error flag. Signals wait until the temporary file is renamed or deleted.
static void copy_image() {
    dos_stream out;
    dos_install inst;
    dos_hold_signals();
    if (dos_install_begin(setup.target_path, &setup.image, &inst, &out) != DOS_OK) {
        dos_release_signals();
        fail(setup.target_path);
        return;
    }
    setup.state = SETUP_FINISH;
    if (dos_rewind(&setup.image) != DOS_OK) {
        fail(setup.image_path);
    }
    unsigned char block[BLOCK_SIZE];
    while (!setup.install_failed) {
        int n = dos_read_block(&setup.image, block, BLOCK_SIZE);
        if (n == 0) {
            if (setup.image.error) {
                fail(setup.image_path);
            }
            break;
        }
        if (dos_write_block(&out, block, n) < n) {
            fail(setup.target_path);
        }
    }
    if (dos_install_finish(&inst, &out, !setup.install_failed) != DOS_OK) {
        fail(setup.target_path);
    }
    dos_release_signals();
    (void)dos_close(&setup.image);  // the image is only read
}

static int finish() {
    if (setup.install_failed) {
        msg_err("%s", setup_messages[INST_NOT_INSTALLED]);
        return 1;
    }
    msg_err("%s", setup_messages[INST_INSTALLED]);
    return 0;
}

int answer_arguments(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        msg_out("%s", setup_usage);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        msg_out("%s", setup_version);
        return 0;
    }
    msg_err("%s", setup_usage);
    return 1;
}

int run_setup(const char* argv0) {
    setup_reset();
    print_banner();
    for (;;) {
        switch (setup.state) {
        case SETUP_CHECK_IMAGE:
            check_image(argv0);
            break;
        case SETUP_DEFAULT_PATH:
            propose_default();
            break;
        case SETUP_ASK_PATH:
            if (ask_path()) {
                (void)dos_close(&setup.image);  // the image is only read
                return 1;
            }
            break;
        case SETUP_CHECK_DIR:
            check_dir();
            break;
        case SETUP_COPY:
            copy_image();
            break;
        default:
            (void)dos_close(&setup.image);  // the image is only read
            return finish();
        }
    }
}
