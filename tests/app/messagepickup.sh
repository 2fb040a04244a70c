#!/usr/bin/env bash
# A message object picked up as a player does it: under an X server (Xvfb)
# with Mesa held to OpenGL 3.2, a new game is started; the e-mail lying on
# the floor two tiles ahead of the start is found with the view tilted down,
# each thing in sight clicked until the message line (logged as "Message:
# ...") names it, then taken with a real double click (two presses a tenth
# of a second apart) and dropped on the inventory panel, which delivers it:
# "New e-mail received." must be logged, and the e-mail must be drawn in
# the view before and gone after (pictures of the X screen,
# messagepickup_check.py). Then "quit" must end the program with exit code
# 0.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
source "$here/pictureaim.sh"
app_own_display ZUL_MESSAGEPICKUP_DISPLAY "$0" "$@"
app_start messagepickup "$exe" -setvar r_rhirenderfamily opengl sensitivity 50
app_skip_intro
app_new_game
# The player come to rest on the floor first (it settles after the start).
wait_still
pa_find_on_floor "first letter" letter
wait_log "Message: Station office, first letter"
at=$(pointer_pixels)
# Its picture without the pointer's ring over it.
park_pointer
app_grab before
point_pixels $at
app_double_click
app_grab after
# The object is on the pointer: a click on the inventory panel takes it.
app_point 320 400
app_click
wait_log "Message: New e-mail received."
console_quit
app_wait_exit
if [[ -f "$dir/before.xwd" ]]; then
    python3 "$here/messagepickup_check.py" "$dir/before.xwd" "$dir/after.xwd" $at ||
        fail "the e-mail is not drawn where it lies, or still drawn once taken"
fi
exit 0
