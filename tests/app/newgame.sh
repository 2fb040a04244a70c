#!/usr/bin/env bash
# A new game started as a player starts it: under an X server (Xvfb) with
# Mesa held to OpenGL 3.2, keys sent to the program's window pick "New game"
# on the title menu, type a name and press the start button. The log must
# show the demo mission's level 1 loaded with the player on its start tile
# (30, 22); then the console's "player_pos" (a command that runs only in the
# game views) must print the player's level and tile, and "quit" must end the
# program with exit code 0. Before the console opens, the X screen must show
# the level in the 3D view (newgame_check.py).
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
# Its own X server always: keys go to whichever window has the focus, and
# other tests open windows on a shared display.
if [[ -z "${ZUL_NEWGAME_DISPLAY:-}" ]]; then
    ZUL_NEWGAME_DISPLAY=1 exec bash "$here/../../scripts/with-xvfb.sh" bash "$0" "$@"
fi
export MESA_GL_VERSION_OVERRIDE=3.2 MESA_GLSL_VERSION_OVERRIDE=150
unset SDL_VIDEODRIVER
dir=$(mktemp -d)
pid=
trap '[[ -n "$pid" ]] && kill -KILL $pid 2>/dev/null; rm -rf "$dir"' EXIT
cp "$exe" "$dir/vantor"
pkg="$(dirname "$exe")/vantor.zpf"
[[ -f "$pkg" ]] && cp "$pkg" "$dir/"
cd "$dir"
./vantor -basepath "$dir" -userpath "$dir/user" &
pid=$!

fail() {
    echo "newgame: $*"
    echo "--- stdout.txt"; cat stdout.txt 2>/dev/null
    echo "--- stderr.txt"; cat stderr.txt 2>/dev/null
    exit 1
}

# Waits up to 60 s for a line in the log.
wait_log() {
    for _ in $(seq 300); do
        grep -q "$1" stdout.txt 2>/dev/null && return 0
        kill -0 $pid 2>/dev/null || fail "the program ended while waiting for: $1"
        sleep 0.2
    done
    fail "no \"$1\" in the log"
}
press() {
    for k in "$@"; do
        xdotool key "$k"
        sleep 0.7
    done
}
# The first run plays the logo movies, the splash, then the intro cutscene:
# Escape skips the intro to the title menu.
wait_log "Playing cutscene 1"
win=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | tail -1)
[[ -n "$win" ]] || fail "no window appeared"
xdotool mousemove --window "$win" 20 20 windowfocus --sync "$win" || fail "cannot focus the window"
sleep 1
press Escape
wait_log "Cutscene 1 ended"
sleep 3
# Title: the second button is "New game". New game page: the name, then the
# start button (focus wraps to the first button, two steps back is start).
press Down Down Return
sleep 1
press a n a Up Up Up Return
# The level loads and the game view runs.
wait_log "New game: level 1"
sleep 3
# What the X server shows of the game view.
screen=
if [[ -n "${ZUL_XVFB_FBDIR:-}" && -f "$ZUL_XVFB_FBDIR/Xvfb_screen0" ]]; then
    screen=$dir/screen.xwd
    cp "$ZUL_XVFB_FBDIR/Xvfb_screen0" "$screen"
fi
press grave
xdotool type --delay 40 "developer 1"
press Return
xdotool type --delay 40 player_pos
press Return
sleep 1
xdotool type --delay 40 quit
press Return
for _ in $(seq 150); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.2
done
kill -0 $pid 2>/dev/null && fail "quit did not end the program"
wait $pid
code=$?
pid=
[[ $code -eq 0 ]] || fail "vantor ended with exit code $code"
grep -q "New game: level 1, player object [0-9]* at tile (30, 22)" stdout.txt ||
    fail "the new game did not load level 1 with the player at (30, 22)"
grep -qE "level 1, pos = \([0-9.]+, [0-9.]+, [0-9.]+\) -- tile = \(30, 22\)" stdout.txt ||
    fail "player_pos did not run in the game view"
if [[ -n "$screen" ]]; then
    python3 "$here/newgame_check.py" "$screen" || fail "the game view does not show the level"
fi
grep -E "New game:|-- tile =" stdout.txt
exit 0
