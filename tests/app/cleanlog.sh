#!/usr/bin/env bash
# A first start played as a new player plays it must log no warning and no
# error: the logo movies and the intro, "New game" on the title menu, a few
# seconds of the level, a save through the save page (F5), the saved game
# loaded through the load page (F9), and quitting through the in-game menu
# (Escape) and the title menu - the shipped keys only, no console
# (app_expect_clean_log says what counts as a warning). A second argument
# names the back end (the default one when none).
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
family=${2:-}
app_own_display ZUL_CLEANLOG_DISPLAY "$0" "$@"
if [[ -n "$family" ]]; then
    app_start "cleanlog-$family" "$exe" -setvar r_rhirenderfamily "$family"
else
    app_start cleanlog "$exe"
fi
app_skip_intro
app_new_game
# The level runs a while on its own (critters, sounds, timed events).
wait_game_ms 2000


# F5: the save page; the first slot, its name typed, saved, back in the game.
press F5
wait_state menu "1 8"
park_pointer
press Down
menu_focus 1
press Return f i r s t Return
wait_log 'Saved the game in slot 0: "first"'
app_wait_game

# F9: the load page; the first slot brings the saved game back.
press F9
wait_state menu "1 7"
park_pointer
press Down
menu_focus 1
press Return
wait_log "Loaded savgam00.dat: level 1"
app_wait_game
wait_game_ms 1000

# Escape: the in-game menu (page 3), whose last button leads to the title
# menu; its last button, Quit, is clicked (the middle of button 6 is at
# (326, 445)). The release ends the program, so only the press is waited on.
press Escape
wait_state menu "1 3"
park_pointer
press Down Down Down Down Down Return
wait_state menu "1 2"
app_point_page 326 445
step "click Quit"
app_mouse mousedown 1
xdotool mouseup 1
app_wait_exit

grep -q "New game: level 1" stdout.txt || fail "the new game did not start"
app_expect_clean_log
exit 0
