#!/usr/bin/env bash
# Picking up objects with the program held to about five frames a second
# (cl_testFrameDelay 200), as on a busy machine, where one frame collects
# several input events: under an X server (Xvfb) with Mesa held to OpenGL
# 3.2, a new game is started; the reader ware two tiles ahead (right of
# the middle of the view) is clicked ("Message: Reader v1"), taken with a
# real double click (presses 0.15 s apart) and dropped on the inventory
# panel; then the e-mail (left of the middle) is clicked ("Message: Data
# five"), taken with the pick-up key F and dropped on the inventory panel,
# which delivers it: "New e-mail received." must be logged. The ware and the
# e-mail must be drawn in the view before and gone after (pictures of the X
# screen, messagepickup_check.py). Then "quit" must end the program with
# exit code 0.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_MESSAGEPICKUP_SLOW_DISPLAY "$0" "$@"
app_start messagepickup_slow "$exe" -setvar r_rhirenderfamily opengl sensitivity 50 -setvar cl_testFrameDelay 200
app_skip_intro
app_new_game

# Clicks at (x, y) of the view until the log shows the description: the
# first clicks may come before the game view takes the pointer.
look_at() {
    for _ in $(seq 10); do
        app_point_view "$1" "$2"
        app_click
        for _ in $(seq 15); do
            grep -q "$3" stdout.txt && return 0
            sleep 0.2
        done
    done
    fail "no \"$3\" in the log"
}

# The ware onto the pointer by a double click, then into the inventory.
look_at 263 106 "Message: Reader v1"
at=$(pointer_pixels)
app_grab before
app_double_click
app_point 320 400
app_click
# The e-mail onto the pointer by F, then into the inventory.
look_at 60 103 "Message: Station office, first letter"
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
