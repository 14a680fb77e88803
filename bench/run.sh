#!/usr/bin/env bash
# bench/run.sh
# Times kolv on kernel sources against floors measured in the same run: cp, a
# minimal safe update of every file (bench/safe_update.c) and reading every file
# once; against `find | xargs -0 -P N -n 20` GNU indent; optionally against a
# baseline build, GNU indent one file at a time and astyle. Prints
# seconds, CPU seconds, MB/s, peak resident memory and the ratios kolv aims for.
# Usage: bench/run.sh [options] [CORPUS_DIR]   (see bench/README.md)
set -euo pipefail
export LC_ALL=C

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$REPO/build-bench"
KOLV="$BUILD/kolv"
SAFE="$BUILD/safe_update"
BASE_KOLV=
KERNEL_PACKAGE=linux-source-6.1
KERNEL_TAR=/usr/src/$KERNEL_PACKAGE.tar.xz
# Kernel subtrees that make the tree: about 1,700 .c/.h files, 40 MB.
SUBTREES=(drivers/misc drivers/mmc drivers/tty drivers/usb)
ONE_SOURCE=drivers/net      # .c files for the single file of 32 MB
MAX_DEPTH=20
SMALL_SOURCE=include        # the small files: the first .h files of it in path order
SMALL_FILES=5000
ONE_BYTES=33554432          # the single file: whole .c files until this size (32 MiB)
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
PEERS=0
WHOLE=1
JOBS=$(nproc)
KERNEL_DIR=${KOLV_BENCH_KERNEL:-}
SHM_DIR=${KOLV_BENCH_SHM:-/dev/shm}   # a tmpfs for the tree measured off the disk
BASELINE=
CORPUS=

usage() {
    cat <<EOF
usage: bench/run.sh [options] [CORPUS_DIR]
  -n RUNS         timed repetitions of every measurement (default 5)
  -j N            workers of kolv (/j:N) and threads of the safe update (default: processors)
  --kernel DIR    an unpacked kernel 6.1 source tree to take the corpus from, read only
                  (default: \$KOLV_BENCH_KERNEL, else the linux-source-6.1 package's archive)
  --baseline REV  also build kolv at git revision REV and time it beside this one
  --no-whole      leave out the whole kernel tree (it needs about 2.5 GB of disk)
  --peers         also time GNU indent one file at a time and astyle
  --big           also format a 1 GB file (needs about 3 GB of disk and some minutes)
  CORPUS_DIR      where the corpus and the working copies go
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
            -j) [ $# -ge 2 ] || die "-j needs a number"
                JOBS=$2; shift 2 ;;
            --kernel) [ $# -ge 2 ] || die "--kernel needs a directory"
                KERNEL_DIR=$2; shift 2 ;;
            --baseline) [ $# -ge 2 ] || die "--baseline needs a revision"
                BASELINE=$2; shift 2 ;;
            --no-whole) WHOLE=0; shift ;;
            --peers) PEERS=1; shift ;;
            --big) BIG=1; shift ;;
            -h|--help) usage; exit 0 ;;
            -*) usage >&2; exit 2 ;;
            *) [ -z "$CORPUS" ] || die "only one corpus directory"
               CORPUS=$1; shift ;;
        esac
    done
    [[ $RUNS =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive number"
    [[ $JOBS =~ ^[1-9][0-9]*$ ]] || die "-j must be a positive number"
    if [ -n "$KERNEL_DIR" ]; then
        [ -d "$KERNEL_DIR/drivers" ] || die "$KERNEL_DIR is no kernel source tree"
        KERNEL_DIR=$(cd "$KERNEL_DIR" && pwd)
    fi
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
    is_installed time || missing+=(time)
    is_installed indent || missing+=(indent)
    [ -n "$KERNEL_DIR" ] || is_installed "$KERNEL_PACKAGE" || missing+=("$KERNEL_PACKAGE")
    if [ "$PEERS" -eq 1 ]; then
        is_installed astyle || missing+=(astyle)
    fi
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
    cc -O2 -pthread -o "$SAFE" "$REPO/bench/safe_update.c" >>"$LOG" 2>&1 ||
        die "building bench/safe_update.c failed (see $LOG)"
}

# The baseline: kolv at revision BASELINE, built in the corpus directory.
build_baseline() {
    local src="$CORPUS/baseline-src" bld="$CORPUS/baseline-build"
    [ -n "$BASELINE" ] || return 0
    note "building kolv at $BASELINE (Release) as the baseline"
    rm -rf "$src"
    mkdir -p "$src"
    git -C "$REPO" archive "$BASELINE" | tar -x -C "$src" ||
        die "cannot take revision $BASELINE"
    cmake -S "$src" -B "$bld" -DKOLV_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >>"$LOG" 2>&1 &&
        cmake --build "$bld" --target kolv -j"$(nproc)" >>"$LOG" 2>&1 ||
        die "building the baseline failed (see $LOG)"
    BASE_KOLV="$bld/kolv"
}

# --- 3. corpus ---------------------------------------------------------------

# Every .c and .h file of the kernel, directories kept, from KERNEL_DIR or the
# package's archive; links and hidden entries left out, as kolv skips them.
extract_kernel() {
    local k="$CORPUS/kernel"
    rm -rf "$k"
    mkdir -p "$k"
    if [ -n "$KERNEL_DIR" ]; then
        note "copying the kernel's .c and .h files from $KERNEL_DIR"
        (cd "$KERNEL_DIR" && find . -type f \( -name '*.c' -o -name '*.h' \) -print0 |
            xargs -0 cp --parents -t "$k")
    else
        [ -f "$KERNEL_TAR" ] || die "$KERNEL_TAR is missing"
        note "extracting the kernel's .c and .h files from $KERNEL_TAR"
        tar -xJf "$KERNEL_TAR" -C "$k" --strip-components=1 --wildcards '*.c' '*.h'
    fi
    find "$k" \( -type l -o -name '.*' \) -prune -exec rm -rf {} +
    chmod -R u+w "$k"
}

# The tree: the .c and .h files of SUBTREES with their directories kept.
build_tree() {
    local s
    rm -rf "$CORPUS/tree"
    mkdir -p "$CORPUS/tree"
    for s in "${SUBTREES[@]}"; do
        cp -r "$CORPUS/kernel/$s" "$CORPUS/tree/"
    done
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
    local dir="$CORPUS/kernel/$ONE_SOURCE"
    (cd "$dir" && balanced_c_files) > "$CORPUS/one.lst"
    (cd "$dir" && tr '\n' '\0' < "$CORPUS/one.lst" | xargs -0 stat -c '%s %n') |
        awk -v want="$ONE_BYTES" 's < want { s += $1; print $2 }' |
        (cd "$dir" && xargs cat) > "$CORPUS/one-1x.c"
    [ "$(file_bytes "$CORPUS/one-1x.c")" -ge "$ONE_BYTES" ] ||
        die "$ONE_SOURCE holds too little .c text for the single file"
    cat "$CORPUS/one-1x.c" "$CORPUS/one-1x.c" > "$CORPUS/one-2x.c"
    cat "$CORPUS/one-2x.c" "$CORPUS/one-2x.c" > "$CORPUS/one-4x.c"
}

# The small files: the first SMALL_FILES .h files of SMALL_SOURCE in path order,
# with their directories kept.
build_small() {
    rm -rf "$CORPUS/small"
    mkdir -p "$CORPUS/small"
    (cd "$CORPUS/kernel" && find "$SMALL_SOURCE" -type f -name '*.h' | sort | head -n "$SMALL_FILES" |
        tr '\n' '\0' | xargs -0 cp --parents -t "$CORPUS/small")
    [ "$(find "$CORPUS/small" -type f | wc -l)" -eq "$SMALL_FILES" ] ||
        die "$SMALL_SOURCE holds fewer than $SMALL_FILES .h files"
    touch "$CORPUS/small.done"
}

build_corpus() {
    if [ -f "$CORPUS/corpus.done" ] && [ -d "$CORPUS/kernel" ]; then
        [ -f "$CORPUS/small.done" ] || build_small
        return 0
    fi
    rm -f "$CORPUS/small.done"
    rm -f "$CORPUS/big.done"
    extract_kernel
    build_tree
    note "making the single files"
    build_one
    build_small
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

load_now() {
    cut -d ' ' -f 1 /proc/loadavg
}

file_bytes() {
    stat -c %s "$1"
}

tree_bytes() {
    find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'
}

# --- 4. measuring --------------------------------------------------------------

declare -A TIMES=()    # key -> the wall seconds of every run
declare -A CPUS=()     # key -> the CPU seconds (user + system) of every run
declare -A PEAK=()     # key -> largest peak resident memory of any run, KB
declare -A BYTES=()    # input -> bytes
declare -A FAILED=()   # key -> runs whose command reported a failure
RUN_PEAK=0
RUN_CPU=0
RUN_FAIL=0
ERRFILE=
TREE_FILES=0
LOAD_START=
WHOLE_FILES=0

# Runs one command under GNU time; keeps the largest peak memory of the run and
# adds up its CPU seconds.
timed() {
    local rc=0 line kb=0 cpu=0
    "$GNU_TIME" -f '%M %U %S' -o "$MEMFILE" "$@" >/dev/null 2>>"${ERRFILE:-$LOG}" || rc=$?
    while read -r line; do
        [[ $line =~ ^([0-9]+)\ ([0-9.]+)\ ([0-9.]+)$ ]] || continue
        kb=${BASH_REMATCH[1]}
        cpu=$(calc "${BASH_REMATCH[2]} + ${BASH_REMATCH[3]}")
    done < "$MEMFILE"
    [ "$kb" -le "$RUN_PEAK" ] || RUN_PEAK=$kb
    RUN_CPU=$(calc "$RUN_CPU + $cpu")
    [ "$rc" -eq 0 ] || RUN_FAIL=1
}

# measure KEY PREPARE RUN: PREPARE (not timed) in a fresh, empty WORK, or in
# WORK as it is when PREPARE is keep; then RUN (timed) in WORK.
measure() {
    local key=$1 prepare=$2 run=$3 t0 t1
    if [ "$prepare" != keep ]; then
        rm -rf "$WORK"
        mkdir -p "$WORK"
        $prepare
    fi
    sync
    cd "$WORK"
    RUN_PEAK=0
    RUN_CPU=0
    RUN_FAIL=0
    t0=$EPOCHREALTIME
    $run
    t1=$EPOCHREALTIME
    cd "$CORPUS"
    TIMES[$key]+="$(calc "$t1 - $t0") "
    CPUS[$key]+="$RUN_CPU "
    [ "${PEAK[$key]:-0}" -ge "$RUN_PEAK" ] || PEAK[$key]=$RUN_PEAK
    FAILED[$key]=$(( ${FAILED[$key]:-0} + RUN_FAIL ))
}

# Checks that kolv's run summaries add up to want updated files.
check_kolv_summary() {
    local want=$1 got
    got=$(sed -n 's/^\([0-9][0-9]*\) file(s) updated$/\1/p' "$ERRFILE" | awk '{ s += $1 } END { print s + 0 }')
    [ "$got" -eq "$want" ] ||
        die "kolv updated $got of $want files (see $ERRFILE)"
}

# kolv_measure KEY PREPARE RUN WANT: measure, checking that WANT files were updated.
kolv_measure() {
    ERRFILE="$CORPUS/kolv.err"
    : > "$ERRFILE"
    measure "$1" "$2" "$3"
    check_kolv_summary "$4"
    ERRFILE=
}

nothing() { :; }
KOLV_BIN=              # the kolv that the kolv_ functions run
KOLV_OPTS=()           # options they give it beyond /bn
TREE=tree              # the corpus directory that the tree_ functions take
TREE_SPECS=('*.c' '*.h')  # the patterns kolv is run with over it, one run each
copy_tree() { cp -r "$CORPUS/$TREE" "$WORK/tree"; }
cp_tree() { timed cp -r "$CORPUS/$TREE" "$WORK/tree"; }
safe_tree() { timed "$SAFE" -j "$SAFE_JOBS" tree; }
kolv_tree() {
    local spec
    cd "$WORK/tree"
    for spec in "${TREE_SPECS[@]}"; do
        timed "$KOLV_BIN" "$spec" /bn /s:$MAX_DEPTH "${KOLV_OPTS[@]}"
    done
}
indent_list() { copy_tree; (cd "$WORK/tree" && find . -name '*.[ch]' -print0) > "$CORPUS/files.lst"; }
indent_tree() { cd "$WORK/tree" && timed xargs -0 -n 1 -a "$CORPUS/files.lst" indent "${INDENT_OPTS[@]}"; }
# The way a user parallelises indent by hand: find | xargs -0 -P N -n 20 indent.
indentN_tree() {
    cd "$WORK/tree" && timed xargs -0 -P "$JOBS" -n 20 -a "$CORPUS/files.lst" indent "${INDENT_OPTS[@]}"
}
astyle_tree() { cd "$WORK/tree" && timed astyle --recursive "${ASTYLE_OPTS[@]}" '*.c' '*.h'; }

ONE=                   # the single file being measured: one-1x.c, one-2x.c ...
copy_one() { cp "$CORPUS/$ONE" "$WORK/one.c"; }
cp_one() { timed cp "$CORPUS/$ONE" "$WORK/one.c"; }
safe_one() { timed "$SAFE" one.c; }
kolv_one() { timed "$KOLV_BIN" one.c /bn "${KOLV_OPTS[@]}"; }
indent_one() { timed indent "${INDENT_OPTS[@]}" one.c; }
astyle_one() { timed astyle "${ASTYLE_OPTS[@]}" one.c; }

copy_whole() { cp -r "$CORPUS/kernel" "$WORK/kernel"; }
cat_whole() { cd "$WORK/kernel" && timed find . -type f -exec cat {} +; }
kolv_whole() {
    cd "$WORK/kernel"
    timed "$KOLV_BIN" '*.c' /bn /s:$MAX_DEPTH "${KOLV_OPTS[@]}"
    timed "$KOLV_BIN" '*.h' /bn /s:$MAX_DEPTH "${KOLV_OPTS[@]}"
}

# use_kolv NAME: points the kolv_ functions at the build that NAME stands for.
use_kolv() {
    case $1 in
        kolv) KOLV_BIN=$KOLV; KOLV_OPTS=(/j:1) ;;
        kolvN) KOLV_BIN=$KOLV; KOLV_OPTS=("/j:$JOBS") ;;
        base) KOLV_BIN=$BASE_KOLV; KOLV_OPTS=() ;;
    esac
}

# The tools timed on the tree and on the file, in the order of each repetition.
tools() {
    local t=(cp safe kolv)
    [ "$JOBS" -eq 1 ] || t+=(safeN kolvN)
    [ -z "$BASE_KOLV" ] || t+=(base)
    t+=(indentN)
    [ "$PEERS" -eq 0 ] || t+=(indent astyle)
    echo "${t[@]}"
}

# measure_tree INPUT DIR TOOLS...: the tree of the corpus directory DIR, as INPUT.
measure_tree() {
    local input=$1 i tool files
    TREE=$2
    shift 2
    files=$(find "$CORPUS/$TREE" -type f -name '*.[ch]' | wc -l)
    [ "$input" != tree ] || TREE_FILES=$files
    BYTES[$input]=$(tree_bytes "$CORPUS/$TREE")
    note "$input: $files files, ${BYTES[$input]} bytes in $WORK; $RUNS runs of: $*"
    measure warmup nothing cp_tree
    for ((i = 1; i <= RUNS; i++)); do
        for tool in "$@"; do
            case $tool in
                cp) measure "$input cp" nothing cp_tree ;;
                safe) SAFE_JOBS=1; measure "$input safe" copy_tree safe_tree ;;
                safeN) SAFE_JOBS=$JOBS; measure "$input safeN" copy_tree safe_tree ;;
                kolv|kolvN|base) use_kolv "$tool"
                    kolv_measure "$input $tool" copy_tree kolv_tree "$files" ;;
                indent) measure "$input indent" indent_list indent_tree ;;
                indentN) measure "$input indentN" indent_list indentN_tree ;;
                astyle) measure "$input astyle" copy_tree astyle_tree ;;
            esac
        done
        note "  run $i of $RUNS done"
    done
}

# The small files on the disk, and the tree again on a tmpfs, where the disk
# costs nothing and only the work and its hand-over between threads count.
measure_small_and_shm() {
    local disk_work=$WORK
    TREE_SPECS=('*.h')
    measure_tree small small cp safeN kolvN indentN
    TREE_SPECS=('*.c' '*.h')
    [ "$JOBS" -gt 1 ] && [ -d "$SHM_DIR" ] && [ -w "$SHM_DIR" ] || return 0
    WORK=$(mktemp -d "$SHM_DIR/kolv-bench.XXXXXX")
    measure_tree shm tree cp kolv kolvN
    rm -rf "$WORK"
    WORK=$disk_work
}

# measure_one INPUT FILE RUNS TOOLS...
measure_one() {
    local input=$1 runs=$3 i tool
    ONE=$2
    shift 3
    BYTES[$input]=$(file_bytes "$CORPUS/$ONE")
    note "$input: ${BYTES[$input]} bytes; $runs runs of: $*"
    for ((i = 1; i <= runs; i++)); do
        for tool in "$@"; do
            case $tool in
                cp) measure "$input cp" nothing cp_one ;;
                safe|safeN) measure "$input $tool" copy_one safe_one ;;
                kolv|kolvN|base) use_kolv "$tool"
                    kolv_measure "$input $tool" copy_one kolv_one 1 ;;
                *) measure "$input $tool" copy_one "${tool}_one" ;;
            esac
        done
    done
}

# The whole kernel: one first run on a fresh copy, then second runs with /u over
# the formatted tree, each beside one read of every file.
measure_whole() {
    local i runs=$((RUNS < 3 ? RUNS : 3))
    [ "$WHOLE" -eq 1 ] || return 0
    WHOLE_FILES=$(find "$CORPUS/kernel" -type f | wc -l)
    BYTES[whole]=$(tree_bytes "$CORPUS/kernel")
    note "whole kernel: $WHOLE_FILES files, ${BYTES[whole]} bytes; a first run, then $runs second runs"
    use_kolv kolvN
    # A few kernel files nest past the engine's limit or are not C at all; they
    # are reported and kept, so the count is not checked here.
    ERRFILE="$CORPUS/kolv.err"
    : > "$ERRFILE"
    measure "whole first" copy_whole kolv_whole
    KOLV_OPTS+=(/u)
    for ((i = 1; i <= runs; i++)); do
        measure "whole cat" keep cat_whole
        ERRFILE="$CORPUS/kolv.err"
        : > "$ERRFILE"
        measure "whole second" keep kolv_whole
        ERRFILE=
    done
}

# --- 5. report -----------------------------------------------------------------

# of LIST min|median: the minimum or the median of a list of numbers
of() {
    echo "$1" | tr ' ' '\n' | grep . | sort -g |
        awk -v what="$2" '{ v[NR] = $1 }
            END { if (what == "min") print v[1];
                  else if (NR % 2) print v[(NR + 1) / 2];
                  else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
time_of() { of "${TIMES[$1]}" "$2"; }
cpu_of() { of "${CPUS[$1]}" "$2"; }

# calc EXPR: arithmetic in awk, e.g. calc "3 / 4"
calc() {
    awk "BEGIN { printf \"%.6g\", $1 }"
}

# mb BYTES: decimal megabytes, one digit
mb() {
    awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'
}

# The label of each tool in the table.
tool_label() {
    case $1 in
        safe) echo "safe 1" ;;
        safeN) echo "safe $JOBS" ;;
        kolv) echo "kolv /j:1" ;;
        kolvN) echo "kolv /j:$JOBS" ;;
        base) echo "baseline" ;;
        indentN) echo "indent -P$JOBS" ;;
        first) echo "kolv first" ;;
        second) echo "kolv /u" ;;
        cat) echo "read all" ;;
        *) echo "$1" ;;
    esac
}

print_row() {
    local input=$1 tool=$2 label=$3 key="$1 $2" med
    [ -n "${TIMES[$key]:-}" ] || return 0
    med=$(time_of "$key" median)
    printf '%-14s %-11s %9.3f %9.3f %9.3f %9.1f %8.1f %s\n' "$label" "$(tool_label "$tool")" \
        "$med" "$(time_of "$key" min)" "$(cpu_of "$key" median)" \
        "$(calc "${BYTES[$input]} / $med / 1e6")" "$(calc "${PEAK[$key]} / 1024")" \
        "$( [ "${FAILED[$key]}" -eq 0 ] || echo "(${FAILED[$key]} runs reported errors)")"
}

print_table() {
    local input label tool
    echo
    echo "tree: $TREE_FILES .c/.h files of ${SUBTREES[*]}, $(mb "${BYTES[tree]}") MB"
    echo "small: the first $SMALL_FILES .h files of $SMALL_SOURCE, $(mb "${BYTES[small]}") MB; tree tmpfs: the tree in $SHM_DIR"
    echo "load average (1 minute) at the start: $LOAD_START, at the end: $(load_now)"
    echo "file: whole .c files of $ONE_SOURCE, $(mb "${BYTES[1x]}") MB; 2x, 4x: the same text repeated"
    [ -z "${BYTES[whole]:-}" ] ||
        echo "whole: the $WHOLE_FILES .c/.h files of the kernel, $(mb "${BYTES[whole]}") MB"
    echo "$RUNS runs of each measurement (3 at most of the whole kernel and the 1 GB file)"
    echo
    printf '%-14s %-11s %9s %9s %9s %9s %8s\n' input tool 'median s' 'min s' 'cpu s' 'MB/s' 'peak MB'
    for input in tree small shm 1x 2x 4x big whole; do
        [ -n "${BYTES[$input]:-}" ] || continue
        case $input in
            tree) label=tree ;;
            small) label="$SMALL_FILES small" ;;
            shm) label="tree tmpfs" ;;
            whole) label=whole ;;
            *) label="file $(awk -v b="${BYTES[$input]}" 'BEGIN { printf "%.1f", b / 1e6 }') MB" ;;
        esac
        for tool in cp safe safeN cat kolv kolvN first second base indent indentN astyle; do
            [ -n "${TIMES[$input $tool]:-}" ] || continue
            print_row "$input" "$tool" "$label"
            label=
        done
    done
    echo
    echo "cp: cp -r of the tree, cp of the file; safe N: bench/safe_update.c with N threads;"
    echo "read all: find . -type f -exec cat {} +; kolv /u: the second run, /bn /u /j:$JOBS;"
    echo "cpu s: user + system; peak MB: GNU time's %M / 1024, largest of all runs"
}

# target NAME VALUE OP GOAL: one line of the target table
target() {
    local name=$1 value=$2 op=$3 goal=$4 met
    case $op in
        le) met=$(awk -v v="$value" -v g="$goal" 'BEGIN { print (v <= g) ? "met" : "NOT met" }'); op="<=" ;;
        ge) met=$(awk -v v="$value" -v g="$goal" 'BEGIN { print (v >= g) ? "met" : "NOT met" }'); op=">=" ;;
        about) met=$(awk -v v="$value" -v g="$goal" 'BEGIN { r = v / g; print (r >= 0.9 && r <= 1.1) ? "met" : "NOT met" }'); op="~" ;;
    esac
    printf '%-48s %9.3f %3s %-6s %s\n' "$name" "$value" "$op" "$goal" "$met"
}

# The largest peak of the keys that match a pattern, in MB.
peak_of() {
    local key peak=0
    for key in "${!PEAK[@]}"; do
        # shellcheck disable=SC2053
        [[ $key == $1 ]] || continue
        [ "${PEAK[$key]}" -le "$peak" ] || peak=${PEAK[$key]}
    done
    calc "$peak / 1024"
}

print_targets() {
    local k1 kn k2 k4 p1 pn
    k1=$(time_of "1x kolv" median)
    k2=$(time_of "2x kolv" median)
    k4=$(time_of "4x kolv" median)
    echo
    printf '%-48s %9s %3s %-6s %s\n' target measured '' goal ''
    if [ -n "$BASE_KOLV" ]; then
        target "engine CPU, file: kolv / baseline" \
            "$(calc "$(cpu_of "1x kolv" median) / $(cpu_of "1x base" median)")" le 0.4
    fi
    target "wall, file: kolv / safe update" "$(calc "$k1 / $(time_of "1x safe" median)")" le 2.5
    target "wall, tree: kolv /j:1 / safe update 1 thread" \
        "$(calc "$(time_of "tree kolv" median) / $(time_of "tree safe" median)")" le 1.3
    if [ "$JOBS" -gt 1 ]; then
        kn=$(time_of "tree kolvN" median)
        target "wall, tree: kolv /j:$JOBS / safe update $JOBS threads" \
            "$(calc "$kn / $(time_of "tree safeN" median)")" le 1.3
    fi
    if [ -n "${TIMES[tree indentN]:-}" ]; then
        target "wall, tree: kolv /j:$JOBS / xargs -P$JOBS -n20 indent" \
            "$(calc "$(time_of "tree kolvN" median) / $(time_of "tree indentN" median)")" le 1
    fi
    if [ "$JOBS" -gt 1 ]; then
        target "wall, tree: kolv /j:$JOBS / kolv /j:1" \
            "$(calc "$(time_of "tree kolvN" median) / $(time_of "tree kolv" median)")" le 1
    fi
    if [ -n "${TIMES[small indentN]:-}" ]; then
        target "wall, $SMALL_FILES small: kolv /j:$JOBS / indent -P$JOBS" \
            "$(calc "$(time_of "small kolvN" median) / $(time_of "small indentN" median)")" le 1
    fi
    if [ -n "${TIMES[shm kolvN]:-}" ]; then
        target "wall, tree on tmpfs: kolv /j:$JOBS / kolv /j:1" \
            "$(calc "$(time_of "shm kolvN" median) / $(time_of "shm kolv" median)")" le 0.5
    fi
    if [ -n "${TIMES[whole second]:-}" ]; then
        target "wall, whole kernel: kolv /u second run / read all" \
            "$(calc "$(time_of "whole second" median) / $(time_of "whole cat" median)")" le 1.5
    fi
    p1=$(peak_of "* kolv")
    target "peak MB, one worker (all inputs)" "$p1" le 4
    if [ "$JOBS" -gt 1 ]; then
        pn=$(peak_of "* kolvN")
        [ -z "${PEAK[whole first]:-}" ] || pn=$(awk -v a="$pn" -v b="$(calc "${PEAK[whole first]} / 1024")" 'BEGIN { print (a > b) ? a : b }')
        target "peak MB, $JOBS workers (tree, whole kernel)" "$pn" le "$((4 + JOBS - 1))"
    fi
    target "kolv time 2x file / 1x file" "$(calc "$k2 / $k1")" about 2
    target "kolv time 4x file / 1x file" "$(calc "$k4 / $k1")" about 4
    if [ -n "$BASE_KOLV" ]; then
        echo
        echo "baseline: kolv at $BASELINE"
    fi
    echo "ratios of medians measured in this run; ~ means within 10 %"
}

main() {
    parse_args "$@"
    install_packages
    [ -x "$GNU_TIME" ] || die "$GNU_TIME (GNU time) is missing"
    build_kolv
    build_baseline
    build_corpus
    build_big
    LOAD_START=$(load_now)
    measure_tree tree tree $(tools)
    measure_small_and_shm
    # shellcheck disable=SC2046
    measure_one 1x one-1x.c "$RUNS" $(tools | sed 's/ safeN//; s/ indentN//')
    measure_one 2x one-2x.c "$RUNS" cp safe kolv
    measure_one 4x one-4x.c "$RUNS" cp safe kolv
    if [ "$BIG" -eq 1 ]; then
        measure_one big one-big.c $((RUNS < 3 ? RUNS : 3)) cp safe kolv
    fi
    measure_whole
    rm -rf "$WORK"
    print_table
    print_targets
}

main "$@"
