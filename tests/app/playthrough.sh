#!/usr/bin/env bash
# The demo played from start to end as a player plays it: under an X server
# (Xvfb) with Mesa held to OpenGL 3.2, the shipped layout (enhanced.cfg), no
# console, no developer mode, no cheat: the intro skipped with Escape, the
# options page opened and one setting changed (kept in zulengine.cfg at the
# end), a new game started, the reader ware and the e-mail picked up and the
# e-mail read, the inventory's pages turned, the keypad keyed with its code,
# the automap ware walked to and taken, its MFD page shown and the map
# opened with Tab, the door the keypad opened walked through, the player
# turned with mouse look, the game saved from the in-game menu, the game
# view got back, the save loaded in the same run, the game software taken
# and an MFD game played, the level changed, and the program left through
# the in-game menu and the title menu's Quit. Each step waits on the
# program's state report or its log and takes a picture of the screen; menu
# pages and the message line are read back with OCR and must hold their
# labels. The places come from the demo level
# (tools/demodata/data/level1.txt). The second argument names the back end
# ("opengl", "vulkan").
set -u
exe=$1
family=${2:-opengl}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_PLAYTHROUGH_DISPLAY "$0" "$@"
# The program takes the pictures of the message line itself
# (app_message_picture).
app_start "playthrough-$family" "$exe" -setvar r_rhirenderfamily "$family" test_messageshots 1

# The 640 x 480 layout fills the 1280 x 1024 screen's width, 32 rows down.
menu_box="0 32 1280 992"
message_box="330 690 900 760"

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
# The menus give the focus to the widget under the pointer when a page is
# shown: the pointer rests in the top-left corner, over no button, so that
# the keys alone move the focus.
park_pointer() {
    app_point 5 5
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
# The player turned to a heading (1/256 turn) with mouse look: switched on
# with the middle button, the pointer moved sideways until the heading is
# there, switched off again.
heading_off() {
    local d=$((($1 - $(player_field 6) + 384) % 256 - 128))
    echo "$d"
}
turn_to() {
    wait_until "a report" true
    step "mouse look on"
    send_input 2 xdotool click 2
    wait_state mouselook 1
    local try d
    for try in $(seq 40); do
        report_read
        d=$(heading_off "$1")
        step "heading $(player_field 6), off by $d"
        ((d == 0)) && break
        local q
        q=$(st input)
        q=${q%% *}
        xdotool mousemove_relative -- $((d * 6)) 0
        wait_until "the motion taken" input_taken 1 "$q"
        wait_frames 2
    done
    step "mouse look off"
    send_input 2 xdotool click 2
    wait_state mouselook 0
    ((d == 0)) || fail "could not turn to heading $1"
}
# The object at (x, y) of the view (the state report naming it under the
# pointer) onto the pointer with a double click and dropped at (x2, y2); the
# pick-up's log line, when given, waited for before the drop.
take_and_drop() {
    double_click_object "$1" "$2"
    [[ -n "${5:-}" ]] && wait_log "$5"
    app_point "$3" "$4"
    app_click
}

# Intro, then the options: one setting changed (invert freelook, the last
# entry of the controls tab, one step up from the tab row), back to the
# title menu.
app_skip_intro
app_grab title
app_ocr title $menu_box "New game" "Options"
app_options_invert_freelook "$menu_box"

# A new game; the reader ware ahead (right of the middle of the
# view) into the inventory, the e-mail two tiles ahead (left) named on the
# message line, taken and dropped on the left MFD, which shows it; a click
# there opens it in the reader over the inventory panel.
app_new_game
app_grab game
take_and_drop 263 106 320 400 "Message: Reader v1"
app_click_object 60 103
app_message_picture look "Station office, first letter"
app_ocr look $message_box "first letter"
take_and_drop 60 103 90 400
wait_log "Message: New e-mail received."
app_click
wait_log "Reader: page 1 of"
app_grab reader

# The text ends on its first page: a click on it gives the panel back to
# the inventory, whose pages the page keys turn.
app_point 320 400
app_click
app_grab inventory
press bracketright
app_grab inventory1
press bracketleft
app_grab inventory0

# The keypad two tiles ahead (right of the way) named, used with a double
# click: its panel in the right MFD takes the code 258 on the number pad.
app_click_object 250 67
wait_log "Message: Keypad"
double_click
app_grab keypad
press KP_2 KP_5 KP_8
app_message_picture door "The code opens the east door."
app_ocr door $message_box "east door"

# On to the west: the automap ware (26, 21) stands ahead, left of the way,
# within reach (2.5 tiles) after the walk. How far a walk glides on after
# its key is let go depends on the frame rate, and the ware's bearing with
# it: the player is turned so that the ware stands 18/256 of a turn left of
# the middle of the view, wherever the walk ended. The ware is found in the
# picture by its art; a double click takes it onto the pointer, the
# inventory panel takes it; its MFD page is shown, Tab opens the map, Q
# leaves it.
hold_walk w 512
wait_until "a report" true
turn_to $((($(heading_to 6784 5504) + 18) % 256))
wait_still
app_grab ware
where=$(python3 "$here/playthrough_find.py" "$dir/ware.xwd" 120 232 600 692)
[[ -n "$where" ]] || fail "no automap ware in sight"
double_click_object $(pixels_to_view $where) Mapper
wait_log "Message: Mapper"
app_grab taken
app_point 320 400
app_click
app_grab dropped
# The map ware's page on the left MFD (its third button): the automap in
# small over the labels of the page's three fields, which must show on the
# screen's black.
app_point 6 394
app_click
wait_until "the map page on the left MFD" state_matches mfd "^2 "
app_grab mappage
labels=$(python3 "$here/mfdlabel_check.py" "$dir/mappage.xwd" left) ||
    fail "the map page's labels do not show: $labels"
press Tab
wait_state loop 8
app_grab map
press q
wait_state loop 0

# Back east through the door the keypad opened (32, 22), walking
# backwards (the player turned to face west again first), then turned
# round with mouse look.
turn_to 192
hold_tile s 33 ge
app_grab east
turn_to 64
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
find_software() { python3 "$here/playthrough_find.py" "$dir/$1.xwd" 480 192 880 632 4000; }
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
app_point 320 400
app_click
for _ in $(seq 12); do
    wait_frames 1
    state_is inventory 5 && break
    press bracketright
done
state_is inventory 5 || fail "no software page in the inventory: $(st inventory)"
app_grab software
app_point 350 461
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
