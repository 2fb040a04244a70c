#!/usr/bin/env bash
# The leak check with the tests' suppressions (tests/support/lsan.supp) on a
# leak of ours on SDL's audio thread: leakprobe_audio.c loses one block in
# its audio callback and quits normally, which must end with the sanitizer's
# report of that block alone (the system libraries' own leaks on the way,
# suppressed) and a failing exit code.
set -u
probe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$probe" >"$dir/stdout.txt" 2>"$dir/stderr.txt"
code=$?
fail=0
grep -q "a block lost on the audio thread" "$dir/stdout.txt" || { echo "the probe did not run to its end"; fail=1; }
((code != 0)) || { echo "the leak went unreported: exit code 0"; fail=1; }
grep -q "5432 byte(s) in 1 object(s)" "$dir/stderr.txt" || { echo "the report lacks the probe's block"; fail=1; }
grep -q "zul_leak_probe_audio_callback" "$dir/stderr.txt" || { echo "the report does not name the callback"; fail=1; }
grep -q "SUMMARY: AddressSanitizer: 5432 byte(s) leaked in 1 allocation(s)" "$dir/stderr.txt" ||
    { echo "the report holds more than the probe's block"; fail=1; }
if ((fail)); then
    echo "--- stdout.txt"; cat "$dir/stdout.txt"
    echo "--- stderr.txt"; cat "$dir/stderr.txt"
fi
exit $fail
