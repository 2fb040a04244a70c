#!/usr/bin/env bash
# A keypad used as a player uses it: under an X server (Xvfb) with Mesa held
# to OpenGL 3.2, a new game is started; the player turns round to the east
# doorway behind the start, and the keypad on the wall beside the doors,
# found in the picture, is clicked (the message
# line, logged as "Message: ...", names it) and used with a real double
# click: its panel opens in an MFD (the MFD's picture changes,
# keypad_check.py). The code is keyed on the number pad, bound to the
# "keypad <n>" commands as the options menu binds them: 1 2 3 is refused
# ("Wrong code."), 2 5 8 is its code, which opens the east door (door 5 of
# the level description, object 6) and shows the trap's message. The state
# report must then list the door open or moving. Then "quit" must end the
# program with exit code 0.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_KEYPAD_DISPLAY "$0" "$@"
app_start keypad "$exe" -setvar r_rhirenderfamily opengl -setvar sensitivity 50
app_skip_intro
app_new_game
console_run "bind kp_1 keypad 1" "bind kp_2 keypad 2" "bind kp_3 keypad 3" "bind kp_5 keypad 5" "bind kp_8 keypad 8"
app_find_wall_panels before
app_click_object ${wall_panels[0]} Keypad
wait_log "Message: Keypad"
app_double_click
app_grab open
press KP_1 KP_2 KP_3
wait_log "Message: Wrong code."
press KP_2 KP_5 KP_8
wait_log "Message: The code opens the east door."
app_expect_east_door_open
console_quit
app_wait_exit
if [[ -f "$dir/before.xwd" ]]; then
    python3 "$here/keypad_check.py" "$dir/before.xwd" "$dir/open.xwd" ||
        fail "the keypad panel was not shown in an MFD"
fi
exit 0
