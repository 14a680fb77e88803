// tests/test_support.cpp - temporary directories, file helpers and the process
// runner used by the unit and command-line tests.
#include "tests/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

// Gives the tests their POSIX surroundings: temporary trees, queries and changes of single
// entries, and several ways to run a program in a forked child. In run_program the child turns
// pipe ends into its standard streams, applies the options and executes the program, while the
// parent feeds the input and two threads collect both outputs. start_program and start_program_fed
// return at once, and the id they give goes to wait_program once, which reaps the child. Removal
// and snapshots look at an entry with lstat, so a link to a directory is handled as a link and its
// target is not entered.
static void remove_tree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        // A test may have closed the directory; without the owner's rights it could be neither
        // listed nor emptied.
        chmod(path.c_str(), 0700);
        for (const std::string& name : list_dir(path))
            remove_tree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    // An empty TMPDIR counts as unset, otherwise the directory would land in the root.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/kolv-test-XXXXXX";
    // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer that ends in
    // a null byte.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() { remove_tree(path_); }

bool file_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A directory that is missing or cannot be opened gives an empty list, just like an empty one. The
// sort matters because readdir promises no order.
std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    if (!d)
        return names;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

static void snapshot_into(const std::string& root, const std::string& rel,
                          std::map<std::string, std::string>* into) {
    // At the top rel is empty and root + "/" is listed; further down, rel "a" and name "b" make
    // the key "a/b".
    for (const std::string& name : list_dir(root + "/" + rel)) {
        std::string sub = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (lstat((root + "/" + sub).c_str(), &st) != 0)
            continue;
        // to_string writes decimal: mode 0644 becomes "420 " and 0755 becomes "493 ".
        std::string mode = std::to_string(st.st_mode & 07777) + " ";
        if (S_ISDIR(st.st_mode)) {
            (*into)[sub] = mode + "<dir>";
            snapshot_into(root, sub, into);
        } else {
            (*into)[sub] = mode + read_file(root + "/" + sub);
        }
    }
}

std::map<std::string, std::string> snapshot_tree(const std::string& path) {
    std::map<std::string, std::string> entries;
    snapshot_into(path, "", &entries);
    return entries;
}

// Reads until every write end of the pipe is closed, or a read fails, and then closes fd, which
// belongs to this function from the call on.
static void drain(int fd, std::string* into) {
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        into->append(buf, (size_t)n);
    }
    close(fd);
}

// In a child: runs program with args, or ends with 127.
[[noreturn]] static void exec_program(const std::string& program,
                                      const std::vector<std::string>& args) {
    // execv takes char* without writing through it, hence the casts. The pointers stay valid
    // because program and args outlive the call. There is no search of PATH, so program must be a
    // path.
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& opts) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe))
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The dup2 calls come before the closing loop, which drops the original pipe descriptors.
        // If the child kept in_pipe[1], it would hold its own input open and never read its end.
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        signal(SIGPIPE, SIG_DFL);  // the runner ignores it; the program must not inherit that
        // This pipe is made after the fork, so the child has the only read end; once that is
        // closed, a write to standard output raises SIGPIPE or fails with EPIPE.
        if (opts.broken_output) {
            int broken[2];
            if (pipe(broken) != 0)
                _exit(125);
            dup2(broken[1], 1);
            close(broken[0]);
            close(broken[1]);
        }
        // Comes after the streams are set up, since a dup2 later on would open the descriptor
        // again.
        for (int fd : opts.closed_fds)
            close(fd);
        if (opts.open_files_limit >= 0) {
            struct rlimit rl = {(rlim_t)opts.open_files_limit, (rlim_t)opts.open_files_limit};
            setrlimit(RLIMIT_NOFILE, &rl);
        }
        if (opts.address_space_limit >= 0) {
            struct rlimit rl = {(rlim_t)opts.address_space_limit,
                                (rlim_t)opts.address_space_limit};
            setrlimit(RLIMIT_AS, &rl);
        }
        if (opts.process_limit >= 0) {
            struct rlimit rl = {(rlim_t)opts.process_limit, (rlim_t)opts.process_limit};
            setrlimit(RLIMIT_NPROC, &rl);
        }
        // The order is fixed: once setuid has given up root, the process may no longer change its
        // groups. The limits above are set while it still has its first rights.
        if (opts.uid >= 0 && (setgroups(0, nullptr) != 0 || setgid((gid_t)opts.uid) != 0 ||
                              setuid((uid_t)opts.uid) != 0))
            _exit(124);
        // Runs as the new user, who therefore needs access to cwd. The exit codes 124 to 127 tell
        // which step of the child failed: user, broken pipe, directory or exec.
        if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0)
            _exit(126);
        // putenv keeps the pointer instead of copying the text, so each entry gets memory of its
        // own, which lasts until exec replaces the process.
        for (const std::string& kv : opts.env)
            putenv(strdup(kv.c_str()));
        // The program must ignore SIGXFSZ itself, so that a write past the limit
        // fails with EFBIG instead of killing it; the runner's own setting is not
        // handed down.
        signal(SIGXFSZ, SIG_DFL);
        if (opts.fsize_limit >= 0) {
            struct rlimit rl = {(rlim_t)opts.fsize_limit, (rlim_t)opts.fsize_limit};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        exec_program(program, args);
    }
    // The parent must drop the child's ends: with out_pipe[1] or err_pipe[1] still open here, the
    // readers would never see the end of the output.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    RunResult r;
    // Both outputs are read while the input is written. Otherwise a program that fills one pipe
    // would block, stop reading its input, and leave the parent blocked in write. The threads
    // append to r directly, so r is not to be touched before the joins.
    std::thread out_reader(drain, out_pipe[0], &r.out);
    std::thread err_reader(drain, err_pipe[0], &r.err);
    // A program may end without reading all its input; write then returns -1 with EPIPE instead of
    // killing the test run. The setting holds for the whole process and stays after the return.
    signal(SIGPIPE, SIG_IGN);
    if (!opts.close_input) {
        size_t done = 0;
        while (done < opts.input.size()) {
            ssize_t n = write(in_pipe[1], opts.input.data() + done, opts.input.size() - done);
            if (n <= 0)
                break;
            done += (size_t)n;
        }
    }
    // Must come before the joins: a program that reads to the end of its input finishes only when
    // this end is closed.
    close(in_pipe[1]);
    out_reader.join();
    err_reader.join();
    int status = 0;
    waitpid(pid, &status, 0);
    // A program killed by SIGTERM, signal 15, gives 143.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// Whether the user and group uid may run path, tried in a child that takes
// them on as run_program does.
static bool user_may_run(const std::string& path, int uid) {
    // A process that has given up root cannot take it back, so the trial needs a child of its own.
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // access checks with the real user id, which setuid called by root changes along with the
        // effective one.
        bool ok = setgroups(0, nullptr) == 0 && setgid((gid_t)uid) == 0 &&
                  setuid((uid_t)uid) == 0 && access(path.c_str(), X_OK) == 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string program_for_user(const std::string& program, const TempDir& place, int uid,
                             std::string* why) {
    std::string bin = place / "bin";
    // "build/kolv" gives "kolv". Without a slash rfind returns npos, npos + 1 wraps to 0, and the
    // whole name is used.
    std::string copy = bin + "/" + program.substr(program.rfind('/') + 1);
    // mkdtemp makes the directory with mode 0700, which would shut the other user out. mkdir fails
    // when bin exists, so a TempDir serves one call.
    if (chmod(place.path().c_str(), 0755) != 0 || mkdir(bin.c_str(), 0755) != 0) {
        *why = "cannot make " + bin;
        return "";
    }
    write_file(copy, read_file(program));
    if (chmod(copy.c_str(), 0755) != 0) {
        *why = "cannot copy " + program + " to " + copy;
        return "";
    }
    if (!user_may_run(copy, uid)) {
        *why = "user " + std::to_string(uid) + " cannot run " + copy +
               " (a directory above it is closed to that user)";
        return "";
    }
    return copy;
}

bool host_is_windows() { return false; }

void make_dir(const std::string& path) {
    // Any entry already there under the name is accepted, whatever its kind.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make " + path);
}

bool is_dir(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void set_mode(const std::string& path, int mode) {
    if (chmod(path.c_str(), (mode_t)mode) != 0)
        throw std::runtime_error("cannot chmod " + path);
}

// Gives the mode of a link itself, whereas set_mode changes the file that the link leads to. -1
// means no entry.
int file_mode(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
}

bool run_and_terminate(const std::string& program, const std::vector<std::string>& args,
                       const std::string& cwd, bool (*ready)(void* ctx), void* ctx) {
    long id = start_program(program, args, cwd);
    // 20000 rounds of 100 microseconds make the two seconds; the signal is sent even when ready
    // never gave true.
    for (int i = 0; i < 20000 && !ready(ctx); i++)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    // A program that has already ended stays a zombie until wait_program, so the id cannot yet
    // belong to another process. Its status 0 then makes the result false.
    kill((pid_t)id, SIGTERM);
    return wait_program(id) > 0;
}

bool file_stamp(const std::string& path, unsigned long long* id, long long* mtime_ns) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    *id = (unsigned long long)st.st_ino;
    *mtime_ns = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

void set_time_past(const std::string& path) {
    struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
    if (utimes(path.c_str(), past) != 0)
        throw std::runtime_error("cannot date " + path);
}

// Returns before the program has started: a bad cwd shows up only later, as status 126 from
// wait_program, and a failed exec as 127. A relative program path is looked up from cwd, since
// chdir comes first.
long start_program(const std::string& program, const std::vector<std::string>& args,
                   const std::string& cwd) {
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0 || !freopen("/dev/null", "w", stdout) ||
            !freopen("/dev/null", "w", stderr))
            _exit(126);
        exec_program(program, args);
    }
    return (long)pid;
}

// Reaps the child, so a second call with the same id gives -1.
int wait_program(long id) {
    int status = 0;
    if (waitpid((pid_t)id, &status, 0) != (pid_t)id)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

long start_program_fed(const std::string& program, const std::vector<std::string>& args,
                       const std::string& cwd, const std::string& out, const std::string& err,
                       long* feed) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        // chdir precedes the two freopen calls, so relative names for out and err are taken from
        // cwd.
        if (dup2(fds[0], 0) < 0 || chdir(cwd.c_str()) != 0 ||
            !freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
            _exit(126);
        close(fds[0]);
        close(fds[1]);
        exec_program(program, args);
    }
    // With the read end left only to the program, a write after its end fails instead of filling a
    // pipe that nobody empties.
    close(fds[0]);
    if (pid < 0) {
        close(fds[1]);
        return -1;
    }
    *feed = fds[1];
    return (long)pid;
}

// Closes feed even when the write falls short, because the program waits for the end of its input.
// One call per feed.
bool feed_program(long feed, const std::string& text) {
    bool ok = write((int)feed, text.data(), text.size()) == (ssize_t)text.size();
    close((int)feed);
    return ok;
}

bool running_as_root() { return geteuid() == 0; }

void set_owner(const std::string& path, unsigned uid, unsigned gid) {
    if (chown(path.c_str(), (uid_t)uid, (gid_t)gid) != 0)
        throw std::runtime_error("cannot chown " + path);
}

void owner_of(const std::string& path, unsigned* uid, unsigned* gid) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("no " + path);
    *uid = (unsigned)st.st_uid;
    *gid = (unsigned)st.st_gid;
}

std::string real_path(const std::string& path) {
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real))
        throw std::runtime_error("no real path of " + path);
    return real;
}

// A symbolic link stores from as it is written, so a relative from is resolved from the directory
// of to, not from the working directory.
bool make_link(const std::string& from, const std::string& to, bool symbolic) {
    return (symbolic ? symlink(from.c_str(), to.c_str()) : link(from.c_str(), to.c_str())) == 0;
}

std::string hidden_name(const std::string& name) { return "." + name; }

void hide(const std::string&, bool) {}

bool change_dir(const std::string& path) { return chdir(path.c_str()) == 0; }

std::string current_dir() {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf))
        throw std::runtime_error("no working directory");
    return buf;
}

// A directory that still holds entries stays, as rmdir refuses it and the result is not checked.
void remove_entry(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0755);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// The value for no entry is the null character, not the digit '0'.
char entry_kind(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return 0;
    return S_ISREG(st.st_mode)    ? 'f'
           : S_ISDIR(st.st_mode)  ? 'd'
           : S_ISLNK(st.st_mode)  ? 'l'
           : S_ISFIFO(st.st_mode) ? 'p'
                                  : 'o';
}

bool make_fifo(const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }

bool file_identity(const std::string& path, unsigned long long* dev, unsigned long long* ino) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    *dev = (unsigned long long)st.st_dev;
    *ino = (unsigned long long)st.st_ino;
    return true;
}

// The caller owns the returned write end, and a reader meets the end of input only after
// close_feed. Text written before anything reads it has to fit into the pipe, or write_feed
// blocks.
int feed_stdin() {
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    // freopen first drops what stdin had buffered, then dup2 puts the pipe under the same stream.
    if (!std::freopen("/dev/null", "r", stdin) || dup2(fds[0], fileno(stdin)) < 0)
        throw std::runtime_error("no standard input");
    close(fds[0]);
    clearerr(stdin);
    return fds[1];
}

// Leaves feed open, so input can be given in several pieces.
bool write_feed(int feed, const std::string& text) {
    return write(feed, text.data(), text.size()) == (ssize_t)text.size();
}

void close_feed(int feed) { close(feed); }

void reset_stdin() {
    if (!std::freopen("/dev/null", "r", stdin))
        throw std::runtime_error("no standard input");
}

void set_env(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
}

void unset_env(const std::string& name) { unsetenv(name.c_str()); }

std::string own_program_path() {
    char real[PATH_MAX];
    // readlink adds no null byte, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", real, sizeof real - 1);
    if (n <= 0)
        throw std::runtime_error("no path of the running program");
    return std::string(real, (size_t)n);
}

FILE* text_source(const std::string& text) {
    // The extra byte leaves room for the null byte that fmemopen adds, and keeps the size above 0
    // for an empty text: "y\n" takes 3 bytes. Reading still ends after the text, since the stream
    // counts only what was written.
    FILE* f = fmemopen(nullptr, text.size() + 1, "w+");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size())
        throw std::runtime_error("no stream for the text");
    std::rewind(f);
    return f;
}

void resize_file(const std::string& path, long long size) {
    if (truncate(path.c_str(), (off_t)size) != 0)
        throw std::runtime_error("cannot resize " + path);
}

int run_in_child(void (*body)(void* ctx), void* ctx, const std::string&) {
    // Output still buffered here would be copied into the child and could appear twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);  // as a program starts, though run_program ignores it
        body(ctx);
        // _exit skips destructors and exit handlers, so the child does not remove temporary
        // directories that the parent still uses.
        _exit(0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A forked child shares the caller's directories, so no translation is needed.
std::string child_dir(const std::string& dir) { return dir; }
