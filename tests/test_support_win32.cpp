// tests/test_support_win32.cpp - the helpers of test_support.h on Windows: the same
// temporary directories and file helpers, and a runner that starts the program
// with CreateProcess on three pipes. What only POSIX can set for a run (limits,
// closed descriptors, another user) is not offered here; the tests that need it
// are POSIX tests.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

// Gives the tests the same helpers on Windows, where paths are UTF-8 with '/' inside the tests and
// are turned into UTF-16 for each system call. Programs are started from one quoted command line
// with inheritable handles as standard streams; run_program feeds and drains its pipes at the same
// time, while start_program and start_program_fed hand out process handles as ids that
// wait_program closes. As there is no fork, run_in_child starts this test program again on the
// current test and uses environment variables to pick the call that runs the body. The list of
// live temporary directories lets that child clean up before it leaves without destructors.
static std::wstring wide(const std::string& s) {
    if (s.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), (int)s.size(), nullptr, 0);
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), (int)s.size(), &w[0], n);
    return w;
}

static std::string narrow(const wchar_t* w) {
    // With length -1 the count includes the closing null: L"ab" gives n = 3 and a string of 2. A
    // failed conversion gives n = 0 and an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s((size_t)(n > 0 ? n - 1 : 0), '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, nullptr, nullptr);
    return s;
}

static void remove_tree(const std::string& path) {
    std::wstring w = wide(path);
    DWORD attr = GetFileAttributesW(w.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES)
        return;
    // Windows refuses to delete a read-only entry, so the attribute goes first.
    SetFileAttributesW(w.c_str(), attr & ~FILE_ATTRIBUTE_READONLY);
    // A reparse point such as a junction is not entered, since that would empty the directory it
    // leads to; the branch below removes just the link.
    if ((attr & FILE_ATTRIBUTE_DIRECTORY) && !(attr & FILE_ATTRIBUTE_REPARSE_POINT)) {
        for (const std::string& name : list_dir(path))
            remove_tree(path + "/" + name);
        RemoveDirectoryW(w.c_str());
    } else if (attr & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(w.c_str());
    } else {
        DeleteFileW(w.c_str());
    }
}

// The temporary directories alive in this process, so that a child's run of a
// test (run_in_child) removes its own before it ends without their destructors.
static std::vector<std::string>& live_dirs() {
    // Built at the first call, so it exists by the time any TempDir registers itself.
    static std::vector<std::string> dirs;
    return dirs;
}

TempDir::TempDir() {
    wchar_t base[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH)
        throw std::runtime_error("no temporary directory");
    std::string root = narrow(base);
    // GetTempPathW ends its result with a backslash: "C:\Temp\" becomes "C:/Temp", to which the
    // name adds its own slash.
    while (!root.empty() && (root.back() == '\\' || root.back() == '/'))
        root.pop_back();
    // The replacement is the loop's start step and runs once; the body repeats only while the
    // chosen name is taken.
    for (std::replace(root.begin(), root.end(), '\\', '/');;) {
        char name[64];
        // The longest name has 11 + 10 + 1 + 10 characters and a null, 33 in all, so 64 is enough.
        std::snprintf(name, sizeof name, "/kolv-test-%lu-%u", (unsigned long)GetCurrentProcessId(),
                      (unsigned)GetTickCount() ^ (unsigned)rand());
        std::string path = root + name;
        if (CreateDirectoryW(wide(path).c_str(), nullptr)) {
            path_ = path;
            live_dirs().push_back(path_);
            return;
        }
        // Any other error would come back on each round, so it ends the loop.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot make " + path);
    }
}

// The path leaves the list after its tree is gone, so the list names only directories still to be
// removed.
TempDir::~TempDir() {
    remove_tree(path_);
    std::vector<std::string>& dirs = live_dirs();
    dirs.erase(std::remove(dirs.begin(), dirs.end(), path_), dirs.end());
}

bool file_exists(const std::string& path) {
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(wide(path + "/*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = narrow(data.cFileName);
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileW(h, &data));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

// The mode of an entry as the POSIX tests spell it: 644 or 444 for a file by its
// read-only attribute, 755 for a directory.
static std::string mode_text(DWORD attr) {
    if (attr & FILE_ATTRIBUTE_DIRECTORY)
        return std::to_string(0755) + " ";
    // The octal constants are printed in decimal, "292 " or "420 ", so the entries compare equal
    // with those of the POSIX snapshots.
    return std::to_string((attr & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644) + " ";
}

static void snapshot_into(const std::string& root, const std::string& rel,
                          std::map<std::string, std::string>* into) {
    for (const std::string& name : list_dir(root + "/" + rel)) {
        std::string sub = rel.empty() ? name : rel + "/" + name;
        DWORD attr = GetFileAttributesW(wide(root + "/" + sub).c_str());
        if (attr == INVALID_FILE_ATTRIBUTES)
            continue;
        if (attr & FILE_ATTRIBUTE_DIRECTORY) {
            (*into)[sub] = mode_text(attr) + "<dir>";
            snapshot_into(root, sub, into);
        } else {
            (*into)[sub] = mode_text(attr) + read_file(root + "/" + sub);
        }
    }
}

std::map<std::string, std::string> snapshot_tree(const std::string& path) {
    std::map<std::string, std::string> entries;
    snapshot_into(path, "", &entries);
    return entries;
}

// When the last write handle is closed, ReadFile fails with a broken pipe; that is the normal end
// here, not an error. The handle belongs to this function and is closed by it.
static void drain(HANDLE h, std::string* into) {
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
        into->append(buf, n);
    CloseHandle(h);
}

// One argument quoted as the C run-time of the program splits its command line.
static void append_quoted(std::wstring* line, const std::wstring& arg) {
    // An empty argument needs its quotes, or it would vanish from the line.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        *line += arg;
        return;
    }
    *line += L'"';
    size_t slashes = 0;
    for (wchar_t c : arg) {
        // What a backslash means depends on what follows the whole run of them, so they are only
        // counted until another character comes.
        if (c == L'\\') {
            slashes++;
            continue;
        }
        // Before a quote the run is doubled and one more backslash escapes the quote: a\"b has a
        // run of one and is written a\\\"b. Before any other character the run stays as it is.
        line->append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        *line += c;
    }
    line->append(slashes * 2, L'\\');
    *line += L'"';
}

// The program's path must come first and be quoted like the rest, since CreateProcessW gets no
// separate application name and takes it from the start of this line.
static std::wstring command_line(const std::string& program, const std::vector<std::string>& args) {
    std::wstring line;
    append_quoted(&line, wide(program));
    for (const std::string& a : args) {
        line += L' ';
        append_quoted(&line, wide(a));
    }
    return line;
}

// The environment of the program: the runner's, with the entries of extra added
// or put in place of those of the same name.
static std::wstring environment(const std::vector<std::string>& extra) {
    std::vector<std::wstring> entries;
    wchar_t* block = GetEnvironmentStringsW();
    // The block is a row of null-ended strings, closed by an empty one.
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1)
        entries.push_back(p);
    FreeEnvironmentStringsW(block);
    for (const std::string& kv : extra) {
        std::wstring w = wide(kv);
        // The key keeps its '=', so "PATH=x" replaces "PATH=..." but leaves "PATHEXT=..." alone.
        // Entries of extra must have the form NAME=value.
        std::wstring key = w.substr(0, w.find(L'=') + 1);
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const std::wstring& e) {
                                         // Names of environment variables ignore case on Windows,
                                         // so "path=x" replaces "Path=...".
                                         return _wcsnicmp(e.c_str(), key.c_str(), key.size()) == 0;
                                     }),
                      entries.end());
        // Added after the removal, so of two extra entries with one name the later wins.
        entries.push_back(w);
    }
    std::wstring out;
    for (const std::wstring& e : entries) {
        out += e;
        out += L'\0';
    }
    // The second null in a row marks the end of the block.
    out += L'\0';
    return out;
}

// Of opts this runner reads cwd, input, close_input, env and closed_fds; the other fields have no
// effect here.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& opts) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE in_r, in_w, out_r, out_w, err_r, err_w;
    if (!CreatePipe(&in_r, &in_w, &inherit, 0) || !CreatePipe(&out_r, &out_w, &inherit, 0) ||
        !CreatePipe(&err_r, &err_w, &inherit, 0))
        throw std::runtime_error("pipe failed");
    // The pipes are made inheritable at both ends, so the runner's own ends are taken out again. A
    // program that inherited in_w would keep its own input open and never read its end.
    for (HANDLE own : {in_w, out_r, err_r})
        SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);
    std::wstring line = command_line(program, args);
    std::wstring env = environment(opts.env);
    STARTUPINFOW si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_r;
    si.hStdOutput = out_w;
    si.hStdError = err_w;
    // A closed descriptor is a standard handle that the program does not get.
    for (int fd : opts.closed_fds)
        (fd == 0 ? si.hStdInput : fd == 1 ? si.hStdOutput : si.hStdError) = nullptr;
    PROCESS_INFORMATION pi;
    std::wstring cwd = wide(opts.cwd);
    // CreateProcessW may write into the command line, so it gets the string's own buffer. TRUE
    // lets the program inherit the standard handles, and the flag says that the environment block
    // is in UTF-16.
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                        &env[0], cwd.empty() ? nullptr : cwd.c_str(), &si, &pi))
        throw std::runtime_error("cannot start " + program);
    // The program has its own copies by now. While the runner held out_w or err_w, the readers
    // would never see the end of the output.
    CloseHandle(in_r);
    CloseHandle(out_w);
    CloseHandle(err_w);
    CloseHandle(pi.hThread);
    RunResult r;
    // Reading runs beside the writing below, so neither side can block on a full pipe while the
    // other waits. The threads fill r, which is complete only after the joins.
    std::thread out_reader(drain, out_r, &r.out);
    std::thread err_reader(drain, err_r, &r.err);
    if (!opts.close_input) {
        size_t done = 0;
        while (done < opts.input.size()) {
            DWORD n = 0;
            // One call may write only a part, so the loop goes on from done. It gives up when the
            // program has closed its input, which is no error for the run.
            if (!WriteFile(in_w, opts.input.data() + done, (DWORD)(opts.input.size() - done), &n,
                           nullptr) || n == 0)
                break;
            done += n;
        }
    }
    // Closing gives the program the end of its input; the joins could wait for ever if this came
    // after them.
    CloseHandle(in_w);
    out_reader.join();
    err_reader.join();
    WaitForSingleObject(pi.hProcess, INFINITE);
    // The code is meaningful only once the process has ended, hence the wait before it.
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    // The code is unsigned, so a crash shows as a negative status: 0xC0000005 becomes -1073741819.
    r.status = (int)code;
    return r;
}

bool host_is_windows() { return true; }

void make_dir(const std::string& path) {
    if (!CreateDirectoryW(wide(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        throw std::runtime_error("cannot make " + path);
}

bool is_dir(const std::string& path) {
    DWORD attr = GetFileAttributesW(wide(path).c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attr & FILE_ATTRIBUTE_REPARSE_POINT);
}

void set_mode(const std::string& path, int mode) {
    std::wstring w = wide(path);
    DWORD attr = GetFileAttributesW(w.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES)
        throw std::runtime_error("no " + path);
    // Only the owner-write bit decides: 0444 & 0200 is 0 and sets read-only, 0644 & 0200 is not 0
    // and clears it. The other attributes of the entry are kept.
    attr = (mode & 0200) ? attr & ~FILE_ATTRIBUTE_READONLY : attr | FILE_ATTRIBUTE_READONLY;
    if (!SetFileAttributesW(w.c_str(), attr))
        throw std::runtime_error("cannot set the attributes of " + path);
}

int file_mode(const std::string& path) {
    DWORD attr = GetFileAttributesW(wide(path).c_str());
    if (attr == INVALID_FILE_ATTRIBUTES)
        return -1;
    // Tested first, so a read-only attribute on a directory does not alter its mode.
    if (attr & FILE_ATTRIBUTE_DIRECTORY)
        return 0755;
    return (attr & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
}

bool run_and_terminate(const std::string&, const std::vector<std::string>&, const std::string&,
                       bool (*)(void*), void*) {
    throw std::runtime_error("no catchable termination of another process on Windows");
}

// The information of the entry at path itself (a link is not followed); false
// when there is none.
static bool entry_information(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    // FILE_FLAG_BACKUP_SEMANTICS is what allows a directory to be opened. Asking for attributes
    // only, with all sharing allowed, works also while a program has the file open.
    HANDLE h = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = GetFileInformationByHandle(h, info) != 0;
    CloseHandle(h);
    return ok;
}

bool file_stamp(const std::string& path, unsigned long long* id, long long* mtime_ns) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!entry_information(path, &info))
        return false;
    *id = ((unsigned long long)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    long long ticks = ((long long)info.ftLastWriteTime.dwHighDateTime << 32) |
                      info.ftLastWriteTime.dwLowDateTime;
    *mtime_ns = ticks * 100;
    return true;
}

void set_time_past(const std::string& path) {
    HANDLE h = CreateFileW(wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // 1,000,000,000 seconds after 1970, in 100 ns steps since 1601.
    long long ticks = (1000000000LL + 11644473600LL) * 10000000LL;
    // FILETIME takes the low half first. ticks is 126,444,736,000,000,000 here, too large for one
    // 32-bit half.
    FILETIME past = {(DWORD)ticks, (DWORD)(ticks >> 32)};
    // Sets the creation, access and write times alike.
    bool ok = h != INVALID_HANDLE_VALUE && SetFileTime(h, &past, &past, &past);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    if (!ok)
        throw std::runtime_error("cannot date " + path);
}

long start_program(const std::string& program, const std::vector<std::string>& args,
                   const std::string& cwd) {
    std::wstring line = command_line(program, args);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    // One inheritable handle to the null device serves as all three streams, so the program also
    // finds its input empty.
    HANDLE null_h = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                nullptr);
    STARTUPINFOW si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = null_h;
    si.hStdOutput = null_h;
    si.hStdError = null_h;
    PROCESS_INFORMATION pi;
    std::wstring dir = wide(cwd);
    // The null environment pointer passes on this process's own variables, which run_in_child
    // relies on. Unlike on POSIX, a program that cannot start is noticed here and throws.
    bool ok = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(),
                             &si, &pi) != 0;
    // The started program holds its own copy, so this one goes in either case.
    CloseHandle(null_h);
    if (!ok)
        throw std::runtime_error("cannot start " + program);
    CloseHandle(pi.hThread);
    // long has 32 bits on Windows, which is enough as handles carry no more significant bits;
    // wait_program widens the value again through INT_PTR.
    return (long)(INT_PTR)pi.hProcess;
}

int wait_program(long id) {
    HANDLE h = (HANDLE)(INT_PTR)id;
    WaitForSingleObject(h, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(h, &code);
    // Gives up the process handle, so an id is good for one call.
    CloseHandle(h);
    return (int)code;
}

// A file that the child inherits as its standard output or error.
static HANDLE inherited_file(const std::string& path) {
    // Without this the handle would be valid in the runner only. CREATE_ALWAYS empties a file left
    // from an earlier run, and the caller checks for an invalid handle.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

long start_program_fed(const std::string& program, const std::vector<std::string>& args,
                       const std::string& cwd, const std::string& out, const std::string& err,
                       long* feed) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE in_r, in_w;
    if (!CreatePipe(&in_r, &in_w, &inherit, 0))
        return -1;
    // Only the program's end may be inherited; otherwise closing feed here would not end its
    // input.
    SetHandleInformation(in_w, HANDLE_FLAG_INHERIT, 0);
    HANDLE out_h = inherited_file(out);
    HANDLE err_h = inherited_file(err);
    std::wstring line = command_line(program, args);
    STARTUPINFOW si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_r;
    si.hStdOutput = out_h;
    si.hStdError = err_h;
    PROCESS_INFORMATION pi;
    std::wstring dir = wide(cwd);
    // The order of the tests matters: no program is started unless both files are open, and pi is
    // filled in only when ok is true.
    bool ok = out_h != INVALID_HANDLE_VALUE && err_h != INVALID_HANDLE_VALUE &&
              CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(),
                             &si, &pi) != 0;
    // Runs after success and failure alike, as the runner needs none of the three any more.
    for (HANDLE h : {in_r, out_h, err_h}) {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    if (!ok) {
        // No caller learns of the write end when the start fails, so it is closed here.
        CloseHandle(in_w);
        return -1;
    }
    CloseHandle(pi.hThread);
    *feed = (long)(INT_PTR)in_w;
    return (long)(INT_PTR)pi.hProcess;
}

bool feed_program(long feed, const std::string& text) {
    HANDLE h = (HANDLE)(INT_PTR)feed;
    DWORD n = 0;
    bool ok = WriteFile(h, text.data(), (DWORD)text.size(), &n, nullptr) && n == text.size();
    // Closed even after a failed write, so that the program is not left waiting for input. feed is
    // spent after this call.
    CloseHandle(h);
    return ok;
}

std::string program_for_user(const std::string&, const TempDir&, int, std::string* why) {
    *why = "no runs as another user on Windows";
    return "";
}

bool running_as_root() { return false; }

void set_owner(const std::string&, unsigned, unsigned) {
    throw std::runtime_error("no POSIX owner on Windows");
}

void owner_of(const std::string&, unsigned*, unsigned*) {
    throw std::runtime_error("no POSIX owner on Windows");
}

std::string real_path(const std::string& path) {
    wchar_t full[32768];
    DWORD n = GetFullPathNameW(wide(path).c_str(), 32768, full, nullptr);
    // A value of 32768 or more is the size the path would need, and full does not hold it then.
    if (n == 0 || n >= 32768)
        throw std::runtime_error("no full path of " + path);
    std::string s = narrow(full);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

bool make_link(const std::string& from, const std::string& to, bool symbolic) {
    // CreateHardLinkW takes the new name first, the reverse of link on POSIX.
    return !symbolic && CreateHardLinkW(wide(to).c_str(), wide(from).c_str(), nullptr) != 0;
}

std::string hidden_name(const std::string& name) { return name; }

void hide(const std::string& path, bool system) {
    std::wstring w = wide(path);
    DWORD attr = GetFileAttributesW(w.c_str());
    DWORD add = system ? FILE_ATTRIBUTE_SYSTEM : FILE_ATTRIBUTE_HIDDEN;
    // The new attribute is joined to those already set, so a read-only file stays read-only.
    if (attr == INVALID_FILE_ATTRIBUTES || !SetFileAttributesW(w.c_str(), attr | add))
        throw std::runtime_error("cannot hide " + path);
}

bool change_dir(const std::string& path) {
    return SetCurrentDirectoryW(wide(path).c_str()) != 0;
}

std::string current_dir() {
    wchar_t buf[32768];
    DWORD n = GetCurrentDirectoryW(32768, buf);
    if (n == 0 || n >= 32768)
        throw std::runtime_error("no working directory");
    std::string s = narrow(buf);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

void remove_entry(const std::string& path) {
    std::wstring w = wide(path);
    DWORD attr = GetFileAttributesW(w.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES)
        return;
    // Needed before either removal, which would fail on a read-only entry. A directory that is not
    // empty stays, without any report.
    SetFileAttributesW(w.c_str(), attr & ~FILE_ATTRIBUTE_READONLY);
    if (attr & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(w.c_str());
    else
        DeleteFileW(w.c_str());
}

char entry_kind(const std::string& path) {
    DWORD attr = GetFileAttributesW(wide(path).c_str());
    if (attr == INVALID_FILE_ATTRIBUTES)
        return 0;
    // Must precede the directory test, because a link to a directory carries both attributes and
    // would pass for 'd'.
    if (attr & FILE_ATTRIBUTE_REPARSE_POINT)
        return 'l';
    if (attr & FILE_ATTRIBUTE_DEVICE)
        return 'o';
    return (attr & FILE_ATTRIBUTE_DIRECTORY) ? 'd' : 'f';
}

bool make_fifo(const std::string&) { return false; }

// Both values are needed to tell files apart, as the file index is unique only within its volume.
bool file_identity(const std::string& path, unsigned long long* dev, unsigned long long* ino) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!entry_information(path, &info))
        return false;
    *dev = info.dwVolumeSerialNumber;
    *ino = ((unsigned long long)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    return true;
}

int feed_stdin() {
    int fds[2];
    // The pipe holds about 65536 bytes, so a longer text written before anyone reads would block.
    // Binary mode keeps line ends unchanged on their way in.
    if (_pipe(fds, 65536, _O_BINARY) != 0)
        throw std::runtime_error("pipe failed");
    // _dup2 gives 0 on success, unlike dup2 on POSIX, which gives the new descriptor.
    if (!std::freopen("NUL", "r", stdin) || _dup2(fds[0], _fileno(stdin)) != 0)
        throw std::runtime_error("no standard input");
    _close(fds[0]);
    clearerr(stdin);
    return fds[1];
}

bool write_feed(int feed, const std::string& text) {
    return _write(feed, text.data(), (unsigned)text.size()) == (int)text.size();
}

void close_feed(int feed) { _close(feed); }

void reset_stdin() {
    if (!std::freopen("NUL", "r", stdin))
        throw std::runtime_error("no standard input");
}

void set_env(const std::string& name, const std::string& value) {
    // Changes the block of the process, which started programs inherit and environment() reads.
    // getenv looks at the C run-time's own copy, which this call does not alter.
    SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}

void unset_env(const std::string& name) { SetEnvironmentVariableW(wide(name).c_str(), nullptr); }

std::string own_program_path() {
    wchar_t path[32768];
    DWORD n = GetModuleFileNameW(nullptr, path, 32768);
    // A path that is too long is cut off and reported with the full buffer size, so n equal to
    // 32768 means failure.
    if (n == 0 || n >= 32768)
        throw std::runtime_error("no path of the running program");
    std::string s = narrow(path);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

FILE* text_source(const std::string& text) {
    wchar_t dir[MAX_PATH + 1], name[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, dir);
    // GetTempFileNameW with 0 creates an empty file to reserve the name, and the call below opens
    // that same file again.
    if (n == 0 || n > MAX_PATH || !GetTempFileNameW(dir, L"kts", 0, name))
        throw std::runtime_error("no file for the text");
    // DELETE_ON_CLOSE ties the file to its handle. The descriptor takes over the handle and the
    // stream takes over the descriptor, so std::fclose closes all three and removes the file.
    HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    int fd = h == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle((intptr_t)h, _O_BINARY);
    FILE* f = fd < 0 ? nullptr : _fdopen(fd, "w+b");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size())
        throw std::runtime_error("no stream for the text");
    std::rewind(f);
    return f;
}

void resize_file(const std::string& path, long long size) {
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER at;
    at.QuadPart = size;
    // SetEndOfFile cuts or extends at the current position, so the pointer has to be moved to size
    // first.
    bool ok = h != INVALID_HANDLE_VALUE && SetFilePointerEx(h, at, nullptr, FILE_BEGIN) &&
              SetEndOfFile(h);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    if (!ok)
        throw std::runtime_error("cannot resize " + path);
}

// The child's run of the test: the environment names the call that it makes
// (KOLV_TEST_CHILD), the caller's directory (KOLV_TEST_DIR) and its working
// directory (KOLV_TEST_CWD).
int run_in_child(void (*body)(void* ctx), void* ctx, const std::string& dir) {
    // Works only inside a running test, because GoogleTest has no current test at other times.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    static std::string counted;  // the test whose calls are counted
    static int calls = 0;
    // Counting starts again with each test, since the child runs one test alone and must arrive at
    // the same numbers.
    if (name != counted) {
        counted = name;
        calls = 0;
    }
    // If the third call of a test starts the child, the child gets "3": its first two calls return
    // child_not_run, and the third runs body and ends the process. The test must therefore make
    // its calls in the same order each time.
    int call = ++calls;
    if (const char* which = getenv("KOLV_TEST_CHILD")) {
        if (std::atoi(which) != call)
            return child_not_run;
        const char* cwd = getenv("KOLV_TEST_CWD");
        // The child was started in the caller's directory, but its run of the test may have moved
        // elsewhere by now.
        if (!cwd || !change_dir(cwd))
            _exit(125);
        for (const std::string& own : live_dirs())
            remove_tree(own);  // the child's own, which body does not use
        body(ctx);
        // _exit does not write out buffered streams, so what body printed is flushed by hand.
        std::fflush(nullptr);
        _exit(0);
    }
    // Restricts the new process to this one test.
    std::string filter = "--gtest_filter=" + name;
    std::fflush(nullptr);
    // The variables must be set before the start, which passes them on.
    set_env("KOLV_TEST_CHILD", std::to_string(call));
    set_env("KOLV_TEST_DIR", dir);
    set_env("KOLV_TEST_CWD", current_dir());
    long id = start_program(own_program_path(), {filter}, current_dir());
    // The child has its own copy of the environment by now. Left in place, the variables would
    // also reach programs started later by this process.
    unset_env("KOLV_TEST_CHILD");
    unset_env("KOLV_TEST_DIR");
    unset_env("KOLV_TEST_CWD");
    // If the child's test ends before it reaches the chosen call, this is the status of the whole
    // test program instead.
    return wait_program(id);
}

std::string child_dir(const std::string& dir) {
    const char* d = getenv("KOLV_TEST_DIR");
    // In a child the test has made a fresh TempDir under another name, so the caller's directory
    // from the environment takes the place of dir. In the first process dir comes back unchanged.
    return getenv("KOLV_TEST_CHILD") && d ? d : dir;
}
