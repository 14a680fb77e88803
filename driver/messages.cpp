// driver/messages.cpp - the texts of kolv: errors, dialogue, banner, usage, help.
#include "driver/messages.h"

#include <cstring>

#include "console/console.h"
#include "driver/options.h"
#include "engine/engine.h"
#include "engine/formatter.h"
#include "platform/dos_name.h"
#include "platform/dos_status.h"

// Holds the program's fixed texts and prints messages in one of two forms: the catalogue text as
// it stands, or the located "PATH: MESSAGE", with a line number where the text has one. The
// located form is cut from the same text by located_wording, so rewording an entry changes both.
// The path reporters choose the form by options.opt_quiet, which must therefore be set before they
// are called; a formatting pass gets its form from the sink it is given. Both sinks count
// structural errors but not allocation failures.
int error_count = 0;

// Entries stand in the order of the MSG_ enum. The bound rejects an entry too many, but one too
// few would leave a null pointer at the end. Most serve as format strings, so a changed conversion
// must be changed at its callers too: "%lld" takes a long long.
const char* const msg_errors[MSG_ERRORS_COUNT] = {
    "invalid parameter: %s\n",
    "access error on file: %s\n",
    "file %s not updated\n\n",
    "file not updated\n\n",
    "memory allocation error\n",
    "no free temporary file name for: %s\n",
    "backup file %s already holds another file of this run\n",
    "backup file %s is another source file of this run\n",
    "%s:%lld: invalid line\n",
    "%s:%lld: line too long\n",
    "%s:%lld: invalid %s: %s\n",
    "%s: file too large\n",
};

// In the order of the DLG_ enum; each "%d" takes an int. The two prompts have no line end, so the
// cursor stays behind them for the answer.
const char* const msg_dialog[DLG_COUNT] = {
    "\nno files found for: %s\n",
    "\n%d file(s) updated\n",
    "write updates to file? (y=yes, n=no, a=all, q=quit) ",
    "invalid input\n",
    "press <return> to continue",
    "\n%d error(s) found\n",
    "\n%d file(s) unchanged\n",
    "\n%d file(s) would be updated\n",
};

// The version number stands here and again in version_line; both must change together.
const char* const banner_lines[] = {
    "KOLV v2.22\n",
    "beautifier for C/C++ source code\n",
    nullptr,
};

const char* const usage_text =
    "\n"
    "syntax:\n"
    "KOLV source_file [ /a ] [ /bn | /b:ext ] [ /cn | /ci:n ] [ /help ] [ /i:n ] [ /s:n ] [ /t:n ] [ /tn ]\n"
    "\n";

static const char help_page_1[] =
    "\n"
    "parameter\tmeaning\n"
    "\n"
    "source_file\tpath to the source file(s): the filename may be\n"
    "\t\tpartially qualified, i.e. it may contain the\n"
    "\t\twildcard characters * and ? . KOLV will update all\n"
    "\t\tfiles corresponding to source_file.\n"
    "\n"
    "/a\t\tacknowledge: the update of an source file\n"
    "\t\tmust be acknowledged by the user\n"
    "\n"
    "/bn\t\tno backup: the source files will not be saved in\n"
    "\t\tbackup files before being updated\n"
    "/b:ext\t\textension for backup file: every source file will\n"
    "\t\tbe saved in a backup file with the name extension\n"
    "\t\text before being updated. If this parameter is\n"
    "\t\tomitted, ext defaults to BAK\n";

static const char help_page_2[] =
    "\n"
    "parameter\tmeaning\n"
    "\n"
    "/cn             no indentation of comment lines: comment lines\n"
    "                will not be indented; all lines of a comment,\n"
    "                which spreads over multiple lines, keep their\n"
    "                relative positions.\n"
    "/ci:n           indentation of comments: all continuation lines of\n"
    "                a comment, which spreads over multiple lines, will\n"
    "                be indented by n columns relating to the first\n"
    "                line of this comment. If this parameter is\n"
    "                omitted, n defaults to 3\n"
    "\n"
    "/help           print the description of parameters\n"
    "\n"
    "/i:n            indentation value: n stands for the additional\n"
    "                indentation of all lines between curly braces {}\n"
    "                or a single statement after if, else, for, etc. n\n"
    "                may range from 1 .. 9 . If this parameter is \n"
    "                omitted, n defaults to 4.\n"
    "                Note: Compiler directives (starting with a # sign)\n"
    "                will always be left aligned.\n";

static const char help_page_3[] =
    "\n"
    "parameter\tmeaning\n"
    "\n"
    "/s:n            subdirectory search: KOLV searches subdirectories\n"
    "                up to a level of n to find source files\n"
    "                corresponding to source_file. If this parameter is\n"
    "                omitted, subdirectories are not searched\n"
    "\n"
    "/t:n            tab stops: n stands for the number of columns\n"
    "                represented by a tab character; every n leading\n"
    "                spaces in the line will be replaced by a single\n"
    "                tab character. n may range from 0 .. 8\n"
    "                If this parameter is omitted, n defaults to 8.\n"
    "\n"
    "/tn             do not replace leading spaces by tab characters.\n";

const char* const help_pages[] = {help_page_1, help_page_2, help_page_3, nullptr};

const char* const version_line = "kolv 2.22\n";

const char* const config_usage_text =
    "usage: kolv --editorconfig [ -f name ] [ -b version ] path...\n"
    "       kolv --editorconfig -v\n";
// Takes three ints: major, minor and patch.
const char* const config_version_text = "EditorConfig kolv Version %d.%d.%d\n";


enum { WORDING_SIZE = 128 };  // longer than any text of the catalogue

// The located wording of a catalogue text: without its tab and blank lines, its
// conversion ("%s" or the line's "%lld") and the words that lead to it (": ",
// " for", " at line"), so that "file %s not updated\n\n" reads "file not
// updated" and both forms keep one wording.
static void located_wording(const char* text, char* buf) {
    // Leading blank lines would otherwise separate the path from its message.
    while (*text == '\t' || *text == '\n') {
        text++;
    }
    size_t len = 0;
    // Stops one byte short of WORDING_SIZE, which keeps room for the terminator; a longer text is
    // cut.
    for (; *text != '\0' && len + 1 < WORDING_SIZE; text++) {
        if (*text != '%') {
            buf[len++] = *text;
            continue;
        }
        // The blank and colon go first, because the lead words are compared with the very end of
        // buf: "no files found for: " becomes "no files found for", then "no files found".
        while (len > 0 && (buf[len - 1] == ' ' || buf[len - 1] == ':')) {
            len--;
        }
        for (const char* lead : {" for", " at line"}) {
            size_t n = std::strlen(lead);
            if (len >= n && std::memcmp(buf + len - n, lead, n) == 0) {
                len -= n;
            }
        }
        // Skips the length letters, so that "%lld" is left at its "d" and goes as a whole, like
        // "%s".
        while (text[1] == 'l') {
            text++;
        }
        // A lone '%' at the end of the text must not carry the loop past the terminator.
        if (text[1] != '\0') {
            text++;  // the conversion's letter
        }
    }
    while (len > 0 && buf[len - 1] == '\n') {
        len--;
    }
    buf[len] = '\0';
}

void print_located_text(const char* path, int msg, long long line) {
    const char* text = engine_message_text(msg);
    char wording[WORDING_SIZE];
    located_wording(text, wording);
    // The engine's own text decides whether line is shown; for a text without "%lld" the argument
    // is ignored.
    if (std::strstr(text, "%lld") != nullptr) {
        msg_err("%s:%lld: %s\n", path, line, wording);
    } else {
        msg_err("%s: %s\n", path, wording);
    }
}

void print_located_message(void* data, int msg, long long line) {
    print_located_text(static_cast<const char*>(data), msg, line);
    if (msg != EMSG_NO_MEMORY) {
        error_count++;
    }
}

// The result is either buf or dos_path itself, so both must outlive its use, and buf must not be
// read in its place.
const char* host_spelling(const char* dos_path, char* buf, int cap) {
    return dos_host_name(dos_path, buf, cap) == 0 ? buf : dos_path;
}

// With opt_quiet set, to_out has no effect. The host spelling is made only then; otherwise the
// path is printed as given.
void report_path(bool to_out, const char* text, const char* path) {
    if (!options.opt_quiet) {
        if (to_out) {
            msg_out(text, path);
        } else {
            msg_err(text, path);
        }
        return;
    }
    char host[DOS_PATH_MAX];
    report_host_path(text, host_spelling(path, host, sizeof host));
}

// Without opt_quiet, text itself is the format and host_path its argument. In the located form
// both are arguments, so a '%' in either is printed literally.
void report_host_path(const char* text, const char* host_path) {
    if (!options.opt_quiet) {
        msg_err(text, host_path);
        return;
    }
    char wording[WORDING_SIZE];
    located_wording(text, wording);
    msg_err("%s: %s\n", host_path, wording);
}

void print_engine_message(void* data, int msg, long long line) {
    const char* text = engine_message_text(msg);
    // Returns before the count: running out of memory is no error in the source text.
    if (msg == EMSG_NO_MEMORY) {
        msg_err(text, line);
        return;
    }
    // These two texts are printed verbatim and line is dropped; the others are formats that
    // receive line.
    if (msg == EMSG_MISSING_CLOSERS || msg == EMSG_MISSING_ENDIF)
        msg_out("%s", text);
    else
        msg_out(text, line);
    (*(data != nullptr ? static_cast<int*>(data) : &error_count))++;
}
