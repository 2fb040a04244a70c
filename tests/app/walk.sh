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
# must end the program with exit code 0. Each walk and turn lasts until the
# state report shows the player moved or turned. Last the player walks back
# and leans: the view must come to rest.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_WALK_DISPLAY "$0" "$@"
# One "-setvar" takes every pair up to the next switch.
app_start walk "$exe" -setvar r_rhirenderfamily opengl developer 1
# True once the player's line (place, heading, eye height and pitch) has
# stayed the same for a second of game time.
rest_line=
rest_tick=0
player_rests() {
    st_get player || REPLY=
    if [[ "$REPLY" != "$rest_line" ]]; then
        rest_line=$REPLY
        st_get tick && rest_tick=$REPLY
        return 1
    fi
    st_get tick && ((REPLY >= rest_tick + 60))
}
app_skip_intro
app_new_game
log_position
walk
log_position
app_grab before
# Mouse look on, the pointer moved right until the player has turned a
# tenth of a turn, mouse look off.
app_mouse click 2
wait_state mouselook 1
heading=$(player_field 6)
for _ in $(seq 100); do
    turned_from "$heading" 26 && break
    send_input 1 xdotool mousemove_relative -- 20 0
done
turned_from "$heading" 26 || fail "mouse look did not turn the player"
app_grab after
app_mouse click 2
wait_state mouselook 0
walk
log_position
# The motion cursors: the left button held left of the view's middle turns
# left, held until the player has turned.
console_run "ui_motion_cursors 1"
app_point_view 100 95
heading=$(player_field 6)
app_mouse mousedown 1
wait_until "the motion cursor to turn the player" turned_from "$heading" 26
app_mouse mouseup 1
walk
log_position
# Back along that way ("s") and a lean to the left ("q"): the body's leans
# must come to rest, the view with them.
walk s
press q
wait_until "the player to come to rest" player_rests
step "player $(st player)"
console_quit
app_wait_exit
python3 "$here/walk_check.py" stdout.txt || fail "the player did not walk and turn"
if [[ -f "$dir/before.xwd" ]]; then
    python3 "$here/walk_check.py" --pictures "$dir/before.xwd" "$dir/after.xwd" ||
        fail "the view did not change when the player turned"
fi
exit 0
