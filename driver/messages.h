// driver/messages.h - the message catalogue and the run's error counter.
// Every text that kolv prints comes from these tables, but for the messages of a
// formatting pass, whose texts the engine gives (engine_message_text); the
// indices below name the entries, and each table's size is checked against its enum.
#ifndef DRIVER_MESSAGES_H
#define DRIVER_MESSAGES_H

enum {
    MSG_INVALID_PARAMETER = 0,  // "invalid parameter: %s\n"
    MSG_ACCESS_ERROR,           // "access error on file: %s\n"
    MSG_FILE_NOT_UPDATED,       // "file %s not updated\n\n"
    MSG_NOT_UPDATED,            // "file not updated\n\n"
    MSG_ALLOC,                  // "memory allocation error\n"
    MSG_NO_TEMP_NAME,           // "no free temporary file name for: %s\n"
    MSG_BACKUP_TAKEN,           // "backup file %s already holds another file of this run\n"
    MSG_BACKUP_IS_SOURCE,       // "backup file %s is another source file of this run\n"
    MSG_CONFIG_BAD_LINE,        // "%s:%lld: invalid line\n"
    MSG_CONFIG_LONG_LINE,       // "%s:%lld: line too long\n"
    MSG_CONFIG_INVALID,         // "%s:%lld: invalid %s: %s\n"
    MSG_CONFIG_TOO_LARGE,       // "%s: file too large\n"
    MSG_ERRORS_COUNT
};

enum {
    DLG_NO_FILES = 0,     // "\nno files found for: %s\n"
    DLG_UPDATED,          // "\n%d file(s) updated\n"
    DLG_CONFIRM,          // "write updates to file? (y=yes, n=no, a=all, q=quit) "
    DLG_INVALID_INPUT,    // "invalid input\n"
    DLG_PRESS_RETURN,     // "press <return> to continue"
    DLG_ERRORS_FOUND,     // "\n%d error(s) found\n"
    DLG_UNCHANGED,        // "\n%d file(s) unchanged\n"
    DLG_WOULD_UPDATE,     // "\n%d file(s) would be updated\n"
    DLG_COUNT
};

enum { BANNER_COLUMN = 35 };

extern const char* const msg_errors[MSG_ERRORS_COUNT];
extern const char* const msg_dialog[DLG_COUNT];
extern const char* const banner_lines[];  // ended by a null entry
extern const char* const usage_text;
extern const char* const help_pages[];    // ended by a null entry
extern const char* const version_line;   // what "--version" prints
// kolv --editorconfig: its usage, and its version line (the format's version).
extern const char* const config_usage_text;
extern const char* const config_version_text;

// Invalid arguments while the command line is read, then the structural errors of
// every formatting pass of the run.
extern int error_count;

// The message sink of the formatting passes: prints the engine's message msg
// with line in the engine's text, a structural error on standard output counted in
// the int that data points to (error_count when data is null), an allocation
// failure on standard error (the caller then ends the program).
void print_engine_message(void* data, int msg, long long line);

// The message sink of the check mode and the filter (data is the path to name,
// a const char*): prints the engine's message on standard error in the form
// that editors and build logs read, "PATH:LINE: MESSAGE" or, for a message
// without a line, "PATH: MESSAGE"; a structural error counts in error_count.
void print_located_message(void* data, int msg, long long line);

// Prints the engine's message msg for path, as it stands, in the located form of
// print_located_message; counts nothing.
void print_located_text(const char* path, int msg, long long line);

// The DOS path as the host spells it (dos_host_name), written into buf (cap
// bytes); the path itself, whole, where that does not fit.
const char* host_spelling(const char* dos_path, char* buf, int cap);

// Prints text, an entry of the catalogue whose one "%s" (where it has one) takes
// path, on standard output (to_out) or on standard error. Under /q it goes to
// standard error as "PATH: MESSAGE" instead: path as the host spells it, the text
// without its conversion, the words that lead to it and its blank lines.
void report_path(bool to_out, const char* text, const char* path);
// The same on standard error for a host path, which is named as it stands.
void report_host_path(const char* text, const char* host_path);

#endif
