#!/usr/bin/env bash
# A new game started as a player starts it: under an X server (Xvfb) with
# Mesa held to OpenGL 3.2, keys sent to the program's window pick "New game"
# on the title menu, type a name and press the start button. The log must
# show the demo mission's level 1 loaded with the player on its start tile
# (30, 22); then the console's "player_pos" (a command that runs only in the
# game views) must print the player's level and tile, and "quit" must end the
# program with exit code 0. Before the console opens, the X screen must show
# the level in the 3D view (newgame_check.py).
# A second argument names the back end ("opengl", "vulkan"); without it the
# program starts on its default one. With ZUL_NEWGAME_KEEP set to a path, the
# X screen is kept there (PATH.xwd) with the log (PATH.log), for
# newgame_backends.sh to compare the back ends' pictures.
set -u
exe=$1
family=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_NEWGAME_DISPLAY "$0" "$@"
if [[ -n "$family" ]]; then
    app_start "newgame-$family" "$exe" -setvar r_rhirenderfamily "$family"
else
    app_start newgame "$exe"
fi
app_skip_intro
app_new_game
app_grab screen
console_run "developer 1" player_pos
wait_log "-- tile ="
console_quit
app_wait_exit
grep -q "New game: level 1, player object [0-9]* at tile (30, 22)" stdout.txt ||
    fail "the new game did not load level 1 with the player at (30, 22)"
grep -qE "level 1, pos = \([0-9.]+, [0-9.]+, [0-9.]+\) -- tile = \(30, 22\)" stdout.txt ||
    fail "player_pos did not run in the game view"
screen=$dir/screen.xwd
if [[ -f "$screen" ]]; then
    python3 "$here/newgame_check.py" "$screen" || fail "the game view does not show the level"
fi
if [[ -n "${ZUL_NEWGAME_KEEP:-}" ]]; then
    [[ -f "$screen" ]] || fail "no X screen file to keep (ZUL_XVFB_FBDIR)"
    cp "$screen" "$ZUL_NEWGAME_KEEP.xwd"
    cp stdout.txt "$ZUL_NEWGAME_KEEP.log"
fi
grep -E "New game:|-- tile =" stdout.txt
exit 0
