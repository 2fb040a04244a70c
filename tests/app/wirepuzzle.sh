#!/usr/bin/env bash
# A wire puzzle solved as a player solves it: under an X server (Xvfb) with
# Mesa held to OpenGL 3.2, a new game is started; the player turns round to
# the east doorway behind the start, and the wire puzzle panel on the wall
# there (right of the keypad beside the doors, found in the picture) is
# clicked (the message line, logged as "Message: ...", names it) and used
# with a real double click: the puzzle opens in the right MFD, where the
# keypad's panel opens, on the screens' black (wirepuzzle_check.py). Its default
# wires are moved onto their targets by clicks on the terminals, three
# moves of two clicks each; the meter then passes its threshold and the
# panel's trap opens the east door (door 5 of the level description, object
# 6) and shows its message. The state report must then list the door open
# or moving. Then "quit" must end the program with exit code 0.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_WIREPUZZLE_DISPLAY "$0" "$@"
app_start wirepuzzle "$exe" -setvar r_rhirenderfamily opengl sensitivity 50
grab() {
    app_grab "$1"
    [[ -n "${ZUL_WIREPUZZLE_KEEP:-}" && -f "$dir/$1.xwd" ]] && cp "$dir/$1.xwd" "$ZUL_WIREPUZZLE_KEEP/"
    return 0
}
# A terminal of the puzzle board on the right MFD: column 0 left, 1 right;
# rows from 0 at the top. The board's terminals stand at MFD x 13 and 61,
# its rows 7 units apart from y 18.
terminal() {
    app_point_mfd 1 "$((13 + 48 * $1))" "$((18 + 7 * $2))"
    app_click
}
app_skip_intro
app_new_game
app_find_wall_panels before
((${#wall_panels[@]} >= 2)) || fail "the keypad and the wire puzzle panel are not both on the wall"
# The wire puzzle panel is the rightmost picture on the wall.
app_click_object ${wall_panels[-1]} "Wire panel"
wait_log "Message: Wire panel"
app_double_click
grab open
if [[ -f "$dir/open.xwd" ]]; then
    python3 "$here/wirepuzzle_check.py" "$dir/open.xwd" ||
        fail "the wire puzzle's board was not shown on the right MFD's black"
fi
# The default wires (left, right): (1, 4) (2, 0) (3, 2) (5, 5); the targets
# (0, 2) (1, 5) (2, 0) (5, 1). The meter reads the score plus some noise,
# anew each frame, so the puzzle may pass its threshold, and the door open,
# before the last move: the clicks stop there, so that the door is looked
# at before it closes again.
solved() { grep -q "Message: The wires open the east door." stdout.txt; }
for click in "0 3" "0 0" "1 4" "1 5" "1 4" "1 1"; do
    solved && break
    # shellcheck disable=SC2086
    terminal $click
done
wait_log "Message: The wires open the east door."
grab solved
app_expect_east_door_open
console_quit
app_wait_exit
exit 0
