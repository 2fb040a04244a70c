#!/usr/bin/env bash
# Runs a unit-test binary as ctest does, its output passed on as it comes. A
# failing run names its failed tests and keeps its whole output (output.txt)
# and the files of its failed tests' temporary folders (pictures, logs) in
# FOLDER/<binary>/; a passing run removes that folder. A run stopped by the
# time limit leaves the output up to where it stopped. With
# ZUL_TEST_SHUFFLE_SEED set, that seed replaces the one the build gave
# (--gtest_random_seed=N), so a stress round tries new orders and a failed
# order can be run again.
#
#   keep-failed.sh FOLDER BINARY [ARGS...]
set -uo pipefail
keep=$1/$(basename "$2")
shift
if [[ -n "${ZUL_TEST_SHUFFLE_SEED:-}" ]]; then
    args=()
    for a in "$@"; do
        [[ $a == --gtest_random_seed=* ]] && a=--gtest_random_seed=$ZUL_TEST_SHUFFLE_SEED
        args+=("$a")
    done
    set -- "${args[@]}"
fi
rm -rf "$keep"
mkdir -p "$keep"
export ZUL_TEST_KEEP_DIR=$keep
"$@" 2>&1 | tee "$keep/output.txt"
code=${PIPESTATUS[0]}
if ((code == 0)); then
    rm -rf "$keep"
    exit 0
fi
# The failed tests, once each (a repeated run lists them per iteration).
failed=$(sed -n 's/^\[  FAILED  \] \([^ ]*\) (.*/\1/p' "$keep/output.txt" | sort -u)
if [[ -n "$failed" ]]; then
    echo "$failed" >"$keep/failed-tests.txt"
    echo "$(basename "$keep"): failed: $(echo $failed)"
else
    echo "$(basename "$keep"): ended with status $code"
fi
echo "$(basename "$keep"): output and files kept in $keep"
exit $code
