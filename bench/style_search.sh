#!/usr/bin/env bash
# bench/style_search.sh - the greedy search of /x against an exhaustive search
# over the same candidates, on a sample of a code base; then /x itself over
# the whole code base, with its time.
#   bench/style_search.sh BUILD N DIR PATTERN LEVELS [FIND-ARGS...]
# BUILD: a build directory of kolv; N: every Nth listed file goes into the
# sample of the comparison (keep it to a few hundred files: the exhaustive
# search formats it once per combination); DIR, PATTERN, LEVELS: the tree as
# /x is run on it (kolv 'PATTERN' /s:LEVELS /x, from DIR); FIND-ARGS select
# the same files for the comparison (such as -name '*.h').
set -euo pipefail
[ $# -ge 5 ] || { sed -n '2,11p' "$0" >&2; exit 2; }
build=$(realpath "$1") every=$2 dir=$3 pattern=$4 levels=$5
shift 5
repo=$(cd "$(dirname "$0")/.." && pwd)
tool="$build/style_exhaustive"
c++ -O2 -std=c++17 -pthread -I"$repo" -o "$tool" "$repo/bench/style_exhaustive.cpp" \
    "$build/libdriver.a" "$build/libengine.a" "$build/libconsole.a" "$build/libplatform.a" \
    "$build/libplatform_stream.a"
echo "== greedy against exhaustive, every ${every}th file of $dir"
(cd "$dir" && find . -mindepth 1 -maxdepth "$((levels + 1))" -type f "$@" | sort) |
    (cd "$dir" && "$tool" -n "$every" -j 6)
echo "== kolv '$pattern' /s:$levels /x /j:6 in $dir"
start=$(date +%s.%N)
(cd "$dir" && "$build/kolv" "$pattern" "/s:$levels" /x /j:6 2>/dev/null)
end=$(date +%s.%N)
echo "time: $(echo "$end - $start" | bc) s"
