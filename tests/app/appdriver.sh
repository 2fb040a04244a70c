# Sourced by the tests that drive the program's window as a player does:
# each run has its own X server (keys go to whichever window has the focus,
# and other tests open windows on a shared display) with Mesa held to OpenGL
# 3.2, the program started in a scratch folder, and the steps every run
# shares. Every step waits on the program's own state - a log line, or its
# state report (app/testReport.cpp: "-setvar test_report 1" makes it write
# user/testreport.txt each tick) - never on the clock.
#
#   here=$(cd "$(dirname "$0")" && pwd); source "$here/appdriver.sh"
#   app_own_display ZUL_MYTEST_X "$0" "$@"   # re-runs the script under Xvfb once
#   app_start mytest "$exe" [ARGS...]        # $dir, $pid; the log is $dir/stdout.txt
#                                            # (app_user_seed=FOLDER: its copy is the user folder)
#   app_skip_intro; app_new_game; ...; console_quit; app_wait_exit
#
# A failing run names itself and keeps its log, state report, steps and
# pictures (as PNG) in build/test/failed/<test>/ (beside the program's bin
# folder); a passing one removes that folder.

# Runs the calling script again under its own X server, the first time.
app_own_display() {
    local flag=$1
    shift
    if [[ -z "${!flag:-}" ]]; then
        export "$flag"=1
        export ZUL_APP_START=${ZUL_APP_START:-$(date +%s)}
        exec bash "$(dirname "${BASH_SOURCE[0]}")/../../scripts/with-xvfb.sh" bash "$@"
    fi
}

app_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The helpers run by the interpreter itself, not through a version
# manager's launcher in front of it: such a launcher's own start took
# longer than most helpers' work (0.7 s a call on an idle machine), and a
# run calls helpers hundreds of times. Found once: the run under its own
# X server (app_own_display) keeps it.
export app_python=${app_python:-$(command python3 -c 'import sys; print(sys.executable)' 2>/dev/null)}
if [[ -x "$app_python" ]]; then
    python3() { "$app_python" "$@"; }
fi
# The longest any one step is waited for, in seconds (a slower host, such as
# the Windows program under Wine, sets more before sourcing this).
app_wait_limit=${app_wait_limit:-60}
# Until the program's first state report (its first tick), a step may wait
# longer: a dozen programs launched at once on a busy machine (a parallel
# test run) take minutes to set up video and the renderer.
app_start_limit=${app_start_limit:-240}
# The end of a step's wait, in the shell's SECONDS: app_step_end sets "end".
app_step_end() {
    local limit=$app_wait_limit
    [[ -s "${report:-}" ]] || ((limit = limit > app_start_limit ? limit : app_start_limit))
    end=$((SECONDS + limit))
}

# At exit: the program stopped, the scratch folder kept under failed/ when
# the run failed (or always with ZUL_APP_KEEP=1, to look at a good run's
# pictures), then removed.
app_cleanup() {
    local code=$?
    [[ -n "${app_watchdog:-}" ]] && kill "$app_watchdog" 2>/dev/null
    [[ -n "${pid:-}" ]] && kill -KILL "$pid" 2>/dev/null
    if [[ -n "${dir:-}" && -d "$dir" ]]; then
        ((code != 0 || ${ZUL_APP_KEEP:-0} == 1)) && app_keep_failed
        cd / && rm -rf "$dir"
    fi
    exit $code
}

# Where each thread of a program that hangs stands (threads.txt, kept with
# the run's log): its state and kernel stack, then, unless "kernel" is given,
# gdb's backtraces (gdb cannot attach to a process that is already exiting).
app_dump_threads() {
    local t
    for t in /proc/"$pid"/task/*; do
        echo "== $t: $(cat "$t"/stat 2>/dev/null)"
        cat "$t"/stack 2>/dev/null
    done >"$dir/threads.txt" 2>&1
    [[ "${1:-}" != kernel ]] && command -v gdb >/dev/null || return 0
    timeout 120 gdb -p "$pid" -batch -nx -ex "thread apply all bt" >>"$dir/threads.txt" 2>&1
}

# Copies the run's log, report, steps and pictures to the failed folder.
app_keep_failed() {
    [[ -n "${app_failed:-}" ]] || return 0
    rm -rf "$app_failed"
    mkdir -p "$app_failed" || return 0
    cp "$dir"/stdout.txt "$dir"/stderr.txt "$dir"/steps.txt "$dir"/threads.txt "$app_failed/" 2>/dev/null
    cp "$dir"/user/testreport.txt "$app_failed/" 2>/dev/null
    find "$dir" -maxdepth 2 -name 'shot*.png' -exec cp {} "$app_failed/" \; 2>/dev/null
    # The newest pictures only: a long run takes a hundred and more, and
    # each takes seconds to convert.
    local x
    while read -r x; do
        [[ -f "$x" ]] && python3 "$app_here/xwd_png.py" "$x" "$app_failed/$(basename "${x%.xwd}").png" 2>/dev/null
    done < <(ls -t "$dir"/*.xwd 2>/dev/null | head -24)
    if [[ -n "${ZUL_XVFB_FBDIR:-}" && -f "$ZUL_XVFB_FBDIR/Xvfb_screen0" ]]; then
        python3 "$app_here/xwd_png.py" "$ZUL_XVFB_FBDIR/Xvfb_screen0" "$app_failed/last-screen.png" 2>/dev/null
    fi
    echo "$app_name: log and pictures kept in $app_failed"
}

# Starts the program (with its package, when built) in a scratch folder that
# is removed at exit, with its state report on and any further arguments;
# messages of fail name the test.
app_start() {
    app_name=$1
    local exe=$2
    shift 2
    export MESA_GL_VERSION_OVERRIDE=3.2 MESA_GLSL_VERSION_OVERRIDE=150
    unset SDL_VIDEODRIVER
    app_failed=$(cd "$(dirname "$exe")/.." && pwd)/failed/${app_name//[^A-Za-z0-9_-]/-}
    rm -rf "$app_failed"
    dir=$(mktemp -d)
    # What OCR read of a picture, kept for a second look at it (the
    # helpers' readings of pictures not changed since).
    export ZUL_OCR_CACHE=$dir/ocr
    pid=
    report=$dir/user/testreport.txt
    state=
    app_last_button_ms=
    trap app_cleanup EXIT
    cp "$exe" "$dir/vantor"
    # A user folder left by an earlier start (app_user_seed), for a run that
    # starts the program again as a player does.
    if [[ -n "${app_user_seed:-}" ]]; then
        mkdir -p "$dir/user"
        cp -r "$app_user_seed/." "$dir/user/"
    fi
    local pkg
    pkg="$(dirname "$exe")/vantor.zpf"
    [[ -f "$pkg" ]] && cp "$pkg" "$dir/"
    cd "$dir" || exit 1
    # The state report on, and ten frames a second, as on a slow machine:
    # under the software renderers drawing is most of a run's work, and a
    # display that tells its refresh rate would pace the frames by it. The
    # pairs go into the first "-setvar". A run that asks for its own pace
    # keeps it: the program takes the first value a cvar is given on the
    # command line and locks it.
    local args=() a added= ours=(test_report 1 cl_engineFPS 10)
    [[ " $* " == *" cl_engineFPS "* ]] && ours=(test_report 1)
    for a in "$@"; do
        args+=("$a")
        if [[ "$a" == -setvar && -z "$added" ]]; then
            args+=("${ours[@]}")
            added=1
        fi
    done
    [[ -n "$added" ]] || args+=(-setvar "${ours[@]}")
    ./vantor -basepath "$dir" -userpath "$dir/user" "${args[@]}" &
    pid=$!
    app_watch_time_limit
}

# ctest's time limit (ZUL_APP_TIME_LIMIT s, from the test's definition) kills
# the run without a word and keeps nothing: shortly before it, the run fails
# by itself, naming the step it had reached, with its log and pictures kept.
app_watch_time_limit() {
    [[ "${ZUL_APP_TIME_LIMIT:-}" =~ ^[0-9]+$ && -z "${app_watchdog:-}" ]] || return 0
    export ZUL_APP_START=${ZUL_APP_START:-$EPOCHSECONDS}
    local end=$((ZUL_APP_START + ZUL_APP_TIME_LIMIT - 20)) script=$$
    trap 'fail "the time limit of ${ZUL_APP_TIME_LIMIT} s is near; the last step: $(tail -n 1 "$dir/steps.txt" 2>/dev/null)"' USR1
    (
        while ((EPOCHSECONDS < end)); do
            kill -0 "$script" 2>/dev/null || exit 0
            app_nap 1
        done
        kill -USR1 "$script" 2>/dev/null
    ) >/dev/null 2>&1 &
    app_watchdog=$!
}

fail() {
    echo "$app_name: $*"
    step "FAILED: $*"
    # The screen as it was when the run gave up.
    if [[ -n "${ZUL_XVFB_FBDIR:-}" && -f "$ZUL_XVFB_FBDIR/Xvfb_screen0" && -n "${dir:-}" ]]; then
        cp "$ZUL_XVFB_FBDIR/Xvfb_screen0" "$dir/at-failure.xwd" 2>/dev/null
    fi
    # The steps first: a log that long is cut short where it is shown.
    echo "--- the last steps"; tail -n 40 "${dir:-.}/steps.txt" 2>/dev/null
    echo "--- stdout.txt"; cat stdout.txt 2>/dev/null
    echo "--- stderr.txt"; cat stderr.txt 2>/dev/null
    echo "--- last state report"; echo "$state"
    exit 1
}

# A line in steps.txt: what the run did, at which second of the run and
# which tick of the program.
step() {
    local t=$SECONDS tick= reply=${REPLY-}
    [[ -n "${ZUL_APP_START:-}" ]] && t=$((EPOCHSECONDS - ZUL_APP_START))
    st_get tick && tick=$REPLY
    REPLY=$reply
    echo "$t s, tick $tick: $*" >>"$dir/steps.txt"
}

# The waits below poll the program every few milliseconds without a fork:
# on a busy machine a fork (or an exec of sleep) each time takes CPU from
# the program under test and makes each wait react later.
# A pause: a read that times out on a pipe nobody writes to.
exec {app_nap_fd}<> <(:)
app_nap() { read -rt "$1" -u "$app_nap_fd" _ || :; }

# The program still runs. kill -0 is not enough: a program that has ended
# stays a zombie until the shell reaps it, and a shell that runs no other
# command (the waits below fork nothing) may not reap it for good.
app_running() {
    local stat=
    read -r stat 2>/dev/null </proc/"$pid"/stat || return 1
    stat=${stat##*) }
    [[ ${stat%% *} != Z ]]
}

# The program's latest whole state report into $state; false when there is
# none yet (or it was caught half written).
report_read() {
    local text=
    [[ -f "$report" ]] || return 1
    IFS= read -r -d '' text 2>/dev/null <"$report"
    text=${text%$'\n'}
    [[ "${text##*$'\n'}" == end ]] || return 1
    state=$text
}

# The value of a line of the last report read into REPLY ("pointer" gives
# "x y"); false when the report has no such line.
st_get() {
    local re=$'(^|\n)'"$1"$' ([^\n]*)'
    [[ "$state" =~ $re ]] || return 1
    REPLY=${BASH_REMATCH[2]}
}
# Field n (from 1) of a line of the last report into REPLY; false when the
# report has no such line.
st_field() {
    st_get "$1" || return 1
    local -a f
    read -r -a f <<<"$REPLY"
    REPLY=${f[$2 - 1]-}
}
# The same on standard output.
st() {
    st_get "$1" && echo "$REPLY"
}
# The value of a line into REPLY, empty when the report has none: what
# "$(st KEY)" gives, without the fork of a command substitution (the
# driver's steps use it many times a second).
st_val() {
    st_get "$1" || REPLY=
}

# Waits up to app_wait_limit s (app_step_end) until the command (run on each
# new report) succeeds.
#   wait_until "what is waited for" COMMAND [ARGS...]
wait_until() {
    local what=$1 end
    shift
    app_step_end
    while ((SECONDS < end)); do
        if report_read && "$@"; then
            return 0
        fi
        app_running || fail "the program ended while waiting for: $what"
        app_nap 0.02
    done
    fail "timed out waiting for: $what"
}

# Predicates over the last report.
state_is() {
    st_get "$1" || REPLY=
    [[ "$REPLY" == "$2" ]]
}
state_matches() {
    st_get "$1" || REPLY=
    [[ "$REPLY" =~ $2 ]]
}
# The input the program was sent is all taken by its ticks, and at least
# $1 events more than $2 came.
input_taken() {
    local q h
    st_get input || REPLY=
    read -r q h <<<"$REPLY"
    ((q == h && q >= $2 + $1))
}

# Waits for a line in the log (up to app_wait_limit s, app_step_end).
wait_log() {
    local end
    app_step_end
    while ((SECONDS < end)); do
        grep -q -- "$1" stdout.txt 2>/dev/null && return 0
        app_running || fail "the program ended while waiting for: $1"
        app_nap 0.05
    done
    fail "no \"$1\" in the log"
}

# How many log lines hold $1, into REPLY.
log_count() {
    REPLY=$(grep -c -- "$1" stdout.txt 2>/dev/null)
    REPLY=${REPLY:-0}
}
# Waits up to 60 s until a log line has appeared n times.
wait_count() {
    for _ in {1..300}; do
        log_count "$1"
        ((REPLY >= $2)) && return 0
        kill -0 $pid 2>/dev/null || fail "the program ended while waiting for: $1 ($2)"
        app_nap 0.2
    done
    fail "\"$1\" did not appear $2 times in the log"
}
# Waits for a state: wait_state KEY VALUE, e.g. wait_state loop 0.
wait_state() {
    wait_until "$1 = $2" state_is "$1" "$2"
}

# The predicates that wait_until polls fork nothing (no "$(st ...)"): a
# fork each poll costs the machine more than the program's own frames.
tick_past() { st_get tick && ((REPLY >= $1)); }
frame_past() { st_get frame && ((REPLY >= $1)); }

# Waits until the program has drawn n more frames (a picture shows the state
# it had when the wait began).
wait_frames() {
    wait_until "a report" true
    local f
    st_val frame
    f=$((REPLY + $1))
    wait_until "frame $f" frame_past "$f"
}

# Waits for ms milliseconds of the program's game clock (60 tics a second;
# a tic is never shorter than its time): for steps the game itself times,
# such as a double click's window running out.
wait_game_ms() {
    wait_until "a report" true
    local t
    st_val tick
    t=$((REPLY + ($1 * 60 + 999) / 1000))
    wait_until "tick $t" tick_past "$t"
}

# Sends an input (a command with its arguments) and waits until the program
# has taken it: at least n more events queued for the game, all handled.
#   send_input N COMMAND [ARGS...]
send_input() {
    local n=$1
    shift
    wait_until "a report" true
    local q
    st_val input
    q=${REPLY%% *}
    "$@" || fail "cannot send: $*"
    wait_until "the program to take: $*" input_taken "$n" "$q"
    # A mouse button's edge: the program's clock when it had taken it (at
    # or after the events' own times), for app_click_gap.
    if [[ " $* " =~ \ (click|mousedown|mouseup)\  ]] && st_get clock; then
        app_last_button_ms=${REPLY/./}
    fi
}

# Key presses to the game or menu, each taken before the next.
press() {
    local k
    for k in "$@"; do
        step "key $k"
        send_input 2 xdotool key "$k"
    done
}

# The window, waited for; the pointer over it and the focus set by hand (no
# window manager under Xvfb): then real (XTEST) input, as devices make it.
app_focus_window() {
    local end
    app_step_end
    win=
    while ((SECONDS < end)); do
        win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -1)
        [[ -n "$win" ]] && break
        app_running || fail "the program ended before its window appeared"
        app_nap 0.05
    done
    [[ -n "$win" ]] || fail "no window appeared"
    app_win_w=
    xdotool mousemove --window "$win" 20 20 windowfocus --sync "$win" || fail "cannot focus the window"
}

# The first run plays the logo movies, the splash, then the intro cutscene;
# Escape skips the movies and the intro, clicks the splash, as a player
# skips them; returns once the title page has the focus on its first button.
app_skip_intro() {
    wait_log "Playing cutscene 64"
    app_focus_window
    # Escape ends each logo movie; one that has ended by itself is passed.
    local n
    for n in 64 65 66; do
        wait_log "Playing cutscene $n"
        grep -q "Cutscene $n ended" stdout.txt || send_input 1 xdotool key Escape
        wait_log "Cutscene $n ended"
    done
    wait_log "Menu page 11"
    # A click takes the splash on to its next picture or to its end, as a
    # player's does; the intro follows it.
    local _
    for _ in {1..8}; do
        grep -q "Playing cutscene 1" stdout.txt && break
        step "click through the splash"
        app_mouse click 1
    done
    wait_log "Playing cutscene 1"
    # A last click may have ended the intro already.
    if ! grep -q "Cutscene 1 ended" stdout.txt; then
        step "skip the intro"
        xdotool key Escape
    fi
    wait_log "Cutscene 1 ended"
    app_wait_title
}

# The title menu shown and taking keys.
app_wait_title() {
    wait_until "the title menu" title_shown
}
title_shown() { state_is loop 9 && state_is menu "1 2"; }

# The menu's focused widget, waited for: menu_focus ID.
menu_focus() {
    wait_until "focus on widget $1" state_matches focus "^$1( |\$)"
}

# The menus give the focus to the widget under the pointer when a page is
# shown: the pointer rests in the top-left corner, over no button, so that
# the keys alone move the focus.
park_pointer() {
    app_point 5 5
}
# Down pressed on a menu page until the focused widget reads the label.
focus_label() {
    local _
    for _ in {1..20}; do
        report_read
        st_val focus
        [[ "$REPLY" == *"$1"* ]] && return 0
        press Down
    done
    fail "no widget \"$1\" on the page"
}

# From the game view: the in-game menu opened with Escape, LABEL chosen
# with Return.
app_ingame_menu() {
    park_pointer
    press Escape
    wait_state menu "1 3"
    focus_label "$1"
    press Return
}

# From the title menu: the options page read back (its part BOX of the
# screen, "x0 y0 x1 y1"), invert freelook (the controls tab's last entry,
# one step up from the tab row) switched on, and back to the title menu.
app_options_invert_freelook() {
    focus_label Options
    press Return
    wait_state menu "1 4"
    app_grab options
    # The 640 x 480 page stretched to a wide screen squeezes its letters:
    # OCR then reads "Audio" as "Audia", so the tab is known by its stem.
    # shellcheck disable=SC2086
    app_ocr options $1 "Video" "Audi" "Key bindings"
    focus_label Controls
    press Up
    wait_state focus "0 Off"
    press Right
    wait_state focus "0 On"
    press Escape
    wait_state menu "1 2"
}

# From the title menu: the second button is "New game"; on its page a name,
# then the start button (focus wraps to the first button, three steps back is
# start). Returns once the level is loaded and the game view runs.
app_new_game() {
    # The pointer off the buttons (the page gives the focus to the button
    # under it), then Down until "New game" has the focus, wherever the
    # focus starts on this screen size.
    app_point 5 5
    local _
    for _ in 1 2 3 4 5 6 7; do
        state_matches focus "^2( |\$)" && break
        press Down
    done
    menu_focus 2
    press Return
    wait_state menu "1 5"
    press a n a Up Up Up
    menu_focus 50
    press Return
    wait_log "New game: level 1"
    app_wait_game
}

# The game view running (mode loop 0) with the menu gone; then a few frames
# for its picture.
app_wait_game() {
    wait_until "the game view" game_shown
    wait_frames 3
}
game_shown() { state_is loop 0 && state_matches menu '^0' && ! state_is player -1; }

# A field of the player's line in the state report: 1 level, 2-3 tile,
# 4-5 place (1/256 tile), 6 heading (1/256 turn), 7 height, 8-9 body and eye
# pitch.
player_field() { st_field player "$1" && echo "$REPLY"; }
# The player turned to a heading (1/256 turn) with mouse look: switched on
# with the middle button, the pointer moved sideways until the heading is
# there, switched off again.
heading_off() {
    local d=$((($1 - $(player_field 6) + 384) % 256 - 128))
    echo "$d"
}
turn_to() {
    wait_until "a report" true
    step "mouse look on"
    send_input 2 xdotool click 2
    wait_state mouselook 1
    local try d
    for try in {1..40}; do
        report_read
        d=$(heading_off "$1")
        step "heading $(player_field 6), off by $d"
        ((d == 0)) && break
        local q
        st_val input
        q=${REPLY%% *}
        xdotool mousemove_relative -- $((d * 6)) 0
        wait_until "the motion taken" input_taken 1 "$q"
        wait_frames 2
    done
    step "mouse look off"
    send_input 2 xdotool click 2
    wait_state mouselook 0
    ((d == 0)) || fail "could not turn to heading $1"
}
# True once the player stands at least $3 (1/256 tile) from ($1, $2).
moved_from() {
    local dx dy
    st_field player 4 || REPLY=0
    dx=$((REPLY - $1))
    st_field player 5 || REPLY=0
    dy=$((REPLY - $2))
    ((dx * dx + dy * dy >= $3 * $3))
}
# The player at rest (a walk glides on after its key is let go, a new game
# settles onto the floor): the same place, height and pitch over ten ticks.
wait_still() {
    local place tick
    for _ in {1..100}; do
        wait_until "a report" true
        st_val player
        place=$REPLY
        st_val tick
        tick=$REPLY
        wait_until "tick $((tick + 10))" tick_past $((tick + 10))
        st_val player
        [[ "$REPLY" == "$place" ]] && break
    done
    st_val player
    step "player $REPLY"
}
# The view at rest, seen in the picture: after wait_still the drawn eye can
# take a few ticks more to settle than the report's place and height show,
# and two runs whose pictures are compared must both wait for it. The lower
# part of the 3D view (the nearest floor moves most) is grabbed until two
# grabs twenty ticks apart agree; a view that keeps moving is waited for 15
# times at most.
#   wait_view_still [LEFT TOP RIGHT BOTTOM]   (fractions of the screen)
wait_view_still() {
    local box=("$@") tick
    ((${#box[@]})) || box=(0.14 0.45 0.9 0.66)
    [[ -n "${ZUL_XVFB_FBDIR:-}" && -f "$ZUL_XVFB_FBDIR/Xvfb_screen0" ]] || return 0
    wait_frames 3
    cp "$ZUL_XVFB_FBDIR/Xvfb_screen0" "$dir/.view-a.xwd"
    for _ in {1..15}; do
        st_val tick
        tick=$REPLY
        wait_until "tick $((tick + 20))" tick_past $((tick + 20))
        wait_frames 3
        cp "$ZUL_XVFB_FBDIR/Xvfb_screen0" "$dir/.view-b.xwd"
        if python3 "$app_here/xwd_same.py" "$dir/.view-a.xwd" "$dir/.view-b.xwd" "${box[@]}"; then
            step "the view at rest"
            rm -f "$dir/.view-a.xwd" "$dir/.view-b.xwd"
            return 0
        fi
        mv "$dir/.view-b.xwd" "$dir/.view-a.xwd"
    done
    step "the view still changes: going on"
    rm -f "$dir/.view-a.xwd"
}
# True once the heading differs from $1 by at least $2 (1/256 turn).
turned_from() {
    st_field player 6 || REPLY=0
    local d=$(((REPLY - $1 + 256) % 256))
    ((d > 128)) && d=$((256 - d))
    ((d >= $2))
}
# "w" (or the key given) held until the player has walked half a tile, then
# the glide waited out: a place logged mid-glide would count the rest of this
# walk's way in the next one's.
walk() {
    local key=${1:-w}
    wait_until "a report" true
    local x y
    x=$(player_field 4)
    y=$(player_field 5)
    step "hold $key"
    send_input 1 xdotool keydown "$key"
    wait_until "the player to walk" moved_from "$x" "$y" 128
    send_input 1 xdotool keyup "$key"
    wait_still
}
# The player's place logged by "player_pos" (walk_check.py reads them).
positions=0
log_position() {
    console_run player_pos
    positions=$((positions + 1))
    wait_until "player_pos to log place $positions" positions_logged
}
positions_logged() { (($(grep -c "pos = (" stdout.txt) >= positions)); }

# Console commands as a player types them: the console opened with the
# grave key, each line typed and run (the console counts the lines it ran),
# the console closed again.
console_open() {
    wait_until "a report" true
    if ! state_matches console "^1 "; then
        step "open the console"
        xdotool key grave
        wait_until "the console open" state_matches console "^1 "
    fi
}
console_close() {
    step "close the console"
    xdotool key grave
    wait_until "the console closed" state_matches console "^0 "
}
console_ran() { st_field console 2 && ((REPLY >= $1)); }
# The lines run with the console left open.
console_lines() {
    console_open
    local line n
    for line in "$@"; do
        n=$(($(st console | cut -d' ' -f2) + 1))
        step "console: $line"
        xdotool type --delay 20 "$line"
        xdotool key Return
        wait_until "the console to run: $line" console_ran "$n"
    done
}
console_run() {
    console_lines "$@"
    console_close
}
# "quit" typed at the console; app_wait_exit follows.
console_quit() {
    console_open
    step "console: quit"
    xdotool type --delay 20 quit
    xdotool key Return
}

# Once quit was asked for: the program must end within app_exit_limit s
# with exit code 0 (shutting down on a busy machine is slow); a program that
# hangs keeps where its threads stand.
app_exit_limit=${app_exit_limit:-240}
app_wait_exit() {
    local end=$((SECONDS + app_exit_limit))
    while ((SECONDS < end)); do
        app_running || break
        app_nap 0.05
    done
    if app_running; then
        app_dump_threads
        fail "quit did not end the program"
    fi
    # Ended but with threads still being torn down: where they stand, kept
    # should the wait below run into the time limit.
    local tasks=(/proc/"$pid"/task/*)
    ((${#tasks[@]} > 1)) && app_dump_threads kernel
    wait "$pid"
    local code=$?
    pid=
    [[ $code -eq 0 ]] || fail "vantor ended with exit code $code"
    step "ended with exit code 0"
}

# The pointer to (x, y) in the window's layout units (640 x 480). The program
# reads relative motion only (one unit per pixel at the default sensitivity,
# but an X pointer at the screen's edge travels short): the motion is sent,
# the pointer the program reports read back, and the rest sent until it is
# there.
# The pointer moves in 640 x 480 layout units stretched over the window: a
# motion of D units is D * size / units pixels, taken toward zero so that it
# never passes the target, and at least one pixel.
#   layout_to_pixels D SIZE UNITS
layout_to_pixels() {
    local p=$(($1 * $2 / $3))
    ((p == 0 && $1 > 0)) && p=1
    ((p == 0 && $1 < 0)) && p=-1
    echo "$p"
}
app_window_size() {
    [[ -n "${app_win_w:-}" ]] && return 0
    local WIDTH= HEIGHT=
    eval "$(xdotool getwindowgeometry --shell "$win" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
    [[ -n "$WIDTH" && -n "$HEIGHT" ]] || fail "cannot read the window's size"
    app_win_w=$WIDTH app_win_h=$HEIGHT
}
app_point() {
    step "point at $1 $2"
    wait_until "a report" true
    app_window_size
    local x y try
    for try in {1..20}; do
        st_val pointer
        read -r x y <<<"$REPLY"
        ((x == $1 && y == $2)) && return 0
        xdotool mousemove_relative -- "$(layout_to_pixels $(($1 - x)) "$app_win_w" 640)" \
            "$(layout_to_pixels $(($2 - y)) "$app_win_h" 480)"
        # A round trip to the X server after the motion: once it returns, the
        # server has made the motion's events and sent them on, so three
        # frames after the newest report the program has pumped all of them.
        # Only then is the pointer read again: a correction sent while part
        # of a motion was still on its way through a busy server added up
        # with it, and the click landed a button or more further on.
        xdotool getmouselocation >/dev/null || fail "the X server does not answer"
        report_read
        st_val frame
        wait_until "the motion to be taken" motion_settled $((REPLY + 3))
    done
    fail "the pointer did not reach ($1, $2): it is at ($x, $y)"
}
motion_settled() {
    local q h
    frame_past "$1" && st_get input && read -r q h <<<"$REPLY" && ((q == h))
}

# The pointer on a point of a region given in the region's own units: the
# report's line for it ("view", "mfd0", "mfd1") tells where the region is
# drawn in layout units, which depends on the window's shape, and its
# rectangle in its own units. The game view's rectangle is (28, 24)-(296,
# 132) in the normal view; an MFD's point is given from its screen's corner.
#   app_point_view X Y
#   app_point_mfd M DX DY
app_point_region() {
    local l t r b cl ct cr cb
    region_read "$1"
    ((${4:-0})) && set -- "$1" $(($2 + cl)) $(($3 + ct))
    app_point $((l + ($2 - cl) * (r - l) / (cr - cl))) $((t + ($3 - ct) * (b - t) / (cb - ct)))
}
app_point_view() { app_point_region view "$1" "$2"; }
app_point_mfd() { app_point_region "mfd$1" "$2" "$3" 1; }
region_known() { st_get "$1" && [[ "$REPLY" =~ ^-?[0-9]+( -?[0-9]+){7}$ ]]; }
# The report's line for a region into the caller's l t r b cl ct cr cb.
region_read() {
    wait_until "a report with the $1" region_known "$1"
    st_val "$1"
    read -r l t r b cl ct cr cb <<<"$REPLY"
}

# Where the pointer is in the window's pixels (the layout stretches over
# the window), for a check of the picture under it.
pointer_pixels() {
    app_window_size
    local x y
    st_val pointer
    read -r x y <<<"$REPLY"
    echo "$((x * app_win_w / 640)) $((y * app_win_h / 480))"
}
# A point of the screen's pixels in the game view's own units (the inverse
# of app_point_view with pointer_pixels), for an object found in a picture.
pixels_to_view() {
    app_window_size
    local l t r b cl ct cr cb
    region_read view
    local x=$(($1 * 640 / app_win_w)) y=$(($2 * 480 / app_win_h))
    echo "$((cl + (x - l) * (cr - cl) / (r - l))) $((ct + (y - t) * (cb - ct) / (b - t)))"
}

# The pointer onto an object of the game view near (x, y), for a click on
# it: the player first waited to rest (a click picks from the view as it is
# when the click is taken, so the view must not move between), then the
# pointer moved there until the state report's "under" line - the pick a
# click at the pointer makes, 0 while the view moves - names an object whose
# name matches the pattern (any object when none is given). When (x, y)
# misses, points a few units around it are tried: the player's place may
# differ a little from run to run. (x, y) are in the view's own units
# (app_point_view). Returns with the pointer on it.
#   app_point_object X Y [NAME-PATTERN]
# The offsets tried around the point ("dx dy"); a run on a window of
# another shape than the one its places were taken on sets a wider set (the
# view's shape follows the window's, so objects stand a few units away).
app_object_offsets=${app_object_offsets:-"0,0 0,2 2,0 -2,0 0,-2 0,3 3,0 -3,0 0,-3 3,3 -3,3 3,-3 -3,-3"}
app_point_object() {
    wait_still
    local d dx dy try
    for d in $app_object_offsets; do
        d=${d/,/ }
        read -r dx dy <<<"$d"
        app_point_view $(($1 + dx)) $(($2 + dy))
        for try in 1 2 3; do
            # The report of the tick that took the motion picked at the new place.
            wait_frames 1
            if object_under "${3:-}"; then
                st_val under
                step "under the pointer: $REPLY"
                return 0
            fi
            st_val under
            [[ "$REPLY" == 0 ]] || break
            # The view moved again: the pick waits for it to rest.
            wait_still
        done
    done
    fail "no object${3:+ \"$3\"} under the pointer near ($1, $2): under $(st under), player $(st player)"
}
object_under() {
    local id name
    st_val under
    read -r id name <<<"$REPLY"
    ((id > 0)) && [[ -z "$1" || "$name" =~ $1 ]]
}

# The pointer on a point of the menu page (640 x 480 page units): the page is
# drawn at one scale and centred, so on a window that is not 4 : 3 its units
# are not the layout's. Steps the layout point until the reported page point
# is within a unit of the target (one layout unit may span more than one
# page unit).
app_point_page() {
    step "point at page $1 $2"
    wait_until "a report" true
    local try px py lx ly
    for try in {1..12}; do
        st_val page
        read -r px py <<<"$REPLY"
        if ((px - $1 <= 1 && $1 - px <= 1 && py - $2 <= 1 && $2 - py <= 1)); then
            return 0
        fi
        st_val pointer
        read -r lx ly <<<"$REPLY"
        app_point $((lx + $1 - px)) $((ly + $2 - py))
    done
    fail "the pointer did not reach page point ($1, $2): it is at ($px, $py)"
}

# Mouse button edges, each taken by a tick of the program (which reads the
# buttons after taking its input) before the next: a click and a double click, each apart from the run's last click
# by more than the game's double click time (500 ms), which would else join
# them.
app_mouse() {
    send_input 1 xdotool "$@"
}
# Keeps a click apart from the run's last mouse button edge by 1.1 s of the
# program's clock: a click already that far from it goes out at once. The
# first click of a program waits 1.1 s of the game's time, as the game may
# not take clicks as soon as it shows.
clock_past() { st_get clock && ((${REPLY/./} >= $1)); }
app_click_gap() {
    if [[ -z "${app_last_button_ms:-}" ]]; then
        wait_game_ms 1100
        return
    fi
    wait_until "1.1 s after the last click" clock_past $((app_last_button_ms + 1100))
}
# A click on a button that ends the program (the title menu's Quit): the
# program may be gone before the release is taken; app_wait_exit follows.
app_click_to_quit() {
    step "click to quit"
    app_click_gap
    app_mouse mousedown 1
    xdotool mouseup 1 || true
}
# A click on an object of the game view (app_point_object X Y [NAME]): the
# pointer put on it after the wait that keeps the click apart from the last
# one, right before the button goes down, so the view has no time to move.
app_click_object() {
    step "click on an object"
    app_click_gap
    app_point_object "$@"
    app_mouse mousedown 1
    app_mouse mouseup 1
}
app_click() {
    step "click"
    app_click_gap
    app_mouse mousedown 1
    app_mouse mouseup 1
}
# The two clicks go out together, as a hand makes them: the program judges
# the double click by the events' own times, however late it reads them.
app_double_click() {
    step "double click"
    app_click_gap
    send_input 4 xdotool click --repeat 2 --delay 30 1
}
# The inventory panel in picture NAME: its box in screen pixels into
# "panel", its picture for OCR as NAME-panel.png.
find_panel() {
    app_grab "$1"
    [[ -f "$dir/$1.xwd" ]] || fail "no picture of the screen (ZUL_XVFB_FBDIR)"
    panel=$(python3 "$app_here/inventorytext_panel.py" "$dir/$1.xwd" "$dir/$1-panel.png") || fail "picture $1: $panel"
    step "panel of $1 at $panel"
}
# The pointer on a point of the screen's pixels.
point_pixels() {
    app_window_size
    app_point $(($1 * 640 / app_win_w)) $(($2 * 480 / app_win_h))
}
# A picture of the X screen as $dir/NAME.xwd, when the X server keeps its
# screen in a file (ZUL_XVFB_FBDIR), once the program has drawn and shown the
# state it is in (FRAMES frames on, 3 unless given; 0 when the caller waited).
#   app_grab NAME [FRAMES]
app_grab() {
    (("${2:-3}" > 0)) && wait_frames "${2:-3}"
    step "picture $1"
    if [[ -n "${ZUL_XVFB_FBDIR:-}" && -f "$ZUL_XVFB_FBDIR/Xvfb_screen0" ]]; then
        cp "$ZUL_XVFB_FBDIR/Xvfb_screen0" "$dir/$1.xwd"
    fi
}

# The east door of level 1 (object 6) must open: the state report lists it
# among the doors standing open or moving. It closes again by itself some
# seconds of the game's time later, so the report is watched, not asked once.
app_expect_east_door_open() {
    wait_until "the east door open" door_open 6
}
door_open() {
    st_get doors || REPLY=
    [[ " $REPLY " == *" $1 "* ]]
}

# The text in a part of a picture taken by app_grab, read back with OCR
# (tesseract), must hold each label (case ignored); the part is given in
# screen pixels.
#   app_ocr NAME x0 y0 x1 y1 LABEL...
app_ocr() {
    local name=$1 x0=$2 y0=$3 x1=$4 y1=$5
    shift 5
    local picture=$dir/$name.xwd
    [[ -f "$picture" ]] || picture=$dir/$name.png
    [[ -f "$picture" ]] || fail "no picture $name to read"
    python3 "$app_here/xwd_png.py" "$picture" "$dir/$name-text.png" "$x0" "$y0" "$x1" "$y1" ||
        fail "cannot crop picture $name"
    ocr_expect "$dir/$name-text.png" "picture $name" "" "$@"
    step "read $name: $*"
}
# A PNG read with OCR (its text kept beside it as .txt): each label must be
# in the text, or the run fails naming WHAT.
#   ocr_expect PNG WHAT "TESSERACT OPTIONS" LABEL...
# The text OCR reads in a picture: ocr_text PNG [TESSERACT-OPTIONS].
ocr_text() {
    # One thread: on a busy machine tesseract's worker threads wait on each
    # other for minutes.
    # shellcheck disable=SC2086
    OMP_THREAD_LIMIT=1 tesseract "$1" - ${2:-} 2>/dev/null
}
ocr_expect() {
    local png=$1 what=$2 options=$3 text label
    shift 3
    text=$(ocr_text "$png" "$options")
    # A picture carries no resolution, and the one OCR guesses from the
    # letters' size misreads some window sizes' menus ("Audia" on 1024 x
    # 768, the title's buttons on 1920 x 1080 not at all); a missed label
    # gets a second reading at a given resolution.
    for label in "$@"; do
        grep -qiF -- "$label" <<<"$text" && continue
        text+=$'\n'$(ocr_text "$png" "$options --dpi 150")
        break
    done
    echo "$text" >"${png%.png}.txt"
    for label in "$@"; do
        grep -qiF -- "$label" <<<"$text" || fail "$what does not read \"$label\" (read: $(tr '\n' ' ' <<<"$text"))"
    done
}

# The log holds no warning and no error: the program's messages carry no
# level mark (warnings differ from other lines only by their console
# colour), so the log is searched for the forms its warnings and errors
# take: the words of failure the engine, the shell and the classic game use,
# the empty hook slots, resource id collisions and missing script
# functions; an error also lands in stderr.txt, which must stay empty (the
# sanitizers report there too).
app_expect_clean_log() {
    local forms='warning|error|fail|unable|unknown command|unknown symbol|unsupported|not found|not installed|is not set|could not|couldn.t|cannot|can.t|collision|no function declared|missing|invalid|refused|truncated|skipped|falling back|solid tile|no object locations'
    local bad
    bad=$(grep -inE "$forms" stdout.txt)
    [[ -z "$bad" ]] || fail "warnings or errors in the log:
$bad"
    [[ -s stderr.txt ]] && fail "stderr.txt is not empty"
    return 0
}

# The game view's box in the screen's pixels ("x0 y0 x1 y1").
view_pixels_box() {
    app_window_size
    local l t r b cl ct cr cb
    region_read view
    echo "$((l * app_win_w / 640)) $((t * app_win_h / 480)) $((r * app_win_w / 640)) $((b * app_win_h / 480))"
}
# The panels on the wall right of the start room's east doorway, found as a
# player finds them from the start, the doorway behind: turned round to the
# right with mouse look, in bursts of motion each taken and drawn, until the
# doors (brown) have passed the middle of the view and stand left of it;
# the flat green pictures right of them are then found in picture NAME.
# wall_panels holds their middles in the view's own units, left to right:
# the keypad beside the doors, the wire puzzle panel right of it.
#   app_find_wall_panels NAME
app_find_wall_panels() {
    local name=$1 box where= try q
    box=$(view_pixels_box)
    step "mouse look on"
    send_input 2 xdotool click 2
    wait_state mouselook 1
    for try in {1..40}; do
        app_grab "$name"
        [[ -f "$dir/$name.xwd" ]] || fail "no picture of the screen (ZUL_XVFB_FBDIR)"
        # shellcheck disable=SC2086
        where=$(python3 "$app_here/wallpanel_find.py" "$dir/$name.xwd" $box doors) || fail "picture $name: $where"
        step "the doors: $where"
        [[ "$where" == left ]] && break
        st_val input
        q=${REPLY%% *}
        # Big turns until the doors show, smaller ones while they cross.
        xdotool mousemove_relative -- "$([[ "$where" == middle ]] && echo 60 || echo 120)" 0
        wait_until "the turn taken" input_taken 1 "$q"
        wait_frames 2
    done
    step "mouse look off"
    send_input 2 xdotool click 2
    wait_state mouselook 0
    [[ "$where" == left ]] || fail "the east doorway did not come into view"
    wait_still
    app_grab "$name"
    local found x y
    # shellcheck disable=SC2086
    found=$(python3 "$app_here/wallpanel_find.py" "$dir/$name.xwd" $box panels) || fail "picture $name: $found"
    wall_panels=()
    while read -r x y; do
        [[ -n "$x" ]] && wall_panels+=("$(pixels_to_view "$x" "$y")")
    done <<<"$found"
    step "panels on the wall (view units): ${wall_panels[*]:-none}"
    ((${#wall_panels[@]} > 0)) || fail "no panel on the wall beside the doorway in picture $name"
}
