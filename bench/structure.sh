#!/usr/bin/env bash
# bench/structure.sh
# Runs kolv over a copy of a source tree and reports the structural messages
# (files with any, messages by kind), whether a second run changes anything,
# and whether anything but leading whitespace changed.
# Usage: bench/structure.sh KOLV SOURCE_DIR WORK_DIR PATTERN...
#   KOLV        the kolv binary to run
#   SOURCE_DIR  the tree to measure; it is only read
#   WORK_DIR    scratch directory for the copies (emptied first; never the source)
#   PATTERN     file specifications for kolv, such as '*.c' '*.h', or '*.*'
# KOLV_OPTIONS, when set, holds further options for both runs, such as
# "/o:4 /z:4 /y /f /r:1-50".
# Leaves WORK_DIR/messages.txt: "count path" per file with structural
# messages, most first, and WORK_DIR/once.log, the output of the first run.
set -euo pipefail
export LC_ALL=C

if [ $# -lt 4 ]; then
    sed -n '2,14s/^# \{0,1\}//p' "$0" >&2
    exit 2
fi
KOLV=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
SOURCE=$2
WORK=$3
shift 3
LEVELS=99

case "$(cd "$SOURCE" && pwd)/" in
"$(mkdir -p "$WORK" && cd "$WORK" && pwd)/"*)
    echo "WORK_DIR must not lie inside SOURCE_DIR" >&2
    exit 2
    ;;
esac
rm -rf "${WORK:?}"/*
cp -r "$SOURCE" "$WORK/orig"

PATTERNS=("$@")
run_kolv() {  # tree, log
    (cd "$1" && for p in "${PATTERNS[@]}"; do
        # shellcheck disable=SC2086 # the options are words
        "$KOLV" "$p" /s:$LEVELS /bn ${KOLV_OPTIONS:-}
    done) >"$2" 2>"$2.err"
}

cp -r "$WORK/orig" "$WORK/once"
start=$(date +%s.%N)
run_kolv "$WORK/once" "$WORK/once.log"
end=$(date +%s.%N)
cp -r "$WORK/once" "$WORK/twice"
run_kolv "$WORK/twice" "$WORK/twice.log"

awk -v per_file="$WORK/messages.unsorted" '
    /^\t/ {
        if ($0 ~ /brackets\/braces|#else \/ #endif|#endif at end|nesting too deep/) {
            n[file]++
            kind = $0
            sub(/^\t/, "", kind)
            sub(/ at line [0-9]+$/, "", kind)
            kinds[kind]++
        }
        next
    }
    { file = $0; files++ }
    END {
        for (f in n) {
            with++
            total += n[f]
            print n[f], f > per_file
        }
        printf "files formatted: %d\nfiles with structural messages: %d\nstructural messages: %d\n",
            files, with, total
        for (k in kinds)
            printf "  %6d  %s\n", kinds[k], k
    }
' "$WORK/once.log"
touch "$WORK/messages.unsorted"
sort -k1,1nr -k2 "$WORK/messages.unsorted" >"$WORK/messages.txt"
rm "$WORK/messages.unsorted"
awk -v a="$start" -v b="$end" 'BEGIN { printf "first run: %.2f s\n", b - a }'

changed=$(diff -rq --no-dereference "$WORK/once" "$WORK/twice" | wc -l || true)
echo "files changed by a second run: $changed"

cp -r "$WORK/orig" "$WORK/orig.stripped"
cp -r "$WORK/once" "$WORK/once.stripped"
for t in orig.stripped once.stripped; do
    find "$WORK/$t" -type f -exec sed -i -E 's/^[ \t]+//' {} +
done
differ=$(diff -rq --no-dereference "$WORK/orig.stripped" "$WORK/once.stripped" | wc -l || true)
echo "files where more than leading whitespace changed: $differ"
rm -rf "$WORK/twice" "$WORK/orig.stripped" "$WORK/once.stripped"
