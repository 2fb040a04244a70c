#!/usr/bin/env bash
# The full-screen automap used as a player uses it: under an X server (Xvfb)
# with Mesa held to OpenGL 3.2, a new game is started from the title menu, a
# key bound to "map_view" opens the automap (the ware comes from the
# developer's "give_player"), its own keys zoom in and switch
# the critter and security layers, "q" leaves it, and the console's
# "player_pos" (which runs only in the game views) must then print the
# player's tile. The X screen of the automap must differ from the game
# view's (automap_check.py).
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_AUTOMAP_DISPLAY "$0" "$@"
app_start automap "$exe"
grab() {
    if [[ -n "${ZUL_XVFB_FBDIR:-}" && -f "$ZUL_XVFB_FBDIR/Xvfb_screen0" ]]; then
        cp "$ZUL_XVFB_FBDIR/Xvfb_screen0" "$dir/$1.xwd"
    fi
}
app_skip_intro
app_new_game
sleep 3
grab view
# The automap needs its ware: the developer's "give_player" hands it over.
press grave
xdotool type --delay 40 "developer 1"
press Return
xdotool type --delay 40 give_player
press Return
xdotool type --delay 40 "bind tab map_view"
press Return grave
sleep 1
press Tab
sleep 2
grab map
press Next c s
sleep 2
press q
sleep 2
press grave
xdotool type --delay 40 player_pos
press Return
sleep 1
xdotool type --delay 40 quit
press Return
app_wait_exit
grep -qE "level 1, pos = \([0-9.]+, [0-9.]+, [0-9.]+\) -- tile = \(30, 22\)" stdout.txt ||
    fail "the game view did not come back after the automap"
if [[ -f "$dir/view.xwd" ]]; then
    python3 "$here/automap_check.py" "$dir/view.xwd" "$dir/map.xwd" || fail "the automap was not shown"
fi
exit 0
