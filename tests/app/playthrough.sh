#!/usr/bin/env bash
# The demo played from start to end as a player plays it, with only what
# the README tells a player: under an X server (Xvfb) of WIDTH x HEIGHT
# (1280 x 800 when not given: not the layout's 4 : 3) with Mesa held to
# OpenGL 3.2, the shipped layout (enhanced.cfg), its keys and clicks on what
# is drawn, no console, no developer mode, no cheat: the intro skipped with
# Escape, the
# options page opened and one setting changed (kept in zulengine.cfg at the
# end), a new game started, the reader ware and the e-mail picked up and the
# e-mail read from its line in the inventory (its text must give the
# keypad's code, read back with OCR), the inventory's pages turned, the
# keypad keyed with that code, the automap ware walked to and taken, the map
# opened with Tab, the door the keypad opened walked through, the player
# turned with mouse look, the game saved from the in-game menu, the game
# view got back, the save loaded in the same run, the game software taken
# and an MFD game played, the level changed, and the program left through
# the in-game menu and the title menu's Quit. Each step waits on the
# program's state report or its log and takes a picture of the screen; menu
# pages and the message line are read back with OCR and must hold their
# labels; the panel and the lines a click must hit are found in the
# pictures. The places come from the demo level
# (tools/demodata/data/level1.txt).
#   playthrough.sh EXE [FAMILY [WIDTH HEIGHT]]   (FAMILY: opengl, vulkan)
set -u
exe=$1
family=${2:-opengl}
width=${3:-1280}
height=${4:-800}
here=$(cd "$(dirname "$0")" && pwd)
export ZUL_XVFB_SCREEN=${width}x${height}x24
# The places below were taken on a 5 : 4 screen; the view's shape follows
# the window's, so objects are looked for a little farther around them.
app_object_offsets="0,0 0,2 2,0 -2,0 0,-2 0,4 -4,0 4,0 0,-4 0,6 -6,0 6,0 -6,4 6,4 0,8 -6,8 6,8 0,12 -3,10 3,10"
source "$here/appdriver.sh"
app_own_display ZUL_PLAYTHROUGH_DISPLAY "$0" "$@"
# The program takes the pictures of the message line itself
# (app_message_picture).
app_start "playthrough-$family-${width}x${height}" "$exe" -setvar r_rhirenderfamily "$family" test_messageshots 1

# Menu pages are read from the whole screen, the message line from its
# strip (found once the game shows).
menu_box="0 0 $width $height"

# The pointer on the middle of the inventory panel (found in a picture).
point_panel() {
    find_panel "${1:-panel}"
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 <<<"$panel"
    point_pixels $(((x0 + x1) / 2)) $(((y0 + y1) / 2))
}
# The pointer on a word of the inventory panel, found with OCR in picture
# NAME: point_panel_word NAME WORD.
point_panel_word() {
    find_panel "$1"
    local at lx ly
    at=$(python3 "$here/emailline_find.py" "$dir/$1-panel.png" "$panel" "$2") || fail "$at"
    step "\"$2\" on the panel at $at"
    read -r lx ly <<<"$at"
    point_pixels "$lx" "$ly"
}
# A part of the view, given in the view's own units (x0 y0 x1 y1), in the
# screen's pixels, for a search of the picture.
view_box() {
    app_window_size
    local l t r b cl ct cr cb
    region_read view
    local x0=$(((l + ($1 - cl) * (r - l) / (cr - cl)) * app_win_w / 640))
    local y0=$(((t + ($2 - ct) * (b - t) / (cb - ct)) * app_win_h / 480))
    local x1=$(((l + ($3 - cl) * (r - l) / (cr - cl)) * app_win_w / 640))
    local y1=$(((t + ($4 - ct) * (b - t) / (cb - ct)) * app_win_h / 480))
    echo "$x0 $y0 $x1 $y1"
}

# The heading (1/256 turn: 64 east, 192 west, +y at 0) from the player to
# a place in 1/256 tile.
heading_to() {
    python3 -c "import math; print(round(64 - math.atan2($2 - $(player_field 5), $1 - $(player_field 4)) * 128 / math.pi) % 256)"
}
# The player turned towards a place (x, y in 1/256 tile).
face() {
    wait_until "a report" true
    turn_to "$(heading_to "$1" "$2")"
}
within() {
    local dx=$(($(player_field 4) - $1)) dy=$(($(player_field 5) - $2))
    ((dx * dx + dy * dy <= $3 * $3))
}
# A key held in bursts of a quarter second until a condition holds, each
# burst waited to rest: walk_bursts KEY WHAT CONDITION... xdotool times a
# burst itself, so a walk passes its mark by one burst and its glide,
# however late a busy machine lets this script see the player's place (a
# key held until the script saw the mark walked on for seconds there).
walk_bursts() {
    local key=$1 what=$2 _
    shift 2
    for _ in $(seq 60); do
        wait_until "a report" true
        "$@" && return 0
        step "burst $key"
        send_input 2 xdotool keydown "$key" sleep 0.25 keyup "$key"
        wait_still
    done
    "$@" || fail "$what: not there after 60 bursts: $(st player)"
}
# Forward (W) until within r (1/256 tile) of a place, then at rest.
walk_near() {
    walk_bursts w "the player near $1 $2" within "$1" "$2" "$3"
}
# Within r (1/256 tile) of a place without passing it: walked to two tiles
# short of r (a walk glides on after its key is let go), then W tapped, a
# short step at a time, each waited to rest.
approach() {
    face "$1" "$2"
    walk_near "$1" "$2" $(($3 + 512))
    local _
    for _ in $(seq 20); do
        within "$1" "$2" "$3" && break
        face "$1" "$2"
        press w
        wait_still
    done
    within "$1" "$2" "$3" || fail "could not come within $3 of ($1, $2): $(st player)"
    face "$1" "$2"
}
# Forward (W) until the player is on the given level (not waited to rest:
# the level's message shows for a while only).
walk_to_level() {
    wait_until "a report" true
    send_input 1 xdotool keydown w
    wait_until "level $1" state_matches player "^$1 "
    send_input 1 xdotool keyup w
}
# A key held until the player has gone the distance (1/256 tile).
hold_walk() {
    wait_until "a report" true
    local x y
    x=$(player_field 4)
    y=$(player_field 5)
    walk_bursts "$1" "the player to walk $2" moved_from "$x" "$y" "$2"
}
# A double click as a hand makes it: the four button edges sent together, a
# tenth of a second apart, however long the program's frames take (it
# judges them by their event times), then waited for.
double_click() {
    step "double click"
    wait_game_ms 1100
    send_input 4 xdotool click --repeat 2 --delay 100 1
}
# The same on an object of the game view (app_point_object X Y [NAME]),
# the pointer put on it right before the clicks.
double_click_object() {
    step "double click on an object"
    wait_game_ms 1100
    app_point_object "$@"
    send_input 4 xdotool click --repeat 2 --delay 100 1
}
# A key held until the player's tile column passes (ge: reaches at least,
# le: at most) the given one.
column_past() {
    local x
    x=$(player_field 2)
    if [[ $2 == ge ]]; then ((x >= $1)); else ((x <= $1)); fi
}
hold_tile() {
    walk_bursts "$1" "the player to reach column $2" column_past "$2" "$3"
}
# The object at (x, y) of the view (the state report naming it under the
# pointer) onto the pointer with a double click and dropped on the
# inventory panel, as the README says; the pick-up's log line, when given,
# waited for before the drop.
take_into_inventory() {
    double_click_object "$1" "$2"
    [[ -n "${3:-}" ]] && wait_log "$3"
    point_panel
    app_click
}

# A new page of the reader logged since there were $1.
reader_turned() { (($(grep -c "Reader: page" stdout.txt) > $1)); }

# Intro, then the options: one setting changed (invert freelook, the last
# entry of the controls tab, one step up from the tab row), back to the
# title menu.
app_skip_intro
app_grab title
# "Opti": OCR reads this font's "io" as "ia" at some sizes (1600 x 900).
app_ocr title $menu_box "New game" "Opti"
app_options_invert_freelook "$menu_box"

# A new game; the reader ware ahead (right of the middle of the
# view) into the inventory, the e-mail two tiles ahead (left) named on the
# message line, taken and dropped on the inventory panel. The reader's key
# (8, its side icon's) shows the e-mail list on the panel; a click on the
# letter's line opens it in the reader over the panel, and its text gives
# the keypad's code.
app_new_game
app_grab game
# The message line: the strip between the view's bottom and the inventory
# panel's top (their borders left out, which OCR would take for letters),
# over the panel's width and a little more.
find_panel game
read -r px0 py0 px1 py1 <<<"$panel"
region_read view
vb=$((b * height / 480))
message_box="$((px0 - (px1 - px0) / 2)) $((vb + 4)) $((px1 + (px1 - px0) / 2)) $py0"
step "the message line at $message_box"
take_into_inventory 263 106 "Message: Reader v1"
app_click_object 60 103
app_message_picture look "Station office, first letter"
app_ocr look $message_box "first letter"
take_into_inventory 60 103
wait_log "Message: New e-mail received."
press 8
wait_frames 5
state_is inventory 50 || press 8
wait_state inventory 50
point_panel_word list Station
app_click
wait_log "Reader: page 1 of"
code=
for page in 1 2 3 4 5 6; do
    find_panel "reader$page"
    text=$(ocr_text "$dir/reader$page-panel.png")
    echo "$text" >"$dir/reader$page-panel.txt"
    if [[ "$(tr '\n' ' ' <<<"$text")" =~ code[[:space:]]+is[[:space:]]+([0-9]{3}) ]]; then
        code=${BASH_REMATCH[1]}
        break
    fi
    grep -q "Reader: page $page of .*the end" stdout.txt && break
    app_click
    wait_log "Reader: page $((page + 1)) of"
done
[[ -n "$code" ]] || fail "the e-mail does not read the keypad's code (read: $(cat "$dir"/reader*-panel.txt | tr '\n' ' '))"
step "the e-mail gives the code $code"

# Clicks on the text take it to its end, and one more gives the panel back
# to the inventory, whose pages the page keys turn.
for _ in 1 2 3 4 5 6; do
    grep "Reader: page" stdout.txt | tail -n 1 | grep -q "the end" && break
    pages=$(grep -c "Reader: page" stdout.txt)
    app_click
    wait_until "the reader's next page" reader_turned "$pages"
done
app_click
app_grab inventory
press bracketright
app_grab inventory1
press bracketleft
app_grab inventory0

# The keypad on the wall beside the east doorway behind the start, found
# in the picture once the player has turned round to the doorway, named,
# used with a double click: its panel in the right MFD takes the code 258
# on the number pad.
app_find_wall_panels keypad-wall
app_click_object ${wall_panels[0]} Keypad
wait_log "Message: Keypad"
double_click
app_grab keypad
press "KP_${code:0:1}" "KP_${code:1:1}" "KP_${code:2:1}"
app_message_picture door "The code opens the east door."
app_ocr door $message_box "east door"

# On to the west (the player turned to face west again first): the
# automap ware (26, 21) stands ahead, left of the way,
# within reach (2.5 tiles) after the walk. How far a walk glides on after
# its key is let go depends on the frame rate, and the ware's bearing with
# it: the player is turned so that the ware stands 18/256 of a turn left of
# the middle of the view, wherever the walk ended. The ware is found in the
# picture by its art; a double click takes it onto the pointer, the
# inventory panel takes it; Tab opens the map, Q leaves it.
turn_to 192
hold_walk w 512
wait_until "a report" true
turn_to $((($(heading_to 6784 5504) + 18) % 256))
wait_still
app_grab ware
where=$(python3 "$here/playthrough_find.py" "$dir/ware.xwd" $(view_box 40 30 162 132))
[[ -n "$where" ]] || fail "no automap ware in sight"
double_click_object $(pixels_to_view $where) Mapper
wait_log "Message: Mapper"
app_grab taken
point_panel taken-panel
app_click
app_grab dropped
press Tab
wait_state loop 8
app_grab map
press q
wait_state loop 0

# Back east through the door the keypad opened (32, 22), which has closed
# again by itself since: from in line with it (its partner below, (32, 23),
# stays locked, and a closed door stops the player), facing east, a double
# click on it in the middle of the view opens it, and the player walks
# through at once, before it closes again; then turned with mouse look.
approach 7808 5760 96
turn_to 64
region_read view
double_click_object $(((cl + cr) / 2)) $(((ct + cb) / 2))
wait_until "the east door open" door_open 6
send_input 1 xdotool keydown w
wait_until "the player through the door" column_past 33 ge
send_input 1 xdotool keyup w
app_grab east
turn_to 0
app_grab turned

# Saved from the in-game menu (its first slot, a typed name), the game view
# got back with "Return to game", the save loaded from the load page.
wait_still
saved_x=$(player_field 4)
saved_y=$(player_field 5)
park_pointer
press Escape
wait_state menu "1 3"
app_grab ingame
app_ocr ingame $menu_box "Save" "Load"
focus_label Save
press Return
wait_state menu "1 8"
app_grab save
press Down Return
xdotool type --delay 80 east
press Return
wait_log 'Saved the game in slot 0: "east"'
app_wait_game
app_ingame_menu "Return to game"
app_wait_game
# Away from the saved place, then back by loading.
hold_walk w 256
app_ingame_menu Load
wait_state menu "1 7"
app_grab load
press Down Return
wait_log "Loaded savgam00.dat: level 1"
app_wait_game
within "$saved_x" "$saved_y" 16 || fail "the load did not bring back the saved place: $(st player), saved at $saved_x $saved_y"
app_grab loaded

# An MFD game: the game software (38, 24) of the east room (a box, the
# largest patch of green in the middle of the view) walked to from the
# north, found in the picture and taken onto the pointer with a double click
# on it, then dropped on the inventory panel; the inventory's pages turned
# with ] to the software page (5), where a double click on the games' line
# (its second column, second part) switches them on: an MFD shows the menu
# of games, two columns of rows 7 units apart from 15 down (in the MFD
# screen's own units). A click on the first game starts it, and a click in
# its screen plays.
# The picture is taken with the player at rest, and the software is taken
# when its pick-up names it on the message line; until then it is found
# again in a new picture and clicked again, a few times at most.
face 9856 5632
walk_near 9856 5632 256
approach 9856 6272 460
find_software() { python3 "$here/playthrough_find.py" "$dir/$1.xwd" $(view_box 110 30 216 132) 2000; }
for try in $(seq 4); do
    wait_still
    app_grab "games$try"
    where=$(find_software "games$try")
    [[ -n "$where" ]] || fail "no game software in sight"
    double_click_object $(pixels_to_view $where) Games
    wait_frames 2
    grep -q "Message: Games" stdout.txt && break
done
grep -q "Message: Games" stdout.txt || fail "the game software was not taken in $try double clicks"
point_panel software-drop
app_click
for _ in $(seq 12); do
    wait_frames 1
    state_is inventory 5 && break
    press bracketright
done
state_is inventory 5 || fail "no software page in the inventory: $(st inventory)"
point_panel_word software Games
double_click
wait_until "the games on an MFD" state_matches mfd "(^4 )|( 4$)"
if state_matches mfd "^4 "; then mfd=0; else mfd=1; fi
app_grab gamesmenu
app_point_mfd $mfd 15 18
app_click
app_message_picture duel "Duel started."
app_ocr duel $message_box "Duel"
app_point_mfd $mfd 37 40
app_click
app_grab duel2

# The level change: the way to level 2 at tile (44, 30) of the east room.
face 11392 7808
walk_to_level 2
app_message_picture level2 "Deck two"
app_ocr level2 $message_box "way back"
wait_still

# Quit: the in-game menu's last button leads to the title menu, whose Quit
# ends the program (which may be gone before the button's release is
# taken).
park_pointer
press Escape
wait_state menu "1 3"
app_grab ingame2
focus_label "Title menu"
press Return
wait_state menu "1 2"
app_grab title2
app_ocr title2 $menu_box "Quit"
# Quit, the title menu's last button, clicked in its middle.
app_point_page 326 445
app_click_to_quit
app_wait_exit
grep -q 'invert_freelook_y_axis "1"' user/zulengine.cfg || fail "the changed setting was not kept: $(grep invert_freelook user/zulengine.cfg)"
grep -qE 'developer "[^0"]|give_player' user/zulengine.cfg &&
    fail "developer settings in the configuration: $(grep -E 'developer|give_player' user/zulengine.cfg)"
exit 0
