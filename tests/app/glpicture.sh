#!/usr/bin/env bash
# The program on the "opengl" back end (or the family named by the second
# argument, "vulkan") driven as a player drives it: under an X server (Xvfb)
# with Mesa held to OpenGL 3.2, keys sent to its window toggle
# the console and type "stat", "screenshot" and "quit". The screenshot, and
# the X screen itself, must show the console over the title menu: its panel
# (a dark green tint), its bright green edge line, the red and yellow version
# lines, its text, and the menu below it; the program must end with exit
# code 0.
set -u
exe=$1
family=${2:-opengl}
here=$(cd "$(dirname "$0")" && pwd)
# Its own X server: other programs on a shared one (tests run in parallel)
# would take the keyboard and cover the screen.
if [[ -z "${ZUL_GLPICTURE_X:-}" ]]; then
    export ZUL_GLPICTURE_X=1
    exec bash "$here/../../scripts/with-xvfb.sh" bash "$0" "$@"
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
./vantor -basepath "$dir" -userpath "$dir/user" -setvar r_rhirenderfamily "$family" &
pid=$!

fail() {
    echo "glpicture: $*"
    echo "--- stdout.txt"; cat stdout.txt 2>/dev/null
    echo "--- stderr.txt"; cat stderr.txt 2>/dev/null
    exit 1
}

wait_log() {
    for _ in $(seq 300); do
        grep -q "$1" stdout.txt 2>/dev/null && return 0
        kill -0 $pid 2>/dev/null || fail "the program ended while waiting for: $1"
        sleep 0.2
    done
    fail "no \"$1\" in the log"
}
# The first run plays the logo movies, the splash, then the intro cutscene,
# which Escape skips to the title menu. No window manager under Xvfb: the
# pointer over the window and the focus set by hand, then real (XTEST) key
# presses, as a keyboard makes them.
wait_log "Playing cutscene 1"
win=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | tail -1)
[[ -n "$win" ]] || fail "no window appeared"
xdotool mousemove --window "$win" 20 20 windowfocus --sync "$win" || fail "cannot focus the window"
sleep 1
xdotool key Escape
wait_log "Cutscene 1 ended"
sleep 3
xdotool key grave
sleep 1
xdotool type --delay 40 stat
xdotool key Return
sleep 1
xdotool type --delay 40 screenshot
xdotool key Return
shot=
for _ in $(seq 100); do
    shot=$(find "$dir" -name 'shot*.png' -size +0 | head -1)
    [[ -n "$shot" ]] && break
    sleep 0.2
done
[[ -n "$shot" ]] || fail "no screenshot was saved"
sleep 1 # written whole
# What the X server shows: the window covers the screen.
screen=
if [[ -n "${ZUL_XVFB_FBDIR:-}" && -f "$ZUL_XVFB_FBDIR/Xvfb_screen0" ]]; then
    screen=$dir/screen.xwd
    cp "$ZUL_XVFB_FBDIR/Xvfb_screen0" "$screen"
fi
xdotool type --delay 40 quit
xdotool key Return
for _ in $(seq 150); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.2
done
kill -0 $pid 2>/dev/null && fail "quit did not end the program"
wait $pid
code=$?
pid=
[[ $code -eq 0 ]] || fail "vantor ended with exit code $code"
case $family in
    vulkan) started="Vulkan Initialized" ;;
    *) started="OpenGL Initialized" ;;
esac
grep -q "$started" stdout.txt || fail "no \"$started\" in the log"
grep -q "Falling back" stdout.txt && fail "the chosen back end did not start"
grep -qE "Unknown command: (stat|screenshot|quit)" stdout.txt && fail "a typed command was not known"
grep -q "List of stats" stdout.txt || fail "stat listed nothing"
python3 "$here/glpicture_check.py" "$shot" || fail "the screenshot is not the expected picture"
if [[ -n "$screen" ]]; then
    python3 "$here/glpicture_check.py" "$screen" || fail "the X screen does not show the expected picture"
fi
exit 0
