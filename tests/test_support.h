// tests/test_support.h - helpers shared by the tests: a fresh temporary
// directory per test, whole-file reads and writes, and a runner that starts a
// program with arguments and standard input and captures what it prints.
#ifndef TESTS_TEST_SUPPORT_H
#define TESTS_TEST_SUPPORT_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// A directory made under the system's temporary directory and removed, with all
// it holds, when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + rel
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& text);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);  // any entry, links included
// Names in a directory (without "." and ".."), sorted.
std::vector<std::string> list_dir(const std::string& path);
// Every entry below path by its relative path: its permission bits in decimal,
// a blank, then "<dir>" for a directory, else its bytes.
std::map<std::string, std::string> snapshot_tree(const std::string& path);

// What kolv prints as it is: the banner that opens standard error, the usage
// text, and the question of /a before each file.
const std::string& kolv_banner();
const std::string& kolv_usage();
const std::string& kolv_prompt();

struct RunResult {
    std::string out;   // standard output
    std::string err;   // standard error
    int status;        // exit status, or 128 + signal when killed
};

struct RunOptions {
    std::string cwd;                // working directory ("" = unchanged)
    std::string input;              // standard input
    bool close_input = false;       // standard input is /dev/null-like (empty)
    std::vector<std::string> env;   // extra NAME=value entries
    long fsize_limit = -1;          // RLIMIT_FSIZE in bytes; SIGXFSZ at its default
    std::vector<int> closed_fds;    // descriptors closed in the program (0, 1 or 2)
    bool broken_output = false;     // standard output a pipe that nobody reads
    int uid = -1;                   // user and group to run as (from root); -1: the same
    long open_files_limit = -1;     // RLIMIT_NOFILE; -1 leaves it
    long process_limit = -1;        // RLIMIT_NPROC (processes and threads of the user)
    long address_space_limit = -1;  // RLIMIT_AS in bytes
};

// Runs program with args (program name not included) and waits for it.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& opts = RunOptions());

// For a test that runs program as the user and group uid (from root): a copy of
// it in a directory of place that the user may enter, since the build tree may
// lie below one that only its owner can (a clone in a private directory).
// Returns the copy's path, or "" with *why saying what failed when the user
// cannot run even the copy: the test is then skipped with that reason.
std::string program_for_user(const std::string& program, const TempDir& place, int uid,
                             std::string* why);

// The host's file services as the tests use them (test_support.cpp on POSIX,
// test_support_win32.cpp on Windows), so that one table of cases runs on both.
// true on Windows; a case that cannot apply to one host skips with its reason.
bool host_is_windows();
void make_dir(const std::string& path);
bool is_dir(const std::string& path);  // a directory, not a link to one
// Permission bits; on Windows only the owner-write bit counts, as the read-only
// attribute (file_mode gives 0644 or 0444 for a file, 0755 for a directory).
void set_mode(const std::string& path, int mode);
int file_mode(const std::string& path);

// The identity (inode or file index) and modification time in nanoseconds of
// the entry at path; false when there is none. set_time_past dates it back to
// 2001, so that a rewrite shows even within a second.
bool file_stamp(const std::string& path, unsigned long long* id, long long* mtime_ns);
void set_time_past(const std::string& path);

// Starts program with args in cwd, its output and error thrown away; the id is
// for wait_program, which gives its exit status (128 + signal when killed).
long start_program(const std::string& program, const std::vector<std::string>& args,
                   const std::string& cwd);
int wait_program(long id);
// The same with standard output into the file out and standard error into the
// file err, and standard input a pipe that feed_program writes to (text) and
// then closes; the id is for wait_program. -1 when the program cannot start.
long start_program_fed(const std::string& program, const std::vector<std::string>& args,
                       const std::string& cwd, const std::string& out, const std::string& err,
                       long* feed);
bool feed_program(long feed, const std::string& text);

// The working directory: change_dir makes path it (false when it cannot), and
// current_dir names it.
bool change_dir(const std::string& path);
std::string current_dir();
// Removes the entry at path, read-only or not: a file, a link or an empty directory.
void remove_entry(const std::string& path);
// What lies at path, a link never followed: 'f' a plain file, 'd' a directory,
// 'l' a link, 'p' a FIFO, 'o' anything else, 0 nothing.
char entry_kind(const std::string& path);
// A FIFO at path; false where the host has none (Windows).
bool make_fifo(const std::string& path);
// The identity of the entry at path as the platform layer gives it (device or
// volume, inode or file index); false when there is none.
bool file_identity(const std::string& path, unsigned long long* dev, unsigned long long* ino);

// The environment of this process: set_env puts NAME=value in it, unset_env
// takes NAME out.
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);
// The full host path of the running program ('/' between parts).
std::string own_program_path();

// A stream to read text from, for set_answer_source; std::fclose ends it.
FILE* text_source(const std::string& text);
// Cuts or extends the file at path to size bytes in place.
void resize_file(const std::string& path, long long size);

// For a case whose body ends its process: run_in_child runs body(ctx) in a
// process of its own, in the caller's working directory, and gives its exit
// status (128 + signal when killed), 0 when body returns. On POSIX a forked
// child runs it; on Windows this test program runs anew on the current test
// alone, where the same call (the how manieth of the test) runs body and the
// others give child_not_run without running it; there dir, named in the child
// by child_dir(dir), is the caller's directory.
const int child_not_run = -1000;
int run_in_child(void (*body)(void* ctx), void* ctx, const std::string& dir);
std::string child_dir(const std::string& dir);

// The standard input of this process: feed_stdin makes it the read end of a
// fresh pipe and returns the write end, for write_feed and then close_feed;
// reset_stdin makes it empty again (the null device).
int feed_stdin();
bool write_feed(int feed, const std::string& text);
void close_feed(int feed);
void reset_stdin();

// The absolute path of path with every link resolved ('/' between parts).
std::string real_path(const std::string& path);
// A second name to of the file from: a hard link, or with symbolic a symbolic
// link. false where the host cannot make it (a symbolic link on Windows).
bool make_link(const std::string& from, const std::string& to, bool symbolic);

// The name under which an entry is hidden ("." + name on POSIX, name itself on
// Windows), and hide, which gives the entry at path the hidden attribute, or with
// system the system attribute, on Windows (nothing on POSIX, where the name hides it).
std::string hidden_name(const std::string& name);
void hide(const std::string& path, bool system);

// Whether the tests run as root, and the owner of a file (POSIX only: on Windows
// the first is false and the others throw).
bool running_as_root();
void set_owner(const std::string& path, unsigned uid, unsigned gid);
void owner_of(const std::string& path, unsigned* uid, unsigned* gid);

// Starts program with args in cwd, its output and error thrown away, and ends it
// by SIGTERM at the first moment that ready(ctx) gives true (polled; at most
// about two seconds). Returns true when it ended by the signal or with a failure
// status. POSIX only.
bool run_and_terminate(const std::string& program, const std::vector<std::string>& args,
                       const std::string& cwd, bool (*ready)(void* ctx), void* ctx);

#endif
