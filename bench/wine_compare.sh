#!/usr/bin/env bash
# bench/wine_compare.sh - runs the Linux kolv and the Windows kolv.exe (under wine)
# on two copies of one tree with the same arguments and standard input, and
# compares every file of the two copies, standard output, standard error and the
# exit status.
#   bench/wine_compare.sh build/kolv build-win/kolv.exe TREE [answers] -- ARGS...
# Start the wine server first (wineserver -p), so that each run does not boot it.
set -uo pipefail
linux=$1 win=$2 tree=$3
shift 3
answers=""
if [ "${1:-}" != "--" ]; then
    answers=$1
    shift
fi
shift  # the --
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$tree" "$work/linux"
cp -a "$tree" "$work/win"
(cd "$work/linux" && printf '%b' "$answers" | "$linux" "$@" >"$work/linux.out" 2>"$work/linux.err")
echo $? >"$work/linux.status"
(cd "$work/win" && printf '%b' "$answers" | wine "$win" "$@" >"$work/win.out" 2>"$work/win.err")
echo $? >"$work/win.status"
same=1
for part in out err status; do
    if ! cmp -s "$work/linux.$part" "$work/win.$part"; then
        echo "differs: $part"
        diff "$work/linux.$part" "$work/win.$part" | head -20
        same=0
    fi
done
if ! diff -r "$work/linux" "$work/win" >"$work/tree.diff"; then
    echo "differs: files"
    head -20 "$work/tree.diff"
    same=0
fi
files=$(find "$work/win" -type f | wc -l)
lines=$(wc -l <"$work/linux.out")
if [ "$same" -eq 1 ]; then
    echo "same: $* ($files files after the run, $lines lines of output, status $(cat "$work/win.status"))"
fi
[ "$same" -eq 1 ]
