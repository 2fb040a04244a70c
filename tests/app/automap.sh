#!/usr/bin/env bash
# The full-screen automap used as a player uses it: under an X server (Xvfb)
# with Mesa held to OpenGL 3.2, a new game is started from the title menu, a
# key bound to "map_view" opens the automap (the ware comes from the
# developer's "give_player"), a click on the map makes a note whose text is
# typed, its own keys zoom in and switch
# the critter and security layers, "q" leaves it, and the console's
# "player_pos" (which runs only in the game views) must then print the
# player's tile. The X screen of the automap must differ from the game
# view's, with the map's picture in its place and the typed note on the
# note line (automap_check.py).
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_AUTOMAP_DISPLAY "$0" "$@"
app_start automap "$exe"
app_skip_intro
app_new_game
app_grab view
# The automap needs its ware: the developer's "give_player" hands it over.
console_run "developer 1" give_player "bind tab map_view" "bind mouse_left click1"
press Tab
wait_state loop 8
app_grab map
# A note written on the tile two west of the player (the map follows the
# player, at zoom 3 a tile is 8 canvas pixels; the 640x480 canvas fills the
# 1280x1024 screen's width, 32 rows below its top): a click makes the note
# and starts editing, the keys type it and Enter keeps it.
app_point $((4 + 539 / 2 - 16)) $((16 + 15 + 449 / 2))
app_click
press L a b Return
app_grab note
press Next c s
press q
wait_state loop 0
console_run player_pos
wait_log "-- tile ="
console_quit
app_wait_exit
grep -qE "level 1, pos = \([0-9.]+, [0-9.]+, [0-9.]+\) -- tile = \(30, 22\)" stdout.txt ||
    fail "the game view did not come back after the automap"
if [[ -f "$dir/view.xwd" ]]; then
    python3 "$here/automap_check.py" "$dir/view.xwd" "$dir/map.xwd" "$dir/note.xwd" ||
        fail "the automap was not shown as it should be"
fi
exit 0
