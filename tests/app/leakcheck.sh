#!/usr/bin/env bash
# The leak check at a normal quit: the program started with a library
# preloaded that loses one block (leakprobe.c), asked to quit once the game
# runs, must end with the sanitizer's leak report naming that block and a
# failing exit code. (Every other app run quits the same way and must end
# with 0: no leaks.)
set -u
exe=$1
probe=$2
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z "${DISPLAY:-}" ]]; then
    exec bash "$here/../../scripts/with-xvfb.sh" bash "$0" "$@"
fi
unset SDL_VIDEODRIVER
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$exe" "$dir/vantor"
pkg="$(dirname "$exe")/vantor.zpf"
[[ -f "$pkg" ]] && cp "$pkg" "$dir/"
cd "$dir"
# The probe comes before the sanitizer's runtime in the library list, which
# the runtime would refuse.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" LD_PRELOAD="$probe" \
    ./vantor -basepath "$dir" -userpath "$dir/user" -setvar test_report 1 &
pid=$!
# The classic game started (its regions made), then ten frames (up to 90 s).
frame() { sed -n 's/^frame //p' user/testreport.txt 2>/dev/null; }
for _ in $(seq 1800); do
    grep -q "Classic game started" stdout.txt 2>/dev/null && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.05
done
start=
for _ in $(seq 1800); do
    now=$(frame)
    [[ -z "$start" ]] && start=$now
    [[ -n "$now" && -n "$start" ]] && ((now >= start + 10)) && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.05
done
# SDL turns SIGTERM into the quit request: the normal quit.
kill -TERM $pid 2>/dev/null
wait $pid
code=$?
fail=0
grep -q "Shutting down SDL" stdout.txt || { echo "the program did not quit normally"; fail=1; }
((code != 0)) || { echo "the leak went unreported: exit code 0"; fail=1; }
grep -q "LeakSanitizer: detected memory leaks" stderr.txt || { echo "no leak report on stderr"; fail=1; }
grep -q "4321 byte(s) in 1 object(s)" stderr.txt || { echo "the report lacks the probe's block"; fail=1; }
if ((fail)); then
    echo "--- stdout.txt"; cat stdout.txt
    echo "--- stderr.txt"; cat stderr.txt
fi
exit $fail
