#!/usr/bin/env bash
# The on-line help's look-at label as a player reads it on a screen of
# WIDTH x HEIGHT (1280 x 800 when not given): a new game, the pointer on
# the mapper lying ahead of the start; once the help names it (the state
# report's "lookat"), the label at the bottom right of the 3D view must read
# "Take" and "Mapper" with OCR, inside the view (the floor's lines may run up
# to the label and read as a stroke between the words). The interface is drawn at the
# whole multiple of 640 x 480 that fits the window (at least 1), and the view
# ends 48 of those units from the window's right and 164 from its bottom.
#   lookat.sh EXE [WIDTH HEIGHT]
set -u
exe=$1
width=${2:-1280}
height=${3:-800}
here=$(cd "$(dirname "$0")" && pwd)
export ZUL_XVFB_SCREEN=${width}x${height}x24
source "$here/appdriver.sh"
app_own_display ZUL_LOOKAT_DISPLAY "$0" "$@"
app_start "lookat-${width}x${height}" "$exe" -setvar r_rhirenderfamily opengl sensitivity 50 v_width "$width" v_height "$height"
app_skip_intro
app_new_game
wait_still
app_point 146 196
wait_until "the help names an object" state_matches lookat '^[1-9]'
app_grab label
scale=$((width / 640 < height / 480 ? width / 640 : height / 480))
((scale < 1)) && scale=1
right=$((width - 48 * scale)) bottom=$((height - 164 * scale))
app_ocr label $((right - 200 * scale)) $((bottom - 50 * scale)) "$right" "$bottom" Take Mapper
console_quit
app_wait_exit
exit 0
