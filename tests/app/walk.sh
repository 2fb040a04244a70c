#!/usr/bin/env bash
# The player walks and turns in the demo level as a player does it: under an
# X server (Xvfb) with Mesa held to OpenGL 3.2, a new game is started; "w"
# held walks ahead; the middle button (the enhanced layout's mouse look
# switch) and a sideways pointer motion turn the player, and walking again
# goes another way; then, with the motion cursors switched on at the console,
# the left button held in the left part of the view turns the player once
# more. The player's place is logged by "player_pos" after each step
# (walk_check.py: every walk moves the player, each turn changes the way),
# and the view before and after the mouse look turn must differ. Then "quit"
# must end the program with exit code 0.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_WALK_DISPLAY "$0" "$@"
# One "-setvar" takes every pair up to the next switch.
app_start walk "$exe" -setvar r_rhirenderfamily opengl developer 1
console() {
    press grave
    xdotool type --delay 40 "$1"
    press Return grave
}
walk() {
    xdotool keydown w
    sleep 1.2
    xdotool keyup w
    sleep 0.5
}
positions=0
log_position() {
    console player_pos
    positions=$((positions + 1))
    for _ in $(seq 50); do
        [[ $(grep -c "pos = (" stdout.txt) -ge $positions ]] && return 0
        sleep 0.2
    done
    fail "player_pos logged no place"
}
app_skip_intro
app_new_game
sleep 2
log_position
walk
log_position
app_grab before
# Mouse look on, the pointer moved right, mouse look off.
xdotool click 2
sleep 1
for _ in $(seq 20); do
    xdotool mousemove_relative -- 20 0
    sleep 0.05
done
sleep 1
app_grab after
xdotool click 2
sleep 0.5
walk
log_position
# The motion cursors: the left button held left of the view's middle turns
# left. The pointer sometimes travels only half the way from the corner
# (seen under Xvfb); this point and its half-way point both lie in the
# view's left turning part.
console "ui_motion_cursors 1"
app_point 200 230
xdotool mousedown 1
sleep 1.5
xdotool mouseup 1
sleep 0.5
walk
log_position
press grave
xdotool type --delay 40 quit
press Return
app_wait_exit
python3 "$here/walk_check.py" stdout.txt || fail "the player did not walk and turn"
if [[ -f "$dir/before.xwd" ]]; then
    python3 "$here/walk_check.py" --pictures "$dir/before.xwd" "$dir/after.xwd" ||
        fail "the view did not change when the player turned"
fi
exit 0
