// driver/config.cpp - the style that .editorconfig files give the sources.
// A walk holds one config_dir per open directory, made when the directory is
// entered and given up when it is left, so each file is read once and the
// memory held follows the depth of the walk, not the size of the tree. The
// files of a walk's own directories are opened relative to their open
// directories, like the sources; those above the start directory by path.
// Every file is checked when it is read: a bad line or value is reported once
// with its line and left out, and the file's other settings apply.
#include "driver/config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "driver/command_line.h"
#include "driver/editorconfig.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "platform/dos_name.h"
#include "platform/dos_process.h"
#include "platform/dos_whole.h"

static const char config_name[] = ".editorconfig";

// The version of the format whose rules the reader follows.
enum { EC_VERSION_MAJOR = 0, EC_VERSION_MINOR = 17, EC_VERSION_PATCH = 2 };

// The files that the open directories of a walk may hold at once, in bytes:
// a tree nested deep with a large file on every level cannot make the
// configuration take more memory than this allows.
enum { CONFIG_HELD_MAX = 16 * EC_FILE_MAX };
// The directories whose files a run keeps in mind at most.
enum { CONFIG_CACHED_MAX = 65536 };

struct config_dir {
    config_dir* up;          // the nearest directory above with a file; null at the top
    std::string path;        // absolute host path, "" for the root, else without a final '/'
    ec_file* file;           // its .editorconfig, null when it has none
    bool blocked;            // its .editorconfig could not be read whole
    bool by_path;            // a section of its file is matched on the whole path
    size_t size;             // the bytes of its file
    std::vector<config_dir*> above;  // of a start directory: the directories above it
};

struct cached_file {
    bool present;  // a file was there
    ec_file file;  // its kolv settings
    bool by_path;  // a section of it is matched on the whole path
    size_t size;   // its bytes
};

struct config_run {
    std::vector<const char*> layout_args;  // the command line's layout options, in order
    bool failed;                           // a configuration file was reported
    std::vector<char> buf;                 // room for one file
    size_t held;                           // bytes of the files that the open directories hold
    std::vector<config_dir*> chain;        // the lookup's files, nearest first
    std::string full;                      // the lookup's path
    // The last settings turned into options, and the options they gave.
    std::string last_values[4];
    bool last_set[4];
    engine_options last_options;
    bool have_last;
    bool relative;                         // the walk's files are named from the current directory
    std::set<std::string> told;            // the problems reported, each once per run
    // The files that the walks of a run of several patterns read, by path,
    // so that many patterns (one name each, from xargs) read each once: the
    // kolv settings of each, or no file there. A file that could not be read
    // is read again; the cache holds no more than a walk's files may.
    bool caching;                          // the run has several patterns
    std::map<std::string, cached_file> cache;
    size_t cached;                         // bytes of the files that the cache holds
};

static config_run run;

[[noreturn]] static void out_of_memory() {
    msg_err("%s", msg_errors[MSG_ALLOC]);
    dos_exit(1);
}

void config_begin_run(int argc, char** argv) {
    run.layout_args.clear();
    run.failed = false;
    run.have_last = false;
    run.held = 0;
    run.relative = false;
    run.told.clear();
    run.cache.clear();
    run.cached = 0;
    int patterns = 0;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
        if (argv[i][0] == '/') {
            run.layout_args.push_back(argv[i]);
        } else {
            patterns++;
        }
    }
    run.caching = patterns + (i < argc ? argc - i - 1 : 0) > 1;
}

bool config_failed() { return run.failed; }

void config_set_failed(bool failed) { run.failed = failed; }

static bool is_count(const std::string& v) {
    if (v.empty() || v.size() > 5 || v[0] == '0') {
        return false;
    }
    for (char c : v) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The blank-separated words of a kolv_options value, lower-cased as the
// command line's arguments are; the first word that is no layout option is
// put in *bad.
static bool split_options(const std::string& value, std::vector<std::string>* words,
                          std::string* bad) {
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) {
            i++;
        }
        size_t b = i;
        while (i < value.size() && value[i] != ' ' && value[i] != '\t') {
            i++;
        }
        if (b == i) {
            break;
        }
        std::string w = value.substr(b, i - b);
        lower_string(&w[0]);
        engine_options probe = default_engine_options();
        if (apply_layout_option(w.c_str(), &probe) != 0) {
            *bad = w;
            return false;
        }
        words->push_back(w);
    }
    return true;
}

// Whether a value of a property that kolv reads is one it can use.
static bool valid_value(const ec_property& p, std::string* bad) {
    *bad = p.value;
    if (p.value == "unset") {
        return true;
    }
    if (p.key == "indent_style") {
        return p.value == "tab" || p.value == "space";
    }
    if (p.key == "indent_size") {
        return p.value == "tab" || is_count(p.value);
    }
    if (p.key == "tab_width") {
        return is_count(p.value);
    }
    if (p.key == "kolv_options") {
        std::vector<std::string> words;
        return split_options(p.value, &words, bad);
    }
    return true;
}

// Whether the problem named key is told now: a file that several walks of a
// run read (one per pattern) has its problems told by the first.
static bool first_time(const std::string& key) { return run.told.insert(key).second; }

static std::string normal_path(const std::string& path);

// The directories of path (absolute, normal) below its root.
static std::vector<std::string> path_parts(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = dos_host_root(path.c_str()) + 1;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) {
            j = path.size();
        }
        parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// The file at path (absolute, normal) as the messages of the run name it:
// from the current directory when the walk's pattern was relative, as its
// other messages name their files.
static std::string shown_path(const std::string& path) {
    char cwd[DOS_PATH_MAX];
    if (!run.relative || dos_host_current_dir(cwd, sizeof cwd) != DOS_OK ||
        cwd[dos_host_root(cwd)] != '/') {
        return path;
    }
    // Only a path below the root of the current directory (its drive) is named from it.
    std::string here_path = normal_path(cwd);
    size_t root = dos_host_root(here_path.c_str());
    if (dos_host_root(path.c_str()) != root || path.compare(0, root, here_path, 0, root) != 0) {
        return path;
    }
    std::vector<std::string> here = path_parts(here_path);
    std::vector<std::string> there = path_parts(path);
    size_t common = 0;
    while (common < here.size() && common + 1 < there.size() && here[common] == there[common]) {
        common++;
    }
    std::string shown;
    for (size_t k = common; k < here.size(); k++) {
        shown += "../";
    }
    for (size_t k = common; k < there.size(); k++) {
        shown += there[k] + (k + 1 < there.size() ? "/" : "");
    }
    return shown;
}

struct config_report {
    long long line;
    std::string key;    // the setting's key; "" for a bad line
    std::string value;  // what is wrong with it
    int code;           // EC_BAD_LINE or EC_LONG_LINE for a bad line
};

// Reports the file's bad lines and, with values, the values that kolv cannot
// use, which are left out, all in the order of their lines.
static void report_problems(const std::string& where, const std::string& full, ec_file* file,
                            bool values) {
    std::vector<config_report> reports;
    for (const ec_problem& p : file->problems) {
        reports.push_back(config_report{p.line, std::string(), std::string(), p.code});
    }
    for (ec_section& s : file->sections) {
        for (size_t k = 0; values && k < s.properties.size();) {
            std::string bad;
            const ec_property& p = s.properties[k];
            if (valid_value(p, &bad)) {
                k++;
                continue;
            }
            reports.push_back(config_report{p.line, p.key, bad, 0});
            s.properties.erase(s.properties.begin() + (long)k);
        }
    }
    std::stable_sort(reports.begin(), reports.end(),
                     [](const config_report& a, const config_report& b) { return a.line < b.line; });
    for (const config_report& r : reports) {
        run.failed = true;
        if (!first_time(full + '\n' + std::to_string(r.line))) {
            continue;
        }
        if (r.key.empty()) {
            msg_err(msg_errors[r.code == EC_LONG_LINE ? MSG_CONFIG_LONG_LINE : MSG_CONFIG_BAD_LINE],
                    where.c_str(), r.line);
        } else {
            msg_err(msg_errors[MSG_CONFIG_INVALID], where.c_str(), r.line, r.key.c_str(),
                    r.value.c_str());
        }
    }
}

static std::string file_path(const std::string& dir, const char* name) {
    return dir + "/" + name;
}

static const char* const kolv_keys[] = {"indent_style", "indent_size", "tab_width",
                                        "kolv_options"};
enum { KOLV_KEYS = 4 };

static int kolv_key(const std::string& key) {
    for (int k = 0; k < KOLV_KEYS; k++) {
        if (key == kolv_keys[k]) {
            return k;
        }
    }
    return -1;
}

// A run keeps of a file only the settings that it reads, so that a lookup
// passes over the sections that set nothing of kolv's.
static void keep_kolv_settings(ec_file* f, config_dir* d) {
    std::vector<ec_section> sections;
    for (ec_section& s : f->sections) {
        std::vector<ec_property> kept;
        for (const ec_property& p : s.properties) {
            if (kolv_key(p.key) >= 0) {
                kept.push_back(p);
            }
        }
        if (!kept.empty()) {
            s.properties.swap(kept);
            d->by_path = d->by_path || !s.by_name;
            sections.push_back(std::move(s));
        }
    }
    f->sections.swap(sections);
}

// Parses the configuration file name of a directory; rc is what reading it
// gave. Returns the node's file, or null when there is none.
static ec_file* take_file(config_dir* d, const char* name, dos_result rc, size_t len,
                          bool values) {
    if (rc == DOS_ERR_NOT_FOUND) {
        return nullptr;
    }
    std::string full = file_path(d->path, name);
    std::string where = shown_path(full);
    if (rc == DOS_OK && run.held + len > CONFIG_HELD_MAX) {
        rc = DOS_ERR_TOO_LONG;
    }
    if (rc != DOS_OK) {
        bool large = rc == DOS_ERR_TOO_LONG;
        if (first_time(full + (large ? "\nlarge" : "\naccess"))) {
            if (large) {
                msg_err(msg_errors[MSG_CONFIG_TOO_LARGE], where.c_str());
            } else {
                report_host_path(msg_errors[MSG_ACCESS_ERROR], where.c_str());
            }
        }
        run.failed = true;
        d->blocked = true;
        return nullptr;
    }
    ec_file* f = new ec_file();
    ec_parse(run.buf.data(), len, f);
    d->size = len;
    run.held += len;
    report_problems(where, full, f, values);
    if (values) {
        keep_kolv_settings(f, d);
    }
    return f;
}

// Takes d's file from the cache; false when the cache does not hold it.
static bool from_cache(config_dir* d, const char* name) {
    if (!run.caching) {
        return false;
    }
    auto hit = run.cache.find(file_path(d->path, name));
    if (hit == run.cache.end() || run.held + hit->second.size > CONFIG_HELD_MAX) {
        return false;
    }
    if (hit->second.present) {
        d->file = new ec_file(hit->second.file);
        d->by_path = hit->second.by_path;
        d->size = hit->second.size;
        run.held += d->size;
    }
    return true;
}

// Keeps what reading d's file gave (rc) for the later walks of the run.
static void to_cache(const config_dir* d, const char* name, dos_result rc) {
    if (!run.caching || run.cache.size() >= CONFIG_CACHED_MAX) {
        return;
    }
    if (rc == DOS_ERR_NOT_FOUND) {
        run.cache[file_path(d->path, name)] = cached_file{false, ec_file(), false, 0};
    } else if (d->file != nullptr && run.cached + d->size <= CONFIG_HELD_MAX) {
        run.cache[file_path(d->path, name)] = cached_file{true, *d->file, d->by_path, d->size};
        run.cached += d->size;
    }
}

static config_dir* new_dir(const std::string& path, config_dir* up) {
    config_dir* d = new config_dir();
    d->path = path;
    d->up = up;
    d->file = nullptr;
    d->blocked = false;
    d->by_path = false;
    d->size = 0;
    return d;
}

static bool stops_chain(const config_dir* d) {
    return d->file != nullptr && d->file->root;
}

// The node that a directory below d takes as its nearest configured one.
static config_dir* nearest(config_dir* d) {
    return d->file != nullptr || d->blocked ? d : d->up;
}

static void prepare_buffer() {
    if (run.buf.size() != (size_t)EC_FILE_MAX + 1) {
        run.buf.assign((size_t)EC_FILE_MAX + 1, '\0');
    }
}

// Turns path into an absolute one without "." or ".." parts or doubled
// slashes, "" (or the host's root, a drive) standing for the root.
static std::string normal_path(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = dos_host_root(path.c_str());
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) {
            j = path.size();
        }
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = path.substr(0, dos_host_root(path.c_str()));
    for (const std::string& p : parts) {
        out += "/" + p;
    }
    return out;
}

static std::string parent_path(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Reads the files of the directories above d's path, nearest first, until a
// root file or the top; each one with a file becomes a node that d owns.
static config_dir* read_above(config_dir* d, const char* name, bool values) {
    std::vector<config_dir*> found;
    std::string dir = d->path;
    while (dir.size() != dos_host_root(dir.c_str()) && !stops_chain(d)) {
        dir = parent_path(dir);
        config_dir* a = new_dir(dir, nullptr);
        if (!values || !from_cache(a, name)) {
            size_t len = 0;
            dos_result rc = dos_read_whole_host(file_path(dir, name).c_str(), run.buf.data(),
                                                EC_FILE_MAX, &len);
            a->file = take_file(a, name, rc, len, values);
            if (values) {
                to_cache(a, name, rc);
            }
        }
        if (a->file == nullptr && !a->blocked) {
            delete a;
            continue;
        }
        found.push_back(a);
        if (stops_chain(a)) {
            break;
        }
    }
    for (size_t k = 0; k + 1 < found.size(); k++) {
        found[k]->up = found[k + 1];
    }
    d->above = found;
    return found.empty() ? nullptr : found[0];
}

static config_dir* enter_start(const std::string& path, const dos_dir* dir) {
    prepare_buffer();
    config_dir* d = new_dir(path, nullptr);
    if (!from_cache(d, config_name)) {
        size_t len = 0;
        dos_result rc =
            dir != nullptr && dir->handle >= 0
                ? dos_read_whole_at(dir, config_name, run.buf.data(), EC_FILE_MAX, &len)
                : dos_read_whole_host(file_path(path, config_name).c_str(), run.buf.data(),
                                      EC_FILE_MAX, &len);
        d->file = take_file(d, config_name, rc, len, true);
        to_cache(d, config_name, rc);
    }
    if (!stops_chain(d)) {
        d->up = read_above(d, config_name, true);
    }
    return d;
}

// Whether the DOS path names its file from the current directory (a drive
// alone is the one current directory of the host).
static bool names_relative(const char* dos_path) {
    dos_path_parts parts;
    dos_split_path(dos_path, &parts);
    char first = dos_path[parts.drive_end];
    return first != '\\' && first != '/';
}

config_dir* config_enter_start(const char* dos_prefix, const dos_dir* dir) {
    if (options.opt_no_config) {
        return nullptr;
    }
    char host[DOS_PATH_MAX];
    try {
        run.relative = names_relative(dos_prefix);
        // Without its host path the directory's files cannot be found: its
        // sources are left alone rather than formatted without them.
        if (dos_host_absolute(dos_prefix, host, sizeof host) != DOS_OK) {
            report_path(false, msg_errors[MSG_ACCESS_ERROR], dos_prefix);
            run.failed = true;
            config_dir* d = new_dir(std::string(), nullptr);
            d->blocked = true;
            return d;
        }
        return enter_start(normal_path(host), dir);
    } catch (std::bad_alloc&) {
        out_of_memory();
    }
}

config_dir* config_enter_sub(config_dir* parent, const char* real_name, const dos_dir* dir) {
    if (parent == nullptr) {
        return nullptr;
    }
    try {
        config_dir* d = new_dir(file_path(parent->path, real_name), nearest(parent));
        if (!from_cache(d, config_name)) {
            size_t len = 0;
            dos_result rc =
                dos_read_whole_at(dir, config_name, run.buf.data(), EC_FILE_MAX, &len);
            d->file = take_file(d, config_name, rc, len, true);
            to_cache(d, config_name, rc);
        }
        return d;
    } catch (std::bad_alloc&) {
        out_of_memory();
    }
}

void config_leave(config_dir* d) {
    if (d == nullptr) {
        return;
    }
    for (config_dir* a : d->above) {
        run.held -= a->size;
        delete a->file;
        delete a;
    }
    run.held -= d->size;
    delete d->file;
    delete d;
}

// The files that govern a file in d, nearest first; false when one of them
// could not be read.
static bool chain_of(config_dir* d, std::vector<config_dir*>* chain) {
    for (config_dir* n = nearest(d); n != nullptr; n = n->up) {
        if (n->blocked) {
            return false;
        }
        chain->push_back(n);
        if (stops_chain(n)) {
            break;
        }
    }
    return true;
}

// The properties of the file named name in dir_path, from the chain's files.
static void resolve(const std::vector<config_dir*>& chain, const std::string& dir_path,
                    const char* name, ec_properties* props) {
    std::string full = file_path(dir_path, name);
    for (size_t k = chain.size(); k-- > 0;) {
        const config_dir* n = chain[k];
        const char* below = full.c_str() + n->path.size() + 1;
        ec_apply_file(n->file, below, name, props);
    }
}

static engine_options build_options(const ec_properties& props) {
    // What is not layout stays the run's: the way plain runs are found and the
    // line ranges of /r.
    engine_options e = default_engine_options();
    e.opt_bulk = options.engine.opt_bulk;
    e.opt_ranges = options.engine.opt_ranges;
    e.opt_range_count = options.engine.opt_range_count;
    bool step_is_tab = false;
    const std::string* v = ec_find(&props, "indent_style");
    if (v != nullptr && *v != "unset") {
        e.opt_use_tabs = *v == "tab";
    }
    v = ec_find(&props, "tab_width");
    if (v != nullptr && *v != "unset") {
        (void)apply_layout_option(("/t:" + *v).c_str(), &e);
    }
    v = ec_find(&props, "indent_size");
    if (v != nullptr && *v != "unset") {
        step_is_tab = *v == "tab";
        if (!step_is_tab) {
            (void)apply_layout_option(("/i:" + *v).c_str(), &e);
        }
    }
    v = ec_find(&props, "kolv_options");
    std::vector<std::string> words;
    std::string bad;
    if (v != nullptr && *v != "unset" && split_options(*v, &words, &bad)) {
        for (const std::string& w : words) {
            step_is_tab = step_is_tab && w[1] != 'i';
            (void)apply_layout_option(w.c_str(), &e);
        }
    }
    for (const char* arg : run.layout_args) {
        if (apply_layout_option(arg, &e) == 0 && arg[1] == 'i') {
            step_is_tab = false;
        }
    }
    if (step_is_tab) {
        e.opt_indent_step = e.opt_tab_size;
    }
    return e;
}

// The options of a file whose settings for kolv's keys are win (null: not
// set). The settings of the last lookup are kept with their options: the files
// of a tree mostly share them.
static void options_from(const ec_property* const* win, engine_options* out) {
    bool same = run.have_last;
    for (int k = 0; k < KOLV_KEYS && same; k++) {
        same = (win[k] != nullptr) == run.last_set[k] &&
               (win[k] == nullptr || win[k]->value == run.last_values[k]);
    }
    if (same) {
        *out = run.last_options;
        return;
    }
    ec_properties props;
    for (int k = 0; k < KOLV_KEYS; k++) {
        run.last_set[k] = win[k] != nullptr;
        run.last_values[k] = win[k] != nullptr ? win[k]->value : std::string();
        if (win[k] != nullptr) {
            props.push_back(*win[k]);
        }
    }
    ec_add_defaults(&props, EC_VERSION_MAJOR, EC_VERSION_MINOR, EC_VERSION_PATCH);
    bool any = false;
    for (const ec_property& p : props) {
        any = any || p.value != "unset";
    }
    run.last_options = any ? build_options(props) : options.engine;
    run.have_last = true;
    *out = run.last_options;
}

bool config_options_for(config_dir* d, const char* real_name, engine_options* out) {
    if (d == nullptr) {
        *out = options.engine;
        return true;
    }
    try {
        run.chain.clear();
        if (!chain_of(d, &run.chain)) {
            return false;
        }
        bool by_path = false;
        for (const config_dir* n : run.chain) {
            by_path = by_path || n->by_path;
        }
        if (by_path) {
            run.full.assign(d->path).append("/").append(real_name);
        }
        const ec_property* win[KOLV_KEYS] = {nullptr, nullptr, nullptr, nullptr};
        for (size_t k = run.chain.size(); k-- > 0;) {
            const config_dir* n = run.chain[k];
            const char* below = by_path ? run.full.c_str() + n->path.size() + 1 : real_name;
            for (const ec_section& s : n->file->sections) {
                if (s.properties.empty() || !ec_section_matches(&s, below, real_name)) {
                    continue;
                }
                for (const ec_property& p : s.properties) {
                    win[kolv_key(p.key)] = &p;
                }
            }
        }
        options_from(win, out);
        return true;
    } catch (std::bad_alloc&) {
        out_of_memory();
    }
}

bool config_options_for_path(const char* dos_path, engine_options* out) {
    *out = options.engine;
    char host[DOS_PATH_MAX];
    if (options.opt_no_config) {
        return true;
    }
    run.relative = names_relative(dos_path);
    if (dos_host_absolute(dos_path, host, sizeof host) != DOS_OK) {
        report_path(false, msg_errors[MSG_ACCESS_ERROR], dos_path);
        run.failed = true;
        return false;
    }
    std::string path = normal_path(host);
    std::string dir = parent_path(path);
    std::string name = path.substr(dir.size() + (path.size() > dir.size() ? 1 : 0));
    config_dir* d = enter_start(dir, nullptr);
    bool ok = config_options_for(d, name.c_str(), out);
    config_leave(d);
    return ok;
}

// The printer of the properties: the reader as editors query it.

static int print_usage() {
    msg_err("%s", config_usage_text);
    return 1;
}

static bool parse_version(const char* text, int* v) {
    int n = std::sscanf(text, "%d.%d.%d", &v[0], &v[1], &v[2]);
    if (n < 1) {
        return false;
    }
    for (int k = n; k < 3; k++) {
        v[k] = 0;
    }
    return v[0] >= 0 && v[1] >= 0 && v[2] >= 0;
}

// The properties of one host path, looked up with files named name.
static void print_path(const char* arg, const char* name, const int* version) {
    std::string path = arg;
    char host[DOS_PATH_MAX];
    if (dos_host_path_absolute(arg, host, sizeof host) == DOS_OK) {
        path = host;
    } else if (path.empty() || path[0] != '/') {
        char cwd[DOS_PATH_MAX];
        path = (dos_host_current_dir(cwd, sizeof cwd) == DOS_OK ? std::string(cwd) : "") + "/" +
               path;
    }
    path = normal_path(path);
    std::string dir = parent_path(path);
    std::string base = path.substr(dir.size() + (path.size() > dir.size() ? 1 : 0));
    prepare_buffer();
    run.told.clear();  // each path's lookup tells its problems, as editors ask one at a time
    config_dir* d = new_dir(dir, nullptr);
    size_t len = 0;
    dos_result rc = dos_read_whole_host(file_path(dir, name).c_str(), run.buf.data(),
                                        EC_FILE_MAX, &len);
    d->file = take_file(d, name, rc, len, false);
    if (!stops_chain(d)) {
        d->up = read_above(d, name, false);
    }
    std::vector<config_dir*> chain;
    ec_properties props;
    if (chain_of(d, &chain)) {
        resolve(chain, dir, base.c_str(), &props);
    }
    config_leave(d);
    ec_add_defaults(&props, version[0], version[1], version[2]);
    for (const ec_property& p : props) {
        msg_out("%s=%s\n", p.key.c_str(), p.value.c_str());
    }
}

int run_config_print(int argc, char** argv) {
    const char* name = config_name;
    int version[3] = {EC_VERSION_MAJOR, EC_VERSION_MINOR, EC_VERSION_PATCH};
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; i++) {
        if (std::strcmp(argv[i], "-v") == 0 || std::strcmp(argv[i], "--version") == 0) {
            msg_out(config_version_text, EC_VERSION_MAJOR, EC_VERSION_MINOR, EC_VERSION_PATCH);
            return 0;
        }
        if (std::strcmp(argv[i], "--") == 0) {
            i++;
            break;
        }
        if (i + 1 >= argc) {
            return print_usage();
        }
        if (std::strcmp(argv[i], "-f") == 0) {
            name = argv[++i];
        } else if (std::strcmp(argv[i], "-b") != 0 || !parse_version(argv[++i], version)) {
            return print_usage();
        }
    }
    if (i >= argc) {
        return print_usage();
    }
    run.failed = false;
    try {
        for (int k = i; k < argc; k++) {
            if (argc - i > 1) {
                msg_out("[%s]\n", argv[k]);
            }
            print_path(argv[k], name, version);
        }
    } catch (std::bad_alloc&) {
        out_of_memory();
    }
    return run.failed ? 1 : 0;
}
