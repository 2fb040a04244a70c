#!/usr/bin/env bash
# Runs the program from a copy in a temporary folder (its logs land beside
# it), asks it to quit after a few seconds of frames, and checks the exit code
# and the start-up and shutdown lines of its log.
set -u
exe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$exe" "$dir/vantor"
# The demo package made at build time lies beside the program.
pkg="$(dirname "$exe")/vantor.zpf"
[[ -f "$pkg" ]] && cp "$pkg" "$dir/"
cd "$dir"
# Without a display the offscreen driver still gives the program a window.
[[ -z "${DISPLAY:-}" ]] && export SDL_VIDEODRIVER=offscreen
./vantor -basepath "$dir" -userpath "$dir/user" -setvar test_report 1 &
pid=$!
# Log lines are written as they happen: wait (up to 90 s, a loaded machine
# starts slowly) until the first logo movie of the start-up sequence has
# ended by itself and the front end has started the next one, then for ten
# more frames (the program's state report counts them).
frame() { sed -n 's/^frame //p' user/testreport.txt 2>/dev/null; }
for _ in $(seq 1800); do
    grep -q "Playing cutscene 65" stdout.txt 2>/dev/null && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.05
done
start=$(frame)
for _ in $(seq 1800); do
    now=$(frame)
    [[ -n "$now" && -n "$start" ]] && ((now >= start + 10)) && break
    [[ -z "$start" ]] && start=$now
    kill -0 $pid 2>/dev/null || break
    sleep 0.05
done
kill -TERM $pid 2>/dev/null
wait $pid
code=$?
fail=0
[[ $code -eq 0 ]] || { echo "vantor ended with exit code $code"; fail=1; }
# With a display the default settings start on Vulkan (from the package's
# shader archive); the offscreen driver has no Vulkan and falls back.
if [[ -n "${DISPLAY:-}" ]]; then
    for line in "Vulkan Initialized" "Deserializing progs/vkShaders.bin"; do
        grep -q "$line" stdout.txt || { echo "missing log line: $line"; fail=1; }
    done
fi
for line in "User data system initialized" "Running game session" "Shutting down renderer" "Shutting down SDL" \
    "Vantor Deep demo package" \
    "Script packages: 1 languages, 1 missions, 1 mods" "Shutting down scripting system" \
    "Classic game started" "Classic game shut down" \
    "Playing cutscene 64" "Cutscene 64 ended" "Playing cutscene 65"; do
    grep -q "$line" stdout.txt || { echo "missing log line: $line"; fail=1; }
done
# Every seam the classic game and the game shell call is installed at
# start-up: no call may be reported as going to an empty slot.
if grep -q "is not set: the call does nothing" stdout.txt stderr.txt; then
    grep -h "is not set: the call does nothing" stdout.txt stderr.txt
    fail=1
fi
if ((fail)); then
    echo "--- stdout.txt"; cat stdout.txt
    echo "--- stderr.txt"; cat stderr.txt
fi
exit $fail
