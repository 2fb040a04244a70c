#!/usr/bin/env bash
# The start room of the demo's level 1 as a player looks round it, on the
# default back end at 1280 x 800: a new game, then mouse look (the middle
# button) and sideways pointer motions turn the player an eighth of a turn
# at a time, the screen taken at each of the eight headings. No picture may
# show a plain black region in the 3D view (lookround_check.py): walls,
# floors and ceilings are drawn wherever the view sees them, up to the
# corners of the room and at the far edge of the view.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
export ZUL_XVFB_SCREEN=1280x800x24
source "$here/appdriver.sh"
app_own_display ZUL_LOOKROUND_DISPLAY "$0" "$@"
app_start lookround "$exe" -setvar sensitivity 50 v_width 1280 v_height 800
app_skip_intro
app_new_game
wait_still
app_window_size
region_read view
view_px="$((l * app_win_w / 640)) $((t * app_win_h / 480)) $((r * app_win_w / 640)) $((b * app_win_h / 480))"
app_mouse click 2
wait_state mouselook 1
pictures=()
for n in 1 2 3 4 5 6 7 8; do
    heading=$(player_field 6)
    for _ in $(seq 100); do
        turned_from "$heading" 30 && break
        send_input 1 xdotool mousemove_relative -- 20 0
    done
    turned_from "$heading" 30 || fail "mouse look did not turn the player"
    wait_still
    app_grab "look$n"
    pictures+=("$dir/look$n.xwd")
done
app_mouse click 2
wait_state mouselook 0
python3 "$here/lookround_check.py" $view_px "${pictures[@]}" || fail "a plain black region in the view"
console_quit
app_wait_exit
