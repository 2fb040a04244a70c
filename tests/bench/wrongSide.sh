#!/usr/bin/env bash
# Runs a bench program with every check's reference side made wrong
# (ZUL_BENCH_WRONG_SIDE=all): it passes only when the program ended with exit
# code 1 and said on stderr that the two sides did not make the same output.
# A program that printed its figures (exit 0), crashed or failed for another
# reason fails.
# Usage: wrongSide.sh PROGRAM
set -u
program=$1
# The GL programs keep their files under the temporary folder: a folder of
# this run's own, gone after it.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ZUL_BENCH_WRONG_SIDE=all TMPDIR="$work" "$program" >"$work/out" 2>"$work/err"
code=$?
cat "$work/out"
cat "$work/err" >&2
if [[ $code -ne 1 ]]; then
    echo "wrongSide: $program ended with exit code $code, not 1" >&2
    exit 1
fi
if ! grep -q "did not make the same output" "$work/err"; then
    echo "wrongSide: $program did not say that the two sides made different output" >&2
    exit 1
fi
echo "wrongSide: $program refused the wrong side"
