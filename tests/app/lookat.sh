#!/usr/bin/env bash
# The on-line help's look-at label as a player reads it on a screen of
# WIDTH x HEIGHT (1280 x 800 when not given; the interface at its 640 x 480
# size on both): a new game, the pointer on the mapper lying ahead of the
# start; once the help names it (the state report's "lookat"), the label at
# the bottom right of the 3D view (which ends 48 pixels from the window's
# right and 164 from its bottom) must read "Take Mapper" with OCR, inside
# the view.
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
right=$((width - 48)) bottom=$((height - 164))
app_ocr label $((right - 200)) $((bottom - 50)) "$right" "$bottom" "Take Mapper"
console_quit
app_wait_exit
exit 0
