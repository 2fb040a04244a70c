#!/usr/bin/env bash
# Runs a bench program with one check's reference side made wrong
# (ZUL_BENCH_WRONG_SIDE=CHECK): it passes only when the program ended with
# exit code 1 and said on stderr that this check's two sides did not make the
# same output. A program that printed its figures (exit 0), crashed, failed
# for another reason or was refused by another check fails.
# Usage: wrongSide.sh PROGRAM CHECK [ARGUMENT...] (the program's arguments)
set -u
program=$1
check=$2
# The GL programs keep their files under the temporary folder: a folder of
# this run's own, gone after it.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ZUL_BENCH_WRONG_SIDE=$check TMPDIR="$work" "$program" "${@:3}" >"$work/out" 2>"$work/err"
code=$?
cat "$work/out"
cat "$work/err" >&2
if [[ $code -ne 1 ]]; then
    echo "wrongSide: $program ended with exit code $code, not 1" >&2
    exit 1
fi
# The refusal's line starts with the check's name; a check may name the case
# that differed after it ("automap zoom 1", "hash.crc32", "network.snapshot
# (delta+zlib ...)").
if ! grep -F "did not make the same output" "$work/err" |
    awk -v c="$check" 'index($0, c) == 1 && substr($0, length(c) + 1, 1) ~ /[:. (]/ { found = 1 } END { exit !found }'; then
    echo "wrongSide: $program did not say that the two sides of $check made different output" >&2
    exit 1
fi
echo "wrongSide: $program refused the wrong side of $check"
