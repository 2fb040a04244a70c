#!/usr/bin/env bash
# The front end's full-screen pages as a player sees them on a screen of
# WIDTH x HEIGHT: the program starts full screen at that size, the intro is
# skipped, and the title menu and the options page are taken from the X
# screen. menupicture_check.py reads their texts back (OCR) and checks that
# the pictures cover the window by the layout's rules.
#   menupicture.sh EXE WIDTH HEIGHT
set -u
exe=$1
width=$2
height=$3
here=$(cd "$(dirname "$0")" && pwd)
export ZUL_XVFB_SCREEN=${width}x${height}x24
source "$here/appdriver.sh"
app_own_display ZUL_MENUPICTURE_DISPLAY "$0" "$@"
app_start menupicture "$exe" -setvar v_width "$width" v_height "$height"
app_skip_intro
app_grab title
# The fourth button of the title menu opens the options (page 4). The
# pointer may rest on a button and give it the focus first: Down until the
# fourth has it.
for _ in 1 2 3 4 5 6 7; do
    state_matches focus "^4( |\$)" && break
    press Down
done
menu_focus 4
press Return
wait_state menu "1 4"
app_grab options
console_quit
app_wait_exit
[[ -n "${ZUL_MENUPICTURE_KEEP:-}" ]] && cp "$dir"/*.xwd "$ZUL_MENUPICTURE_KEEP"/
[[ -f "$dir/title.xwd" ]] || fail "no X screen file (ZUL_XVFB_FBDIR)"
python3 "$here/menupicture_check.py" "$width" "$height" "$dir/title.xwd" "$dir/options.xwd" ||
    fail "the menu pages are not shown as they should be"
exit 0
