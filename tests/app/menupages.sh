#!/usr/bin/env bash
# Every page of the front end as a player reaches it on a full screen of
# WIDTH x HEIGHT: the title menu, the options page with each of its tabs and
# their sub-pages (key bindings, display), missions and mods, the credits,
# the load page and the new-game page from the title; then in a new game the
# in-game menu (Escape), the save page (F5) and the load page (F9). Each page
# is taken from the X screen once the program reports it shown, and
# menupages_check.py reads its labels back (OCR).
#   menupages.sh EXE WIDTH HEIGHT
set -u
exe=$1
width=$2
height=$3
here=$(cd "$(dirname "$0")" && pwd)
export ZUL_XVFB_SCREEN=${width}x${height}x24
source "$here/appdriver.sh"
app_own_display ZUL_MENUPAGES_DISPLAY "$0" "$@"
app_start menupages "$exe" -setvar v_width "$width" v_height "$height"

# The chain of pages shown, from the root down, begins with the given ids.
pages_are() { [[ "$(st pages) " == "$1 "* ]]; }
wait_pages() {
    wait_until "pages $1" pages_are "$1"
}

# A click on (x, y) of the 640 x 480 page, then the pages it leads to.
click_to() {
    app_point_page "$1" "$2"
    app_click
    wait_pages "$3"
}

# The pointer parked over no widget, so that only what a page draws of its
# own is in the picture (no hover focus).
park() {
    app_point 5 5
}

# A title button (1-6) by its middle.
title_button() {
    click_to 326 $((115 + 60 * ($1 - 1) + 30)) "$2"
}

app_skip_intro
park
app_grab title

# Options: the tabs along the top, the back button at the bottom.
title_button 4 "4 19 25"
park
app_grab controls
click_to 164 103 "4 19 26"
park
app_grab bindings
click_to 241 43 "4 20 23"
park
app_grab video
click_to 164 103 "4 20 24"
park
app_grab display
click_to 401 43 "4 21"
park
app_grab audio
click_to 555 43 "4 22"
park
app_grab general
press Escape
wait_pages 2

title_button 1 "6 27"
park
app_grab missions
press Escape
wait_pages 2

title_button 3 7
park
app_grab load
press Escape
wait_pages 2

title_button 5 15
app_grab credits
press Escape
wait_pages 2

title_button 2 5
park
app_grab newgame
# A name, then the start button.
press a n a
app_point_page 171 454
app_click
wait_log "New game: level 1"
app_wait_game

press Escape
wait_pages 3
park
app_grab ingame
press Escape
app_wait_game
press F5
wait_pages 8
park
app_grab save
# Escape leaves the save and load pages for the in-game menu.
press Escape
wait_pages 3
press Escape
app_wait_game
press F9
wait_pages 7
park
app_grab ingameload
press Escape
wait_pages 3
press Escape
app_wait_game

console_quit
app_wait_exit
[[ -n "${ZUL_MENUPAGES_KEEP:-}" ]] && cp "$dir"/*.xwd "$ZUL_MENUPAGES_KEEP"/
[[ -f "$dir/title.xwd" ]] || fail "no X screen file (ZUL_XVFB_FBDIR)"
python3 "$here/menupages_check.py" "$width" "$height" "$dir" ||
    fail "the menu pages do not show their labels"
exit 0
