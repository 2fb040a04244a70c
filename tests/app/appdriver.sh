# Sourced by the tests that drive the program's window as a player does
# (glpicture.sh, newgame.sh): each run has its own X server (keys go to
# whichever window has the focus, and other tests open windows on a shared
# display) with Mesa held to OpenGL 3.2, the program started in a scratch
# folder, and the steps every run shares.
#
#   here=$(cd "$(dirname "$0")" && pwd); source "$here/appdriver.sh"
#   app_own_display ZUL_MYTEST_X "$0" "$@"   # re-runs the script under Xvfb once
#   app_start mytest "$exe" [ARGS...]        # $dir, $pid; the log is $dir/stdout.txt
#   app_skip_intro; ...; app_wait_exit

# Runs the calling script again under its own X server, the first time.
app_own_display() {
    local flag=$1
    shift
    if [[ -z "${!flag:-}" ]]; then
        export "$flag"=1
        exec bash "$(dirname "${BASH_SOURCE[0]}")/../../scripts/with-xvfb.sh" bash "$@"
    fi
}

# Starts the program (with its package, when built) in a scratch folder that
# is removed at exit, with any further arguments; messages of fail name the
# test.
app_start() {
    app_name=$1
    local exe=$2
    shift 2
    export MESA_GL_VERSION_OVERRIDE=3.2 MESA_GLSL_VERSION_OVERRIDE=150
    unset SDL_VIDEODRIVER
    dir=$(mktemp -d)
    pid=
    trap '[[ -n "$pid" ]] && kill -KILL $pid 2>/dev/null; rm -rf "$dir"' EXIT
    cp "$exe" "$dir/vantor"
    local pkg
    pkg="$(dirname "$exe")/vantor.zpf"
    [[ -f "$pkg" ]] && cp "$pkg" "$dir/"
    cd "$dir" || exit 1
    ./vantor -basepath "$dir" -userpath "$dir/user" "$@" &
    pid=$!
}

fail() {
    echo "$app_name: $*"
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

# The first run plays the logo movies, the splash, then the intro cutscene,
# which Escape skips to the title menu. No window manager under Xvfb: the
# pointer over the window and the focus set by hand, then real (XTEST) key
# presses, as a keyboard makes them.
app_skip_intro() {
    wait_log "Playing cutscene 1"
    win=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | tail -1)
    [[ -n "$win" ]] || fail "no window appeared"
    xdotool mousemove --window "$win" 20 20 windowfocus --sync "$win" || fail "cannot focus the window"
    sleep 1
    xdotool key Escape
    wait_log "Cutscene 1 ended"
    sleep 3
}

# Key presses one after another, at a player's pace.
press() {
    for k in "$@"; do
        xdotool key "$k"
        sleep 0.7
    done
}

# From the title menu: the second button is "New game"; on its page a name,
# then the start button (focus wraps to the first button, two steps back is
# start). Returns once the level is loaded.
app_new_game() {
    press Down Down Return
    sleep 1
    press a n a Up Up Up Return
    wait_log "New game: level 1"
}

# Once "quit" was typed: the program must end within 30 s with exit code 0.
app_wait_exit() {
    for _ in $(seq 150); do
        kill -0 $pid 2>/dev/null || break
        sleep 0.2
    done
    kill -0 $pid 2>/dev/null && fail "quit did not end the program"
    wait $pid
    local code=$?
    pid=
    [[ $code -eq 0 ]] || fail "vantor ended with exit code $code"
}

# The pointer to (x, y) in the window's layout units (640 x 480): moved
# against the top-left corner first, then by that many units (the program
# reads relative motion, one unit per pixel at the default sensitivity).
app_point() {
    xdotool mousemove_relative -- -3000 -3000
    sleep 0.2
    xdotool mousemove_relative -- "$1" "$2"
    sleep 0.3
}

# A left click held long enough for a tick to see it.
app_click() {
    xdotool mousedown 1
    sleep 0.25
    xdotool mouseup 1
    sleep 0.5
}

# A real double click: two presses 0.15 s apart, then a second for the
# program to act on it.
app_double_click() {
    xdotool mousedown 1
    sleep 0.15
    xdotool mouseup 1
    sleep 0.15
    xdotool mousedown 1
    sleep 0.15
    xdotool mouseup 1
    sleep 1
}

# A picture of the X screen as $dir/NAME.xwd, when the X server keeps its
# screen in a file (ZUL_XVFB_FBDIR).
app_grab() {
    if [[ -n "${ZUL_XVFB_FBDIR:-}" && -f "$ZUL_XVFB_FBDIR/Xvfb_screen0" ]]; then
        cp "$ZUL_XVFB_FBDIR/Xvfb_screen0" "$dir/$1.xwd"
    fi
}

# The developer's "objdump" must show the east door of level 1 (object 6)
# moving or open; the console stays open.
app_expect_east_door_open() {
    press grave
    xdotool type --delay 40 "developer 1"
    press Return
    xdotool type --delay 40 "objdump 6"
    press Return
    sleep 1
    grep -q "Class: (10, 0, 0)" stdout.txt || fail "object 6 is not the east door"
    grep -qE "Frame: [1-9]" stdout.txt || fail "the east door did not open"
}
