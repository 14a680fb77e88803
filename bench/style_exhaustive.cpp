// bench/style_exhaustive.cpp - how far the greedy search of /x lies from the
// best set of the same candidates: reads the files named on standard input
// (one path a line, in the order of a walk), takes every Nth of them into the
// sample of /x, and prints the greedy choice and the best of every
// combination of the candidate table, with the share of lines each changes
// (with -g the greedy choice alone).
//   style_exhaustive [-n N] [-j THREADS] [-g] < list
// Built by bench/style_search.sh against the libraries of a build.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/style.h"

static double share(long long part, long long whole) {
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

int main(int argc, char** argv) {
    int every = 1;
    int threads = 6;
    bool greedy_only = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-g") == 0) {
            greedy_only = true;
        } else if (i + 1 < argc && std::strcmp(argv[i], "-n") == 0) {
            every = std::atoi(argv[++i]);
        } else if (i + 1 < argc && std::strcmp(argv[i], "-j") == 0) {
            threads = std::atoi(argv[++i]);
        }
    }
    begin_style_search();
    std::string path;
    long long listed = 0;
    while (std::getline(std::cin, path)) {
        if (listed++ % every != 0 || !style_wants_file()) {
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string t = text.str();
        style_take_file(path.substr(path.rfind('/') + 1).c_str(), &t);
    }

    auto start = std::chrono::steady_clock::now();
    style_choice greedy;
    long long greedy_changed = 0, none = 0;
    if (!style_search(threads, &greedy, &greedy_changed, &none)) {
        return 1;
    }
    double greedy_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long long lines = style_sample_lines();
    if (greedy_only) {
        std::printf("sample: %d files, %lld non-blank lines; no options: %.2f %%\n",
                    style_sample_files(), lines, share(none, lines));
        std::printf("greedy:     %-36s %6.2f %%  (%.1f s)\n", style_text(greedy).c_str(),
                    share(greedy_changed, lines), greedy_s);
        return 0;
    }

    // Every combination, a batch of them at a time.
    start = std::chrono::steady_clock::now();
    std::vector<style_choice> sets;
    style_choice c = {};
    for (;;) {
        sets.push_back(c);
        int a = 0;
        for (; a < style_axis_count; a++) {
            if (style_axes[a].values[++c.value[a]] != nullptr) {
                break;
            }
            c.value[a] = 0;
        }
        if (a == style_axis_count) {
            break;
        }
    }
    style_choice best = {};
    long long best_changed = -1;
    const size_t batch = 256;
    for (size_t from = 0; from < sets.size(); from += batch) {
        size_t n = std::min(batch, sets.size() - from);
        std::vector<engine_options> opts;
        for (size_t i = 0; i < n; i++) {
            opts.push_back(style_options(sets[from + i]));
        }
        std::vector<long long> counts(n);
        if (!style_count_changes(opts.data(), static_cast<int>(n), counts.data(), threads)) {
            return 1;
        }
        for (size_t i = 0; i < n; i++) {
            if (best_changed < 0 || counts[i] < best_changed) {
                best_changed = counts[i];
                best = sets[from + i];
            }
        }
    }
    double all_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("sample: %d files, %lld non-blank lines; no options: %.2f %%\n",
                style_sample_files(), lines, share(none, lines));
    std::printf("greedy:     %-36s %6.2f %%  (%.1f s)\n", style_text(greedy).c_str(),
                share(greedy_changed, lines), greedy_s);
    std::printf("exhaustive: %-36s %6.2f %%  (%zu sets, %.1f s)\n", style_text(best).c_str(),
                share(best_changed, lines), sets.size(), all_s);
    std::printf("greedy - exhaustive: %.2f points\n",
                share(greedy_changed, lines) - share(best_changed, lines));
    return 0;
}
