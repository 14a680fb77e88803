// driver/style.cpp - /x: the sample, the count of changed lines and the search.
// Every pass formats a file of the sample in memory; the passes of one round
// run in threads at once, each (option set, file) pair a task of its own, and
// each thread adds up its own counts, so the result does not depend on the
// order in which the tasks end.
#include "driver/style.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "console/console.h"
#include "driver/command_line.h"
#include "driver/messages.h"
#include "engine/engine.h"

// The candidates. A later layout option is one more row here: the search, the
// printed set and the .editorconfig section take it from this table alone.
const style_axis style_axes[] = {
    {{"", "/i:2", "/i:3", "/i:8", nullptr}},  // the step (first: indent_size)
    {{"", "/tn", "/t:4", "/t:2", nullptr}},   // the tabs (second: indent_style, tab_width)
    {{"", "/w", nullptr}},
    {{"", "/cn", "/ci:1", "/ci:2", "/ci:4", nullptr}},
    {{"", "/e", nullptr}},
    {{"", "/n", nullptr}},
    {{"", "/p", nullptr}},
    {{"", "/g", nullptr}},
    {{"", "/k", nullptr}},
    {{"", "/m", nullptr}},
    {{"", "/f", nullptr}},
    {{"", "/o:2", "/o:4", "/o:8", nullptr}},
    {{"", "/z:2", "/z:4", "/z:8", nullptr}},
    {{"", "/y", nullptr}},
};
const int style_axis_count = sizeof style_axes / sizeof style_axes[0];
static_assert(sizeof style_axes / sizeof style_axes[0] <= STYLE_AXES_MAX, "room for every axis");

enum { AXIS_STEP = 0, AXIS_TABS = 1 };

struct sample_file {
    size_t index;        // its place among the matched files
    std::string text;    // its bytes as on disk
    long long lines;     // its non-blank lines before a Ctrl-Z
    bool left_out;       // it could not be formatted whole
};

struct style_state {
    std::vector<sample_file> files;
    std::set<std::string> extensions;  // of the sampled files, as on disk
    bool no_extension;                 // a sampled file has none
    size_t seen;                       // matched files
    size_t stride;                     // every stride-th of them is sampled
};

static style_state sample;

void begin_style_search() {
    sample.files.clear();
    sample.extensions.clear();
    sample.no_extension = false;
    sample.seen = 0;
    sample.stride = 1;
}

bool style_wants_file() { return sample.seen++ % sample.stride == 0; }

// The end of the text that is formatted: its first Ctrl-Z, or its end.
static size_t text_end(const std::string& text) {
    size_t z = text.find('\x1a');
    return z == std::string::npos ? text.size() : z;
}

// Whether the line from p to end (its newline excluded) holds more than blanks,
// tabs and a carriage return.
static bool non_blank(const char* p, const char* end) {
    for (; p < end; p++) {
        if (*p != ' ' && *p != '\t' && *p != '\r') {
            return true;
        }
    }
    return false;
}

static long long count_lines(const std::string& text) {
    const char* p = text.data();
    const char* end = p + text_end(text);
    long long lines = 0;
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* line_end = eol != nullptr ? eol : end;
        lines += non_blank(p, line_end);
        p = line_end + 1;
    }
    return lines;
}

// The non-blank lines of old_text whose formatted line in new_text differs; the
// formatter changes only the blanks that begin a line, so line i of one is
// line i of the other.
static long long count_changed(const std::string& old_text, const std::string& new_text) {
    const char* a = old_text.data();
    const char* a_end = a + text_end(old_text);
    const char* b = new_text.data();
    const char* b_end = b + text_end(new_text);
    long long changed = 0;
    while (a < a_end) {
        const char* a_eol = static_cast<const char*>(std::memchr(a, '\n', a_end - a));
        const char* a_line = a_eol != nullptr ? a_eol : a_end;
        const char* b_eol =
            b < b_end ? static_cast<const char*>(std::memchr(b, '\n', b_end - b)) : nullptr;
        const char* b_line = b_eol != nullptr ? b_eol : b_end;
        if (non_blank(a, a_line) &&
            (b >= b_end || a_line - a != b_line - b || std::memcmp(a, b, a_line - a) != 0)) {
            changed++;
        }
        a = a_line + 1;
        b = b < b_end ? b_line + 1 : b_end;
    }
    return changed;
}

void style_take_file(const char* name, std::string* text) {
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr || dot == name) {
        sample.no_extension = true;
    } else {
        sample.extensions.insert(dot + 1);
    }
    sample_file f;
    f.index = sample.seen - 1;
    f.lines = count_lines(*text);
    f.left_out = false;
    f.text.swap(*text);
    sample.files.push_back(std::move(f));
    if (sample.files.size() <= STYLE_SAMPLE_MAX) {
        return;
    }
    sample.stride *= 2;
    size_t kept = 0;
    for (sample_file& s : sample.files) {
        if (s.index % sample.stride == 0) {
            sample.files[kept++] = std::move(s);
        }
    }
    sample.files.resize(kept);
}

engine_options style_options(const style_choice& choice) {
    engine_options opt = default_engine_options();
    for (int a = 0; a < style_axis_count; a++) {
        const char* arg = style_axes[a].values[choice.value[a]];
        if (arg[0] != '\0') {
            (void)apply_layout_option(arg, &opt);
        }
    }
    return opt;
}

std::string style_text(const style_choice& choice) {
    std::string text;
    for (int a = 0; a < style_axis_count; a++) {
        const char* value = style_axes[a].values[choice.value[a]];
        if (value[0] != '\0') {
            text += text.empty() ? "" : " ";
            text += value;
        }
    }
    return text;
}

long long style_sample_lines() {
    long long lines = 0;
    for (const sample_file& f : sample.files) {
        lines += f.left_out ? 0 : f.lines;
    }
    return lines;
}

int style_sample_files() { return static_cast<int>(sample.files.size()); }

struct count_task {
    const engine_options* opt;
    int sets;
    bool first;                 // the first pass: a file not formatted whole is left out
    std::atomic<size_t> next;   // the next (set, file) pair to format
    std::atomic<bool> no_memory;
    std::vector<long long>* sums;  // one row of sets counts per thread
};

static void count_worker(count_task* task, int k) {
    size_t files = sample.files.size();
    size_t tasks = files * static_cast<size_t>(task->sets);
    long long* sums = task->sums[k].data();
    std::string out;
    for (;;) {
        size_t t = task->next++;
        if (t >= tasks || task->no_memory) {
            return;
        }
        size_t set = t / files;
        sample_file& f = sample.files[t % files];
        if (f.left_out) {
            continue;
        }
        format_result rc;
        try {
            rc = format_text(f.text.data(), f.text.size(), &task->opt[set], &out, nullptr);
        } catch (const std::bad_alloc&) {
            rc = FORMAT_NO_MEMORY;
        }
        if (rc == FORMAT_NO_MEMORY) {
            task->no_memory = true;
            return;
        }
        if (rc == FORMAT_OK) {
            sums[set] += count_changed(f.text, out);
        } else if (task->first) {
            f.left_out = true;  // one set: no other task reads this file's flag now
        }  // else kolv would keep the file as it is: no line changes
    }
}

static bool count_changes(const engine_options* opt, int n, long long* changed, int workers,
                          bool first) {
    count_task task;
    task.opt = opt;
    task.sets = first ? 1 : n;
    task.first = first;
    task.next = 0;
    task.no_memory = false;
    size_t tasks = sample.files.size() * static_cast<size_t>(n);
    int threads = static_cast<int>(std::min<size_t>(workers < 1 ? 1 : workers, tasks));
    threads = threads < 1 ? 1 : threads;
    try {
        std::vector<std::vector<long long>> sums(threads, std::vector<long long>(n, 0));
        task.sums = sums.data();
        std::vector<std::thread> pool;
        for (int k = 1; k < threads; k++) {
            try {
                pool.emplace_back(count_worker, &task, k);
            } catch (const std::system_error&) {
                break;  // the threads that started, and this one, do the rest
            }
        }
        count_worker(&task, 0);
        for (std::thread& t : pool) {
            t.join();
        }
        for (int i = 0; i < n; i++) {
            changed[i] = 0;
            for (int k = 0; k < threads; k++) {
                changed[i] += sums[k][i];
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return !task.no_memory;
}

bool style_count_changes(const engine_options* opt, int n, long long* changed, int workers) {
    return count_changes(opt, n, changed, workers, false);
}

// Every change of one axis of cur but the held one (-1: none), one option set
// each, into *sets, in the order of the table.
static void moves(const style_choice& cur, int held, std::vector<style_choice>* sets) {
    sets->clear();
    for (int a = 0; a < style_axis_count; a++) {
        for (int v = 0; style_axes[a].values[v] != nullptr; v++) {
            if (v != cur.value[a] && a != held) {
                style_choice next = cur;
                next.value[a] = v;
                sets->push_back(next);
            }
        }
    }
}

// The counts of the option sets that this search has formatted, by their
// values: a set that comes back (the rounds after a held step or tabs go over
// many of the same sets) is not formatted again.
typedef std::map<std::string, long long> style_counts;

static std::string key_of(const style_choice& c) {
    return std::string(c.value, c.value + style_axis_count);
}

// The count of each set into counts[i], formatting only those not yet in
// *known. False when memory ran out.
static bool count_sets(const std::vector<style_choice>& sets, int workers, style_counts* known,
                       std::vector<long long>* counts) {
    std::vector<size_t> todo;
    std::vector<engine_options> opts;
    counts->assign(sets.size(), 0);
    for (size_t i = 0; i < sets.size(); i++) {
        auto it = known->find(key_of(sets[i]));
        if (it != known->end()) {
            (*counts)[i] = it->second;
        } else {
            todo.push_back(i);
            opts.push_back(style_options(sets[i]));
        }
    }
    std::vector<long long> fresh(todo.size(), 0);
    if (!todo.empty() && !style_count_changes(opts.data(), static_cast<int>(opts.size()),
                                              fresh.data(), workers)) {
        return false;
    }
    for (size_t j = 0; j < todo.size(); j++) {
        (*counts)[todo[j]] = fresh[j];
        (*known)[key_of(sets[todo[j]])] = fresh[j];
    }
    return true;
}

// Counts the sets and takes the first of those that change the fewest lines
// into *cur, when it changes fewer than *cur_changed. *taken says whether one
// was; false when memory ran out.
static bool take_best(const std::vector<style_choice>& sets, int workers, style_counts* known,
                      style_choice* cur, long long* cur_changed, bool* taken) {
    std::vector<long long> counts;
    if (!count_sets(sets, workers, known, &counts)) {
        return false;
    }
    size_t pick = sets.size();
    for (size_t i = 0; i < sets.size(); i++) {
        if (counts[i] < *cur_changed && (pick == sets.size() || counts[i] < counts[pick])) {
            pick = i;
        }
    }
    *taken = pick < sets.size();
    if (*taken) {
        *cur = sets[pick];
        *cur_changed = counts[pick];
    }
    return true;
}

// Takes single changes of *cur, the held axis kept, as long as one lowers the
// count. False when memory ran out.
static bool descend(style_choice* cur, long long* cur_changed, int held, int workers,
                    style_counts* known) {
    std::vector<style_choice> sets;
    for (bool taken = true; taken;) {
        moves(*cur, held, &sets);
        if (!take_best(sets, workers, known, cur, cur_changed, &taken)) {
            return false;
        }
    }
    return true;
}

bool style_search(int workers, style_choice* best, long long* changed, long long* unformatted) {
    style_choice cur = {};
    engine_options none = style_options(cur);
    // The first pass also finds the files that cannot be formatted whole; any
    // set gives them the same fate, so they stay out of every count.
    if (!count_changes(&none, 1, unformatted, workers, true)) {
        return false;
    }
    long long cur_changed = *unformatted;
    style_counts known;
    known[key_of(cur)] = cur_changed;
    std::vector<long long> counts;
    for (;;) {
        if (!descend(&cur, &cur_changed, -1, workers, &known)) {
            return false;
        }
        // No single change helps; other options may at another step or other
        // tabs (GNU braces do nothing at the wrong step, and the right step
        // alone may change more lines). So each other value of the step and
        // of the tabs is tried, held while the single changes of the rest go
        // on from there, and the search goes on from the first best of those
        // that ends lower.
        style_choice moved = cur;
        long long moved_changed = cur_changed;
        for (int a : {AXIS_STEP, AXIS_TABS}) {
            for (int v = 0; style_axes[a].values[v] != nullptr; v++) {
                if (v == cur.value[a]) {
                    continue;
                }
                style_choice kick = cur;
                kick.value[a] = v;
                if (!count_sets({kick}, workers, &known, &counts)) {
                    return false;
                }
                long long count = counts[0];
                if (!descend(&kick, &count, a, workers, &known)) {
                    return false;
                }
                if (count < moved_changed) {
                    moved = kick;
                    moved_changed = count;
                }
            }
        }
        if (moved_changed == cur_changed) {
            break;
        }
        cur = moved;
        cur_changed = moved_changed;
    }
    // An option taken early may have become useless by the later ones.
    for (int a = 0; a < style_axis_count; a++) {
        if (cur.value[a] == 0) {
            continue;
        }
        style_choice without = cur;
        without.value[a] = 0;
        if (!count_sets({without}, workers, &known, &counts)) {
            return false;
        }
        long long count = counts[0];
        if (count <= cur_changed) {
            cur = without;
            cur_changed = count;
        }
    }
    *best = cur;
    *changed = cur_changed;
    return true;
}

// n with a comma between each group of three digits.
static std::string grouped(long long n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

static double share(long long part, long long whole) {
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// The names that the section is for: the extensions of the sampled files.
static std::string section_glob() {
    if (sample.no_extension || sample.extensions.empty()) {
        return "*";
    }
    if (sample.extensions.size() == 1) {
        return "*." + *sample.extensions.begin();
    }
    std::string glob = "*.{";
    for (const std::string& ext : sample.extensions) {
        glob += glob.size() > 3 ? "," : "";
        glob += ext;
    }
    return glob + "}";
}

static void print_section(const style_choice& choice) {
    engine_options opt = style_options(choice);
    style_choice rest = choice;
    rest.value[AXIS_STEP] = 0;
    rest.value[AXIS_TABS] = 0;
    msg_out("\n[%s]\n", section_glob().c_str());
    msg_out("indent_style = %s\n", opt.opt_use_tabs ? "tab" : "space");
    msg_out("indent_size = %d\n", opt.opt_indent_step);
    msg_out("tab_width = %d\n", opt.opt_tab_size);
    std::string others = style_text(rest);
    if (!others.empty()) {
        msg_out("kolv_options = %s\n", others.c_str());
    }
}

int report_style(int workers) {
    style_choice best;
    long long changed = 0;
    long long unformatted = 0;
    bool found;
    try {
        found = style_search(workers, &best, &changed, &unformatted);
    } catch (const std::bad_alloc&) {
        found = false;
    }
    if (!found) {
        msg_err("%s", msg_errors[MSG_ALLOC]);
        return 1;
    }
    long long lines = style_sample_lines();
    std::string set = style_text(best);
    msg_out("%s        %.1f %% of %s lines change (no options: %.1f %%)\n",
            set.empty() ? "(no options)" : set.c_str(), share(changed, lines),
            grouped(lines).c_str(), share(unformatted, lines));
    if (sample.stride > 1) {
        msg_out("(a sample of %s of the %s files, spread over the tree)\n",
                grouped(static_cast<long long>(sample.files.size())).c_str(),
                grouped(static_cast<long long>(sample.seen)).c_str());
    }
    print_section(best);
    return 0;
}
