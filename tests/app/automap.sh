#!/usr/bin/env bash
# The full-screen automap used as a player uses it, on a screen of WIDTH x
# HEIGHT (1280 x 800 when not given) under an X server (Xvfb) with Mesa held
# to OpenGL 3.2: a new game is started from the title menu, the player walks
# west through the start room to its west wall and back, a key bound to
# "map_view" opens the automap (the ware comes from the developer's
# "give_player"), and the map's buttons are clicked where they are drawn:
# "Zoom in", a click on the map makes a note whose text is typed, "Scan",
# "Zoom out" twice; "q" leaves it, and the console's "player_pos" (which
# runs only in the game views) must then print the player's tile. The
# pictures (automap_check.py): the map fills the window, the walked room's
# walls are drawn, each zoom changes the map's scale, the typed note is on
# the note line and Scan draws the scan ring without starting a note.
#   automap.sh EXE [WIDTH HEIGHT]
set -u
exe=$1
width=${2:-1280}
height=${3:-800}
here=$(cd "$(dirname "$0")" && pwd)
export ZUL_XVFB_SCREEN=${width}x${height}x24
source "$here/appdriver.sh"
app_own_display ZUL_AUTOMAP_DISPLAY "$0" "$@"
app_start "automap-${width}x${height}" "$exe" -setvar v_width "$width" v_height "$height"
app_skip_intro
app_new_game
wait_still
app_grab view
# The automap needs its ware: the developer's "give_player" hands it over.
console_run "developer 1" give_player "bind tab map_view" "bind mouse_left click1"
# The start faces west, down the room's middle row.
start_x=$(player_field 2)
for _ in $(seq 12); do
    (($(player_field 2) <= 24)) && break
    walk w
done
(($(player_field 2) < start_x - 4)) || fail "the walk west did not cross the room"
press Tab
wait_state loop 8
app_grab map

# The automap canvas has the window's shape at the whole multiple of its
# pixels nearest to the menu page's scale (the window's height over 480, or
# its width over 640 when narrower than 4 : 3), stretched over the whole
# window as the pointer's 640 x 480 layout units are.
if ((width * 480 >= height * 640)); then
    k=$(((2 * height + 480) / 960))
else
    k=$(((2 * width + 640) / 1280))
fi
((k >= 1)) || fail "a window smaller than 640 x 480 is not tried here"
cw=$(((width + k / 2) / k)) ch=$(((height + k / 2) / k))
bh=$(((ch - 31) * 3 / 32))
# The pointer on a point of the canvas.
canvas_point() { app_point $(((2 * $1 + 1) * 640 / (2 * cw))) $(((2 * $2 + 1) * 480 / (2 * ch))); }
# Button i of the panel right of the map.
map_button() { canvas_point $((cw - 50)) $((15 + $1 * bh + bh / 2)); }

map_button 0
app_click
app_grab zoomin
# A note on the tile two west of the player, who stands in the map's middle
# (the map follows the player, at zoom 4 a tile is 16 canvas pixels): the
# click makes the note and starts editing, the keys type it and Enter keeps
# it.
canvas_point $((4 + (cw - 101) / 2 - 32)) $((15 + (ch - 31) / 2))
app_click
press L a b Return
app_grab note
map_button 6
app_click
app_grab scan
map_button 1
app_click
map_button 1
app_click
app_grab zoomout
press q
wait_state loop 0
console_run player_pos
wait_log "-- tile ="
console_quit
app_wait_exit
grep -qE "level 1, pos = \([0-9.]+, [0-9.]+, [0-9.]+\) -- tile = \([0-9]+, 22\)" stdout.txt ||
    fail "the game view did not come back after the automap"
if [[ -f "$dir/view.xwd" ]]; then
    python3 "$here/automap_check.py" "$cw" "$ch" "$dir" ||
        fail "the automap was not shown as it should be"
fi
exit 0
