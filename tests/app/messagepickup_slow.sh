#!/usr/bin/env bash
# Picking up objects with the program held to about five frames a second
# (cl_testFrameDelay 200), as on a busy machine, where one frame collects
# several input events: under an X server (Xvfb) with Mesa held to OpenGL
# 3.2, a new game is started; the view tilted down to the floor ahead, the
# reader ware lying two tiles ahead is found by a click on each thing in
# sight until the message line names it ("Message: Reader v1"), taken with
# a real double click (presses 0.15 s apart) and dropped on the inventory
# panel; then the e-mail, found the same way ("Message: Station office,
# first letter"), is taken with the pick-up key F and dropped on the
# inventory panel, which delivers it: "New e-mail received." must be
# logged. The ware must be drawn in the view before and gone after
# (pictures of the X screen, messagepickup_check.py). Then "quit" must end
# the program with exit code 0.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
source "$here/pictureaim.sh"
app_own_display ZUL_MESSAGEPICKUP_SLOW_DISPLAY "$0" "$@"
app_start messagepickup_slow "$exe" -setvar r_rhirenderfamily opengl sensitivity 50 -setvar cl_testFrameDelay 200
app_skip_intro
app_new_game

# The ware onto the pointer by a double click, then into the inventory.
pa_find_on_floor Reader
wait_log "Message: Reader v1"
at=$(pointer_pixels)
# Its picture without the pointer's ring over it.
park_pointer
app_grab before
point_pixels $at
app_double_click
app_point 320 400
app_click
# The e-mail onto the pointer by F, then into the inventory.
pa_find_on_floor "first letter" letter
wait_log "Message: Station office, first letter"
# Taken before the pointer moves on: the key picks up what lies under it.
press f
app_point 320 400
app_click
wait_log "Message: New e-mail received."
app_grab after
console_quit
app_wait_exit
if [[ -f "$dir/before.xwd" ]]; then
    python3 "$here/messagepickup_check.py" "$dir/before.xwd" "$dir/after.xwd" $at ||
        fail "the ware is not drawn where it lies, or still drawn once taken"
fi
exit 0
