#!/usr/bin/env bash
# The demo played from start to end as a player plays it: under an X server
# (Xvfb) with Mesa held to OpenGL 3.2, the shipped layout (enhanced.cfg), no
# console, no developer mode, no cheat: the intro skipped with Escape, the
# options page opened and one setting changed, a new game started, an object
# picked up, the e-mail read, the inventory shown, the keypad keyed with its
# code and the door it opens walked through, the automap ware taken and the
# map opened, an MFD game played, the game saved, the game view got back, the
# save loaded, the level changed, and the program left through the in-game
# menu. Each step waits on the program's state report or its log, and checks
# a picture of the screen; menu pages and the message line are read back with
# OCR and must hold their labels. The second argument names the back end
# ("opengl", "vulkan").
set -u
exe=$1
family=${2:-opengl}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_PLAYTHROUGH_DISPLAY "$0" "$@"
app_start "playthrough-$family" "$exe" -setvar r_rhirenderfamily "$family"

# The 640 x 480 layout fills the 1280 x 1024 screen's width, 32 rows down.
menu_box="0 32 1280 992"
message_box="330 690 900 760"

# Down pressed on a menu page until the focused widget reads the label.
focus_label() {
    local _
    for _ in $(seq 20); do
        report_read
        [[ "$(st focus)" == *"$1"* ]] && return 0
        press Down
    done
    fail "no widget \"$1\" on the page"
}
# The player's place from the state report.
player_field() { st player | cut -d' ' -f"$1"; }
moved_from() {
    local dx=$(($(player_field 4) - $1)) dy=$(($(player_field 5) - $2))
    ((dx * dx + dy * dy >= $3 * $3))
}
# A key held until the player has gone the distance (1/256 tile).
hold_walk() {
    wait_until "a report" true
    local x y
    x=$(player_field 4)
    y=$(player_field 5)
    send_input 1 xdotool keydown "$1"
    wait_until "the player to walk" moved_from "$x" "$y" "$2"
    send_input 1 xdotool keyup "$1"
}
# The object at (x, y) of the view onto the pointer with a double click and
# dropped at (x2, y2).
take_and_drop() {
    app_point "$1" "$2"
    app_double_click
    app_point "$3" "$4"
    app_click
}

# Intro, then the options: one setting changed, back to the title menu.
app_skip_intro
app_grab title
app_ocr title $menu_box "New game" "Options"
focus_label Options
press Return
wait_state menu "1 4"
app_grab options
app_ocr options $menu_box "Options"
press Down
before=$(st focus)
press Right
wait_until "the setting to change" test "$(st focus)" != "$before"
press Escape
wait_state menu "1 2"

# A new game; the e-mail two tiles ahead taken into the inventory.
app_new_game
app_grab game
app_point 146 196
app_click
wait_log "Message: Data five"
app_grab look
app_ocr look $message_box "Data five"
take_and_drop 146 196 320 400
wait_log "Message: New e-mail received."

# The reader ware taken, the e-mail read on the left MFD.
take_and_drop 448 198 320 400
app_point 90 400
app_click
wait_log "Reader: page 1 of"
app_grab reader
press space
wait_log "Reader: page 2 of"

# The inventory shown (its side icon, then its panel).
app_point 320 400
app_click
app_grab inventory

# The keypad: its code clicked on the pad opens the east door; the player
# walks through it.
app_point 501 170
app_click
wait_log "Message: Panel 26"
app_double_click
app_grab keypad
for key in 2 5 8; do
    # The pad's keys in the right MFD, three to a row.
    app_point $((500 + 24 * ((key - 1) % 3))) $((395 + 16 * ((key - 1) / 3)))
    app_click
done
wait_log "Message: The code opens the east door."
app_grab door
app_ocr door $message_box "east door"
hold_walk w 512

# The automap ware, then the map opened from its side icon and left again.
app_point 320 200
app_double_click
wait_log "Message: .*map"
app_point 20 120
app_click
wait_state loop 8
app_grab map
press q
wait_state loop 0

# An MFD game: the wire puzzle beside the start.
app_point 207 180
app_click
wait_log "Message: Panel 19"
app_double_click
app_grab puzzle

# Saved from the in-game menu, back to the game, the save loaded.
press Escape
wait_state menu "1 3"
app_grab ingame
app_ocr ingame $menu_box "Save" "Load"
focus_label Save
press Return
wait_state menu "1 8"
press Return
wait_log "Saved"
press Escape
wait_state loop 0
press Escape
wait_state menu "1 3"
focus_label Load
press Return
wait_state menu "1 7"
press Return
wait_log "Loaded"
app_wait_game

# The level change: the lift ahead of the east door.
hold_walk w 1024
wait_until "level 2" state_matches player "^2 "
app_grab level2

# Quit through the in-game menu.
press Escape
wait_state menu "1 3"
focus_label Quit
press Return
app_wait_exit
grep -qE "developer|give_player" user/zulengine.cfg 2>/dev/null && fail "developer settings in the configuration"
exit 0
