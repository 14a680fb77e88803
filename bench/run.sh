#!/usr/bin/env bash
# bench/run.sh
# Times kolv against cp, GNU indent and astyle on a corpus of kernel sources and
# prints seconds, MB/s, peak resident memory and the ratios that kolv aims for.
# Usage: bench/run.sh [-n RUNS] [--big] [CORPUS_DIR]   (see bench/README.md)
set -euo pipefail
export LC_ALL=C

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$REPO/build-bench"
KOLV="$BUILD/kolv"
KERNEL_PACKAGE=linux-source-6.1
KERNEL_TAR=/usr/src/$KERNEL_PACKAGE.tar.xz
# Kernel subtrees that make the tree: about 1,700 .c/.h files, 40 MB.
SUBTREES=(drivers/misc drivers/mmc drivers/tty drivers/usb)
ONE_SOURCE=drivers/net      # .c files for the single file of 32 MB
MAX_DEPTH=20
ONE_BYTES=32000000          # the single file: whole .c files until this size
BIG_COPIES=32               # the 1 GB file: copies of the single file
GNU_TIME=/usr/bin/time
# GNU indent in place, K&R layout with kolv's defaults (step 4, tabs of 8), long
# lines kept, no blank lines or comment layout added; no backup files. indent
# gives up the rest of its file list at the first file it cannot parse, so it
# runs once per file (xargs -n 1), as find -exec would.
INDENT_OPTS=(-npro -kr -i4 -ts8 -ut -l200 -nbad -nbap -nsob -nfca -nfc1)
export VERSION_CONTROL=none
# astyle in place: indentation only (its default), step 4 with tabs of 8, no backup.
ASTYLE_OPTS=(-n --quiet --indent=force-tab-x=8)

RUNS=5
BIG=0
CORPUS=

usage() {
    cat <<EOF
usage: bench/run.sh [-n RUNS] [--big] [CORPUS_DIR]
  -n RUNS     timed repetitions of every measurement (default 5)
  --big       also format a 1 GB file (needs about 3 GB of disk and some minutes)
  CORPUS_DIR  where the corpus and the working copies go
              (default \${TMPDIR:-/tmp}/kolv-bench; never inside the repository)
EOF
}

die() {
    echo "bench: $*" >&2
    exit 1
}

note() {
    echo "== $*" >&2
}

parse_args() {
    while [ $# -gt 0 ]; do
        case $1 in
            -n) [ $# -ge 2 ] || die "-n needs a number"
                RUNS=$2; shift 2 ;;
            --big) BIG=1; shift ;;
            -h|--help) usage; exit 0 ;;
            -*) usage >&2; exit 2 ;;
            *) [ -z "$CORPUS" ] || die "only one corpus directory"
               CORPUS=$1; shift ;;
        esac
    done
    [[ $RUNS =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive number"
    CORPUS=${CORPUS:-${TMPDIR:-/tmp}/kolv-bench}
    mkdir -p "$CORPUS"
    CORPUS=$(cd "$CORPUS" && pwd)
    case $CORPUS/ in
        "$REPO"/*) die "the corpus must lie outside the repository" ;;
    esac
    WORK="$CORPUS/work"
    LOG="$CORPUS/bench.log"
    MEMFILE="$CORPUS/mem.txt"
    : > "$LOG"
}

# --- 1. packages -------------------------------------------------------------

is_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

install_packages() {
    local missing=() p sudo=
    command -v dpkg-query >/dev/null || die "needs a Debian system (dpkg, apt-get)"
    for p in "$KERNEL_PACKAGE" astyle indent time; do
        is_installed "$p" || missing+=("$p")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    note "installing ${missing[*]}"
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    if ! $sudo apt-get install -y --no-install-recommends "${missing[@]}" >>"$LOG" 2>&1; then
        $sudo apt-get update >>"$LOG" 2>&1
        $sudo apt-get install -y --no-install-recommends "${missing[@]}" >>"$LOG" 2>&1 ||
            die "apt-get install ${missing[*]} failed (see $LOG)"
    fi
}

# --- 2. kolv -----------------------------------------------------------------

build_kolv() {
    note "building kolv (Release) in build-bench"
    cmake -S "$REPO" -B "$BUILD" -DKOLV_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >>"$LOG" 2>&1 ||
        die "cmake configure failed (see $LOG)"
    cmake --build "$BUILD" --target kolv -j"$(nproc)" >>"$LOG" 2>&1 ||
        die "cmake build failed (see $LOG)"
}

# --- 3. corpus ---------------------------------------------------------------

# Extracts SUBTREES (the tree) and ONE_SOURCE (text for the single file).
extract_kernel() {
    local patterns=() s
    note "extracting kernel sources from $KERNEL_TAR"
    rm -rf "$CORPUS/src"
    mkdir -p "$CORPUS/src"
    for s in "${SUBTREES[@]}" "$ONE_SOURCE"; do
        patterns+=("$KERNEL_PACKAGE/$s/*.c" "$KERNEL_PACKAGE/$s/*.h")
    done
    tar -xJf "$KERNEL_TAR" -C "$CORPUS/src" --strip-components=1 \
        --wildcards "${patterns[@]}"
}

# The tree: the .c and .h files of SUBTREES with their directories kept.
build_tree() {
    local s
    rm -rf "$CORPUS/tree"
    mkdir -p "$CORPUS/tree"
    for s in "${SUBTREES[@]}"; do
        mv "$CORPUS/src/$s" "$CORPUS/tree/"
    done
    # kolv never formats links or hidden files; leave none for the others either.
    find "$CORPUS/tree" \( -type l -o -name '.*' \) -delete
    [ -z "$(find "$CORPUS/tree" -mindepth $((MAX_DEPTH + 1)) -print -quit)" ] ||
        die "the tree is deeper than $MAX_DEPTH levels"
}

# Lists, in path order, the .c files below the current directory that kolv
# formats without a structural error on its own. A file that leaves a brace or an
# #if open would shift every file after it in a concatenation, and the single
# file is meant to be ordinary code of shallow nesting.
balanced_c_files() {
    local scratch="$CORPUS/scratch"
    rm -rf "$scratch"
    mkdir -p "$scratch"
    find . -name '*.c' -type f -print0 | sort -z > "$scratch/all.lst"
    xargs -0 -a "$scratch/all.lst" cp --parents -t "$scratch"
    (cd "$scratch" && "$KOLV" '*.c' /bn /s:$MAX_DEPTH > report.txt 2>>"$LOG")
    # The report names each file (lower case, \ between components) and puts
    # its structural errors, each starting with a tab, after the name.
    tr '\0' '\n' < "$scratch/all.lst" |
        awk -v report="$scratch/report.txt" '
            BEGIN { while ((getline line < report) > 0) {
                        if (line ~ /^\t/) bad[name] = 1
                        else { name = tolower(line); gsub(/\\/, "/", name) } } }
            { name = tolower(substr($0, 3)) }
            !(name in bad) { print }'
    rm -rf "$scratch"
}

# The single file: whole .c files of ONE_SOURCE, in path order, until ONE_BYTES;
# then the same text twice and four times.
build_one() {
    local dir="$CORPUS/src/$ONE_SOURCE"
    (cd "$dir" && balanced_c_files) > "$CORPUS/one.lst"
    (cd "$dir" && tr '\n' '\0' < "$CORPUS/one.lst" | xargs -0 stat -c '%s %n') |
        awk -v want="$ONE_BYTES" 's < want { s += $1; print $2 }' |
        (cd "$dir" && xargs cat) > "$CORPUS/one-1x.c"
    [ "$(file_bytes "$CORPUS/one-1x.c")" -ge "$ONE_BYTES" ] ||
        die "$ONE_SOURCE holds too little .c text for the single file"
    cat "$CORPUS/one-1x.c" "$CORPUS/one-1x.c" > "$CORPUS/one-2x.c"
    cat "$CORPUS/one-2x.c" "$CORPUS/one-2x.c" > "$CORPUS/one-4x.c"
}

build_corpus() {
    [ -f "$CORPUS/corpus.done" ] && return 0
    rm -f "$CORPUS/big.done"
    extract_kernel
    build_tree
    note "making the single files"
    build_one
    rm -rf "$CORPUS/src"
    touch "$CORPUS/corpus.done"
}

build_big() {
    local i
    [ "$BIG" -eq 1 ] || return 0
    [ -f "$CORPUS/big.done" ] && return 0
    note "making the 1 GB file"
    for ((i = 0; i < BIG_COPIES; i++)); do
        cat "$CORPUS/one-1x.c"
    done > "$CORPUS/one-big.c"
    touch "$CORPUS/big.done"
}

file_bytes() {
    stat -c %s "$1"
}

tree_bytes() {
    find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'
}

# --- 4. measuring --------------------------------------------------------------

declare -A TIMES=()    # key -> the seconds of every run
declare -A PEAK=()     # key -> largest peak resident memory of any run, KB
declare -A BYTES=()    # input -> bytes
declare -A FAILED=()   # key -> runs whose command reported a failure
RUN_PEAK=0
RUN_FAIL=0
ERRFILE=
TREE_FILES=0

# Runs one command under GNU time; keeps the largest peak memory of the run.
timed() {
    local rc=0 line kb=0
    "$GNU_TIME" -f %M -o "$MEMFILE" "$@" >/dev/null 2>>"${ERRFILE:-$LOG}" || rc=$?
    while read -r line; do kb=$line; done < "$MEMFILE"
    [[ $kb =~ ^[0-9]+$ ]] || kb=0
    [ "$kb" -le "$RUN_PEAK" ] || RUN_PEAK=$kb
    [ "$rc" -eq 0 ] || RUN_FAIL=1
}

# measure KEY PREPARE RUN: a fresh, empty WORK; PREPARE (not timed); RUN (timed).
measure() {
    local key=$1 prepare=$2 run=$3 t0 t1
    rm -rf "$WORK"
    mkdir -p "$WORK"
    $prepare
    sync
    cd "$WORK"
    RUN_PEAK=0
    RUN_FAIL=0
    t0=$EPOCHREALTIME
    $run
    t1=$EPOCHREALTIME
    cd "$CORPUS"
    TIMES[$key]+="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }') "
    [ "${PEAK[$key]:-0}" -ge "$RUN_PEAK" ] || PEAK[$key]=$RUN_PEAK
    FAILED[$key]=$(( ${FAILED[$key]:-0} + RUN_FAIL ))
}

# Checks that kolv updated every file it was given (its run summary).
check_kolv_summary() {
    local want=$1 got
    got=$(sed -n 's/^\([0-9][0-9]*\) file(s) updated$/\1/p' "$ERRFILE" | awk '{ s += $1 } END { print s + 0 }')
    [ "$got" -eq "$want" ] ||
        die "kolv updated $got of $want files (see $ERRFILE)"
}

nothing() { :; }
copy_tree() { cp -r "$CORPUS/tree" "$WORK/tree"; }
cp_tree() { timed cp -r "$CORPUS/tree" "$WORK/tree"; }
kolv_tree() {
    cd "$WORK/tree"
    timed "$KOLV" '*.c' /bn /s:$MAX_DEPTH
    timed "$KOLV" '*.h' /bn /s:$MAX_DEPTH
}
indent_list() { copy_tree; (cd "$WORK/tree" && find . -name '*.[ch]' -print0) > "$CORPUS/files.lst"; }
indent_tree() { cd "$WORK/tree" && timed xargs -0 -n 1 -a "$CORPUS/files.lst" indent "${INDENT_OPTS[@]}"; }
astyle_tree() { cd "$WORK/tree" && timed astyle --recursive "${ASTYLE_OPTS[@]}" '*.c' '*.h'; }

ONE=                   # the single file being measured: one-1x.c, one-2x.c ...
copy_one() { cp "$CORPUS/$ONE" "$WORK/one.c"; }
cp_one() { timed cp "$CORPUS/$ONE" "$WORK/one.c"; }
kolv_one() { timed "$KOLV" one.c /bn; }
indent_one() { timed indent "${INDENT_OPTS[@]}" one.c; }
astyle_one() { timed astyle "${ASTYLE_OPTS[@]}" one.c; }

measure_tree() {
    local i files
    files=$(find "$CORPUS/tree" -type f -name '*.[ch]' | wc -l)
    TREE_FILES=$files
    BYTES[tree]=$(tree_bytes "$CORPUS/tree")
    note "tree: $files files, ${BYTES[tree]} bytes; $RUNS runs of each tool"
    measure warmup nothing cp_tree
    for ((i = 1; i <= RUNS; i++)); do
        measure "tree cp" nothing cp_tree
        ERRFILE="$CORPUS/kolv.err"
        : > "$ERRFILE"
        measure "tree kolv" copy_tree kolv_tree
        check_kolv_summary "$files"
        ERRFILE=
        measure "tree indent" indent_list indent_tree
        measure "tree astyle" copy_tree astyle_tree
        note "  run $i of $RUNS done"
    done
}

# measure_one INPUT FILE RUNS TOOLS...
measure_one() {
    local input=$1 runs=$3 i tool prepare
    ONE=$2
    shift 3
    BYTES[$input]=$(file_bytes "$CORPUS/$ONE")
    note "$input: ${BYTES[$input]} bytes; $runs runs of: $*"
    for ((i = 1; i <= runs; i++)); do
        for tool in "$@"; do
            if [ "$tool" = kolv ]; then
                ERRFILE="$CORPUS/kolv.err"
                : > "$ERRFILE"
            fi
            prepare=copy_one
            [ "$tool" != cp ] || prepare=nothing
            measure "$input $tool" "$prepare" "${tool}_one"
            if [ "$tool" = kolv ]; then
                check_kolv_summary 1
                ERRFILE=
            fi
        done
    done
}

# --- 5. report -----------------------------------------------------------------

# time_of KEY min|median
time_of() {
    echo "${TIMES[$1]}" | tr ' ' '\n' | grep . | sort -g |
        awk -v what="$2" '{ v[NR] = $1 }
            END { if (what == "min") print v[1];
                  else if (NR % 2) print v[(NR + 1) / 2];
                  else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# calc EXPR: arithmetic in awk, e.g. calc "3 / 4"
calc() {
    awk "BEGIN { printf \"%.6g\", $1 }"
}

# mb BYTES: decimal megabytes, one digit
mb() {
    awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'
}

print_row() {
    local input=$1 tool=$2 label=$3 key="$1 $2" med min
    [ -n "${TIMES[$key]:-}" ] || return 0
    med=$(time_of "$key" median)
    min=$(time_of "$key" min)
    printf '%-16s %-8s %9.3f %9.3f %9.1f %9.1f %s\n' "$label" "$tool" "$med" "$min" \
        "$(calc "${BYTES[$input]} / $med / 1e6")" "$(calc "${PEAK[$key]} / 1024")" \
        "$( [ "${FAILED[$key]}" -eq 0 ] || echo "(${FAILED[$key]} runs reported errors)")"
}

print_table() {
    local input label tool
    echo
    echo "tree: $TREE_FILES .c/.h files of ${SUBTREES[*]}, $(mb "${BYTES[tree]}") MB"
    echo "file: whole .c files of $ONE_SOURCE, $(mb "${BYTES[1x]}") MB; 2x, 4x: the same text repeated"
    echo "$RUNS runs of each measurement$( [ "$BIG" -eq 0 ] || echo ", $((RUNS < 3 ? RUNS : 3)) of the 1 GB file")"
    echo
    printf '%-16s %-8s %9s %9s %9s %9s\n' input tool 'median s' 'min s' 'MB/s' 'peak MB'
    for input in tree 1x 2x 4x big; do
        [ -n "${BYTES[$input]:-}" ] || continue
        case $input in
            tree) label=tree ;;
            *) label="file $(awk -v b="${BYTES[$input]}" 'BEGIN { printf "%.0f", b / 1e6 }') MB" ;;
        esac
        for tool in cp kolv indent astyle; do
            print_row "$input" "$tool" "$label"
            label=
        done
    done
    echo
    echo "cp: cp -r of the tree, cp of the file; peak MB: GNU time's %M / 1024, largest of all runs"
}

# target NAME VALUE OP GOAL: one line of the target table
target() {
    local name=$1 value=$2 op=$3 goal=$4 met
    case $op in
        le) met=$(awk -v v="$value" -v g="$goal" 'BEGIN { print (v <= g) ? "met" : "NOT met" }'); op="<=" ;;
        ge) met=$(awk -v v="$value" -v g="$goal" 'BEGIN { print (v >= g) ? "met" : "NOT met" }'); op=">=" ;;
        about) met=$(awk -v v="$value" -v g="$goal" 'BEGIN { r = v / g; print (r >= 0.8 && r <= 1.2) ? "met" : "NOT met" }'); op="~" ;;
    esac
    printf '%-44s %9.2f %3s %-5s %s\n' "$name" "$value" "$op" "$goal" "$met"
}

print_targets() {
    local kolv_tree cp_tree indent_tree k1 k2 k4 c1 peak=0 key
    kolv_tree=$(time_of "tree kolv" median)
    cp_tree=$(time_of "tree cp" median)
    indent_tree=$(time_of "tree indent" median)
    k1=$(time_of "1x kolv" median)
    k2=$(time_of "2x kolv" median)
    k4=$(time_of "4x kolv" median)
    c1=$(time_of "1x cp" median)
    for key in "${!PEAK[@]}"; do
        case $key in
            *" kolv") [ "${PEAK[$key]}" -le "$peak" ] || peak=${PEAK[$key]} ;;
        esac
    done
    echo
    printf '%-44s %9s %3s %-5s %s\n' target measured '' goal ''
    target "kolv time / cp -r time, tree" "$(calc "$kolv_tree / $cp_tree")" le 3
    target "indent time / kolv time, tree" "$(calc "$indent_tree / $kolv_tree")" ge 20
    target "kolv MB/s / cp MB/s, 32 MB file" "$(calc "$c1 / $k1")" ge 0.33
    target "kolv peak resident memory, MB (all inputs)" "$(calc "$peak / 1024")" le 4
    target "kolv time 2x file / 1x file" "$(calc "$k2 / $k1")" about 2
    target "kolv time 4x file / 1x file" "$(calc "$k4 / $k1")" about 4
    echo
    echo "ratios of medians measured in this run; ~ means within 20 %"
}

main() {
    parse_args "$@"
    install_packages
    [ -f "$KERNEL_TAR" ] || die "$KERNEL_TAR is missing"
    [ -x "$GNU_TIME" ] || die "$GNU_TIME (GNU time) is missing"
    build_kolv
    build_corpus
    build_big
    measure_tree
    measure_one 1x one-1x.c "$RUNS" cp kolv indent astyle
    measure_one 2x one-2x.c "$RUNS" cp kolv
    measure_one 4x one-4x.c "$RUNS" cp kolv
    if [ "$BIG" -eq 1 ]; then
        measure_one big one-big.c $((RUNS < 3 ? RUNS : 3)) cp kolv
    fi
    rm -rf "$WORK"
    print_table
    print_targets
}

main "$@"
