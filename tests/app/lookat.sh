#!/usr/bin/env bash
# The on-line help's look-at label as a player reads it on a screen of
# WIDTH x HEIGHT (1280 x 800 when not given): a new game, the pointer in
# the view; once the help names an object in reach ahead of the start (the
# state report's "lookat"), the label at the bottom right of the 3D view
# must read its verb and name ("Use Panel 26", "Take Data five"...) with OCR, inside the view (the floor's lines may run up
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
app_point 501 162
# The help labels one object in reach ahead; which one follows its scan,
# whose radius adapts to the frame rate. The picture must hold the label of
# the object the report names, the same before and after it was taken.
declare -A words=([28]="Take Data" [40]="Use Panel" [43]="Take Reader" [44]="Use Panel")
for _ in 1 2 3 4 5; do
    wait_until "the help names an object" state_matches lookat '^[1-9]'
    named=$(st lookat)
    app_grab label
    [[ "$(st lookat)" == "$named" ]] && break
done
[[ -n "${words[$named]:-}" ]] || fail "the help names object $named, not one ahead of the start"
scale=$((width / 640 < height / 480 ? width / 640 : height / 480))
((scale < 1)) && scale=1
right=$((width - 48 * scale)) bottom=$((height - 164 * scale))
# shellcheck disable=SC2086
app_ocr label $((right - 200 * scale)) $((bottom - 50 * scale)) "$right" "$bottom" ${words[$named]}
console_quit
app_wait_exit
exit 0
