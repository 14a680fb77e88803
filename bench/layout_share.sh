#!/usr/bin/env bash
# bench/layout_share.sh - how much of a well-kept code base kolv re-indents.
# Copies the chosen source files of one or more directories to a scratch
# directory, runs kolv over the copy with the given options, and prints the
# share of non-blank lines whose leading whitespace changed. The originals are
# only read.
set -euo pipefail

usage() {
    cat >&2 <<'EOF'
usage: bench/layout_share.sh [-e EXTS] [-x SUBDIR]... [-n N] [-w DIR] [-l FILE] [-k] [-c]
                             KOLV DIR... [-- KOLV-OPTIONS...]
  -e EXTS    extensions to take, comma separated (default c,h); '*' takes every file
  -x SUBDIR  leave out the files below DIR/SUBDIR (may be repeated)
  -n N       take every Nth file of the sorted list (default 1: all)
  -w DIR     scratch directory (default: a new one under ${TMPDIR:-/tmp}); must not exist
  -l FILE    write each changed line to FILE: path:line, old and new indentation, text
  -k         keep the scratch directory
  -c         also count the lines whose indentation changed in columns (tabs of 8),
             leaving out those where only tabs and blanks were exchanged
KOLV-OPTIONS go to kolv as they stand (such as /i:8 /cn); /bn and /s:N are added.
EOF
    exit 2
}

exts="c,h"
every=1
scratch=""
changes=""
keep=0
columns=0
excludes=()
while getopts "e:x:n:w:l:kc" opt; do
    case $opt in
    e) exts=$OPTARG ;;
    x) excludes+=("$OPTARG") ;;
    n) every=$OPTARG ;;
    w) scratch=$OPTARG ;;
    l) changes=$OPTARG ;;
    k) keep=1 ;;
    c) columns=1 ;;
    *) usage ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || usage
kolv=$(realpath "$1")
shift
dirs=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    dirs+=("$(realpath "$1")")
    shift
done
[ $# -gt 0 ] && shift
kolv_options=("$@")
[ ${#dirs[@]} -gt 0 ] || usage
[ -x "$kolv" ] || { echo "not a program: $kolv" >&2; exit 2; }

if [ -z "$scratch" ]; then
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/layout-share.XXXXXX")
else
    mkdir "$scratch"
    scratch=$(realpath "$scratch")
fi
if [ "$keep" = 0 ]; then
    trap 'rm -rf "$scratch"' EXIT
fi

# The file list: regular files under the directories, hidden entries left out
# (kolv never finds them), sorted, every Nth taken.
pairs="$scratch/pairs"
: >"$pairs"
index=0
for dir in "${dirs[@]}"; do
    index=$((index + 1))
    dest="$scratch/tree/$index-$(basename "$dir")"
    find_args=("$dir")
    for x in "${excludes[@]+"${excludes[@]}"}"; do
        find_args+=(-path "$dir/$x" -prune -o)
    done
    find_args+=(-name '.*' -prune -o -type f)
    if [ "$exts" != "*" ]; then
        find_args+=("(")
        first=1
        for e in ${exts//,/ }; do
            [ $first = 1 ] || find_args+=(-o)
            find_args+=(-iname "*.$e")
            first=0
        done
        find_args+=(")")
    fi
    find_args+=(-print)
    find "${find_args[@]}" | LC_ALL=C sort | awk -v n="$every" '(NR - 1) % n == 0' |
        while IFS= read -r f; do
            rel=${f#"$dir"/}
            mkdir -p "$dest/$(dirname "$rel")"
            cp "$f" "$dest/$rel"
            chmod u+w "$dest/$rel"
            printf '%s\t%s\n' "$f" "$dest/$rel"
        done >>"$pairs"
done
[ -s "$pairs" ] || { echo "no files chosen" >&2; exit 1; }

depth=$(cd "$scratch/tree" && find . -type d | awk -F/ '{ if (NF > d) d = NF } END { print d }')
log="$scratch/kolv.log"
(cd "$scratch/tree" && "$kolv" '*.*' /bn "/s:$depth" "${kolv_options[@]+"${kolv_options[@]}"}" \
    </dev/null >"$log" 2>&1) || { echo "kolv failed, see $log" >&2; keep=1; exit 1; }
errors=$(awk '/error\(s\) found/ { print $1 }' "$log")
updated=$(awk '/file\(s\) updated/ { print $1 }' "$log")

# Lines correspond one to one: kolv changes nothing but leading blanks and tabs.
awk -F'\t' -v changes="$changes" -v columns="$columns" '
function lead(s) { match(s, /^[ \t]*/); return substr(s, 1, RLENGTH) }
function width(s,    i, n) {
    n = 0
    for (i = 1; i <= length(s); i++)
        n = substr(s, i, 1) == "\t" ? n + 8 - n % 8 : n + 1
    return n
}
function show(s) { gsub(/\t/, "\\t", s); return "\"" s "\"" }
{
    files++
    line = 0
    while ((getline old < $1) > 0) {
        if ((getline new < $2) <= 0) { mismatch++; break }
        line++
        if (old ~ /^[ \t\r\f\v]*$/)
            continue
        nonblank++
        if (lead(old) != lead(new)) {
            changed++
            if (columns && width(lead(old)) != width(lead(new)))
                moved++
            if (changes != "")
                printf "%s:%d: %s -> %s %s\n", $1, line, show(lead(old)), show(lead(new)),
                    substr(old, length(lead(old)) + 1) > changes
        }
    }
    close($1)
    close($2)
}
END {
    printf "files %d, non-blank lines %d, changed %d: %.1f %%\n", files, nonblank, changed,
        nonblank ? 100 * changed / nonblank : 0
    if (columns)
        printf "moved in columns %d: %.1f %%\n", moved, nonblank ? 100 * moved / nonblank : 0
    if (mismatch)
        printf "%d files with a different number of lines\n", mismatch
}' "$pairs"
echo "kolv: ${updated:-0} file(s) updated, ${errors:-0} structural error(s)"
