// driver/messages.cpp - the texts of kolv: errors, dialogue, banner, usage, help.
#include "driver/messages.h"

#include <cstring>

#include "console/console.h"
#include "engine/formatter.h"

int error_count = 0;

const char* const msg_errors[MSG_ERRORS_COUNT] = {
    "invalid parameter: %s\n",
    "access error on file: %s\n",
    "file %s not updated\n\n",
    "file not updated\n\n",
    "\tnon matching brackets/braces at line %lld\n",
    "\tmemory allocation error at line %lld\n",
    "\tmissing brackets/braces at end of file\n",
    "\tnon matching #else / #endif at line %lld\n",
    "\tmissing #endif at end of file\n",
    "memory allocation error\n",
    "\tnesting too deep at line %lld\n",
    "no free temporary file name for: %s\n",
    "backup file %s already holds another file of this run\n",
    "%s:%lld: invalid line\n",
    "%s:%lld: line too long\n",
    "%s:%lld: invalid %s: %s\n",
    "%s: file too large\n",
};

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

const char* const config_usage_text =
    "usage: kolv --editorconfig [ -f name ] [ -b version ] path...\n"
    "       kolv --editorconfig -v\n";
const char* const config_version_text = "EditorConfig kolv Version %d.%d.%d\n";

// msg_errors entry of each EMSG_ code.
static const int engine_texts[EMSG_COUNT] = {
    -1,
    MSG_NON_MATCHING,
    MSG_MISSING_CLOSERS,
    MSG_NON_MATCHING_COND,
    MSG_MISSING_ENDIF,
    MSG_TOO_DEEP,
    MSG_ALLOC_AT_LINE,
};
static_assert(sizeof engine_texts / sizeof engine_texts[0] == EMSG_COUNT, "one text per code");

const char* engine_message_text(int msg) {
    return msg > 0 && msg < EMSG_COUNT ? msg_errors[engine_texts[msg]] : "";
}

// The message is the catalogue's text without its tab, its " at line" and its
// newline, so that both forms keep one wording.
void print_located_message(void* data, int msg, long long line) {
    const char* path = static_cast<const char*>(data);
    const char* text = engine_message_text(msg);
    text += *text == '\t';
    const char* at_line = std::strstr(text, " at line ");
    const char* end = at_line != nullptr ? at_line : std::strchr(text, '\n');
    int len = end != nullptr ? static_cast<int>(end - text) : static_cast<int>(std::strlen(text));
    if (at_line != nullptr) {
        msg_err("%s:%lld: %.*s\n", path, line, len, text);
    } else {
        msg_err("%s: %.*s\n", path, len, text);
    }
    if (msg != EMSG_NO_MEMORY) {
        error_count++;
    }
}

void print_engine_message(void* data, int msg, long long line) {
    const char* text = engine_message_text(msg);
    if (msg == EMSG_NO_MEMORY) {
        msg_err(text, line);
        return;
    }
    if (msg == EMSG_MISSING_CLOSERS || msg == EMSG_MISSING_ENDIF)
        msg_out("%s", text);
    else
        msg_out(text, line);
    (*(data != nullptr ? static_cast<int*>(data) : &error_count))++;
}
