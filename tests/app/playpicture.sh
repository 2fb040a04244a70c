#!/usr/bin/env bash
# The demo played as a player plays it, with only what the picture on the
# screen and the README tell a player: under an X server (Xvfb) of WIDTH x
# HEIGHT (1280 x 800 when not given: not the layout's 4 : 3) with Mesa held
# to OpenGL 3.2, the shipped layout (enhanced.cfg), its keys and clicks, no
# console, no developer mode, no cheat. Every click is aimed where a picture
# shows its target (pictureaim.sh): menu words read with OCR, things of the
# view found by their look and named by a look at them (a click: the message
# line names what is under the pointer), walked up to until a double click
# reaches them; never where the state report or the level file says they
# are. The report and the log are waited on and check afterwards what a step
# did.
#
# The intro skipped with Escape, the options page opened and one setting
# changed (kept in zulengine.cfg at the end), a new game started with a
# typed name; two visits to cyberspace from the terminal beside the start,
# one left through its exit and one when its time runs out; the reader ware
# and the e-mail taken and dropped on the inventory panel and the e-mail
# read from its line (its text gives the keypad's code, read with OCR), the
# automap ware taken and the map opened with Tab, the keypad keyed with
# that code, the game saved and loaded from the in-game menu. Then a fight:
# the pistol and its ammunition found by their colours, taken and armed,
# and a crawler in the room east of the start, through the door the keypad
# opened, found, fought and killed; the game software found in that room
# and each of its seven MFD games played; or the way to deck two in that
# room's south-east corner. The program is left through the in-game menu
# and the title menu's Quit.
#
# PART names the last part played (menus, cyberspace, email, automap,
# keypad, save, fight, games, decktwo; all when not given), or a comma list
# the parts played (a part that needs an earlier one's outcome lists it
# too: "email,keypad"; the fight, the games and deck two each go through
# the east door from wherever the player stands, once the keypad has
# opened it, so "menus,email,keypad,fight" plays the fight); the run then
# quits through the menus.
#   playpicture.sh EXE [FAMILY [WIDTH HEIGHT [PART]]]   (FAMILY: opengl, vulkan)
# A Windows EXE (vantor.exe, FAMILY d3d11 there) is played under Wine
# (tests/app/winedriver.sh); on the display of the caller when it sets
# ZUL_PLAYPICTURE_DISPLAY (scripts/windows-test.sh: its Wine server's).
set -u
exe=$1
family=${2:-opengl}
width=${3:-1280}
height=${4:-800}
last=${5:-all}
here=$(cd "$(dirname "$0")" && pwd)
export ZUL_XVFB_SCREEN=${width}x${height}x24
source "$here/appdriver.sh"
source "$here/pictureaim.sh"
app_own_display ZUL_PLAYPICTURE_DISPLAY "$0" "$@"
if [[ $exe == *.exe ]]; then
    source "$here/winedriver.sh"
    # The whole play under Wine, with its pictures read, takes longer than
    # the program's usual limit there.
    win_exe=$exe win_time_limit=3600
    win_start "playpicture-$family-${width}x${height}-$last" "$family"
else
    app_start "playpicture-$family-${width}x${height}-$last" "$exe" -setvar r_rhirenderfamily "$family"
fi

# The pointer on the middle of the inventory panel (found in a picture).
point_panel() {
    find_panel "${1:-panel}"
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 <<<"$panel"
    point_pixels $(((x0 + x1) / 2)) $(((y0 + y1) / 2))
}
# The panel's text, read with OCR in a new picture NAME, into panel_text.
read_panel() {
    find_panel "$1"
    panel_text=$(ocr_text "$dir/$1-panel.png" | tr '\n' ' ')
    echo "$panel_text" >"$dir/$1-panel.txt"
    step "panel $1 reads: $panel_text"
}
# The pointer on a word of the inventory panel, found with OCR in picture
# NAME: point_panel_word NAME WORD.
point_panel_word() {
    find_panel "$1"
    local at lx ly
    at=$(python3 "$here/emailline_find.py" "$dir/$1-panel.png" "$panel" "$2") || return 1
    step "\"$2\" on the panel at $at"
    read -r lx ly <<<"$at"
    point_pixels "$lx" "$ly"
}
# The inventory's pages turned with ] until the panel shows WORD (OCR, in
# pictures NAME): the pointer then on it.
#   pa_turn_pages_to NAME WORD
pa_turn_pages_to() {
    local _
    for _ in $(seq 8); do
        point_panel_word "$1" "$2" && return 0
        press bracketright
    done
    return 1
}
# True while PART is not past the last part asked for.
parts=(menus cyberspace email automap keypad save fight games decktwo)
part_index() {
    local i
    for i in "${!parts[@]}"; do [[ ${parts[i]} == "$1" ]] && echo "$i"; done
}
play() {
    if [[ $last == *,* ]]; then
        [[ ",$last," == *",$1,"* ]]
    else
        [[ $last == all ]] || (($(part_index "$1") <= $(part_index "$last")))
    fi
}
# The thing on the pointer dropped on the inventory panel, as the README
# says; the message that names it is checked on the message line.
drop_on_panel() {
    point_panel "$1"
    pa_mark_line
    app_click
}

# Intro, then the options (the Controls page's "Invert freelook" switched
# on, kept in zulengine.cfg: checked at the end), then a new game with a
# typed name.
pa_skip_intro
app_grab title
app_window_size
pa_options_invert_freelook
pa_new_game ana
pa_find_hud game

if play cyberspace; then
    # The terminal (a tile north of the start, within reach from there: on
    # the left of a player facing west as at the start) found by its look
    # and used with a double click. Cyberspace fills the screen: the exit,
    # the red box ahead on arrival, is found by its red in the whole picture
    # (a few hundred pixels: the HUD's bars have a few) and flown into with
    # the thrust key (Space) held until the picture shows the level's view
    # in the HUD again: back in the level (checked afterwards by the
    # report).
    in_cyberspace() { state_is cyberspace 1; }
    in_realspace() { state_is cyberspace 0 && ! state_is player -1; }
    # Used facing it (turned until it stands in the view's middle): the exit
    # is straight ahead only for a player who faced the terminal. In once
    # the picture shows no HUD (the report checks the level).
    enter_cyberspace() {
        pa_identify Terminal "$1" -1
        pa_centre "$1" 20
        pa_double_click_obj
        local try
        for try in $(seq 120); do
            hud_in_picture "$1-in" || break
            ((try < 120)) || fail "the terminal's picture does not give way to cyberspace"
            wait_frames 5
        done
        wait_until "cyberspace" in_cyberspace
    }
    enter_cyberspace terminal
    wait_game_ms 2000
    app_grab cyber
    # shellcheck disable=SC2046
    exit_at=$(python3 "$pa_here/pictureaim_find.py" "$dir/cyber.xwd" red $(pa_screen))
    step "the red exit at: $exit_at"
    read -r ex ey en <<<"$exit_at"
    ((${en:-0} >= 200)) || fail "no red exit in the cyberspace view"
    ((ex > app_win_w * 2 / 5 && ex < app_win_w * 3 / 5)) || fail "the exit is not ahead: at $ex $ey"
    point_pixels "$ex" "$ey"
    step "thrust"
    send_input 1 xdotool keydown space
    for try in $(seq 200); do
        hud_in_picture thrust && break
        ((try < 200)) || fail "the thrust did not lead out of cyberspace"
    done
    send_input 1 xdotool keyup space
    wait_until "real space" in_realspace
    wait_game_ms 1000
    state_matches player "^1 " || fail "the exit did not lead back to the level: $(st player)"
    app_grab back

    # A second visit, left by waiting: the clock at the left counts the
    # visit's time down (read with OCR in pictures, seldom while it shows
    # much time left, often near its end); when it runs out the player is
    # thrown back to the terminal with half their health (the report checks
    # both afterwards). The run-out ends the visit within a tick, before a
    # picture can show the clock's last words.
    wait_still
    at_terminal=$(st player | cut -d' ' -f1-3)
    health=$(st health)
    enter_cyberspace terminal2
    left=30
    least=
    for wait in $(seq 120); do
        wait_game_ms $((left > 40 ? 20000 : left > 25 ? (left - 20) * 1000 : 1500))
        hud_in_picture "timeout-$wait" && break
        # shellcheck disable=SC2046
        clock=$(python3 "$pa_here/pictureaim_words.py" "$dir/timeout-$wait.xwd" $(pa_screen) -)
        step "read in timeout-$wait: $clock"
        left=0
        if [[ "$clock" =~ time[[:space:]]+([0-9]{1,2})[:.]?([0-9]{2})([^0-9]|$) ]]; then
            left=$((10#${BASH_REMATCH[1]} * 60 + 10#${BASH_REMATCH[2]}))
            # The clock only counts down: more time than an earlier picture
            # showed is a misreading ("0:13" read as "113").
            if [[ -n "$least" ]] && ((left > least)); then
                left=$least
            fi
            least=$left
        fi
    done
    wait_until "real space" in_realspace
    [[ -n "$least" && "$least" -le 20 ]] || fail "no picture read the cyberspace clock near its end (last read: ${least:-none})"
    wait_game_ms 1000
    [[ "$(st player | cut -d' ' -f1-3)" == "$at_terminal" ]] ||
        fail "the timed-out visit did not end at the terminal: $(st player), used from $at_terminal"
    (($(st health) <= (health + 1) / 2)) || fail "the timed-out visit left health at $(st health) of $health"
    app_grab timeout-end
fi

if play email; then
    # The reader ware (a few steps ahead of the start, the README says) and the
    # e-mail lying in the level: each looked for, walked up to and taken with a
    # double click, and dropped on the inventory panel. They lie on the floor:
    # the view is tilted down to see them.
    pa_finder=pa_find_on_floor pa_reach Reader
    drop_on_panel reader-drop
    pa_finder=pa_find_on_floor pa_reach "Station office" "Station office" email -1
    drop_on_panel email-drop
    pa_message_says email-dropped "e-mail received"
    pa_message_reads email-dropped "e-mail received"

    # The reader's key, 8, shows the e-mail list on the panel; a click on the
    # letter's line opens it in the reader over the panel, and its text gives
    # the keypad's code; clicks on the text turn its pages to its end, and one
    # more gives the panel back to the inventory.
    press 8
    if ! point_panel_word list Station; then
        press 8
        point_panel_word list2 Station || fail "no e-mail list on the panel after the reader's key"
    fi
    app_click
    code=
    for page in 1 2 3 4 5 6; do
        read_panel "reader$page"
        if [[ "$panel_text" =~ code[[:space:]]+is[[:space:]]+([0-9]{3}) ]]; then
            code=${BASH_REMATCH[1]}
            break
        fi
        app_click
    done
    [[ -n "$code" ]] || fail "the e-mail does not read the keypad's code (read: $(cat "$dir"/reader*-panel.txt | tr '\n' ' '))"
    step "the e-mail gives the code $code"
    wait_log "Reader: page 1 of"
    # Clicks on the text turn its pages to its end, and one more gives the
    # panel back to the list (its text no longer shows).
    for page in 1 2 3 4 5 6; do
        app_click
        read_panel "reader-close$page"
        [[ "$panel_text" != *Welcome* ]] && break
    done
    [[ "$panel_text" != *Welcome* ]] || fail "the e-mail's text does not give the panel back"
fi

if play automap; then
    # The automap ware (a few steps ahead of the start, left of the way) taken
    # like the reader ware while it is still in sight, before the way to the
    # keypad leads where walls hide it; Tab opens the map, Q leaves it. It
    # stands at about eye height: the view is levelled first.
    pa_look_level
    pa_reach Mapper Mapper mapper -1
    drop_on_panel mapper-drop
    pa_map_ware=1
    press Tab
    pa_wait_no_view map
    wait_log "Message: Mapper"
    wait_state loop 8
    press q
    pa_wait_view map-back
    wait_state loop 0
fi

if play keypad; then
    # The keypad found by its look and a look at it, reached with a double
    # click: its panel in the right MFD takes the code on the number pad.
    # It hangs on the wall at eye height: the view is levelled first.
    pa_look_level
    pa_reach Keypad ""
    app_grab keypad
    pa_mark_line
    press "KP_${code:0:1}" "KP_${code:1:1}" "KP_${code:2:1}"
    pa_message_says door "east door"
    pa_message_reads door "east door"
fi

if play save; then
    # Saved from the in-game menu (Escape) in its first slot with a typed
    # name, the game view got back with "Return to game", then loaded from the
    # load page; the state report checks afterwards that the load brought the
    # saved place back.
    wait_still
    saved=$(st player | cut -d' ' -f4,5)
    park_pointer
    press Escape
    pa_wait_words ingame Save
    pa_click_words ingame Save
    wait_state menu "1 8"
    # The page's slots are framed boxes below its title; an empty one has
    # no name to read, so the first box with nothing inside is clicked, as
    # a player picks the first free slot, and the name typed into it. The
    # slots' small letters are beyond OCR: the typed name shows as ink in
    # the clicked box (none in the others), and the log checks afterwards
    # which slot was saved.
    pa_wait_words save "Save game"
    read -r _ _ _ _ _ ty1 <<<"$pa_at"
    app_grab save-slots
    slots=$(python3 "$here/pictureaim_find.py" "$dir/save-slots.xwd" boxes 0 "$ty1" "$app_win_w" "$app_win_h")
    step "slots of the save page: $(tr '\n' ';' <<<"$slots")"
    read -r sx sy bx0 by0 bx1 by1 _ <<<"$(awk '$7 == 0' <<<"$slots" | head -1)"
    [[ -n "$sx" ]] || fail "no empty slot on the save page"
    point_pixels "$sx" "$sy"
    app_click
    xdotool type --delay 80 east
    park_pointer
    typed=
    for try in $(seq 10); do
        app_grab "save-name-$try"
        typed=$(python3 "$here/pictureaim_find.py" "$dir/save-name-$try.xwd" boxes \
            $((bx0 - 2)) $((by0 - 2)) $((bx1 + 3)) $((by1 + 3)) | awk '$7 > 0')
        [[ -n "$typed" ]] && break
        wait_frames 5
    done
    [[ -n "$typed" ]] || fail "the typed name does not show in the clicked slot"
    press Return
    pa_wait_view saved
    wait_log 'Saved the game in slot 0: "east"'
    park_pointer
    press Escape
    pa_wait_words ingame-return Return
    # OCR reads this font's "to" as "te" at some sizes: the button's first
    # word, the page's only "Return", is enough.
    pa_click_words ingame-return Return
    pa_wait_view returned
    pa_walk_burst w 0.5
    park_pointer
    press Escape
    pa_wait_words ingame-load Load
    pa_click_words ingame-load Load
    wait_state menu "1 7"
    # The saved line: the slot box of the load page that OCR reads as the
    # name; its small letters may be beyond OCR, and then it is the one box
    # that holds a name (the game was saved once).
    pa_wait_words load "Load game"
    read -r _ _ _ _ _ ty1 <<<"$pa_at"
    app_grab load-slots
    slots=$(python3 "$here/pictureaim_find.py" "$dir/load-slots.xwd" boxes 0 "$ty1" "$app_win_w" "$app_win_h" |
        awk '$7 > 0')
    step "named slots of the load page: $(tr '\n' ';' <<<"$slots")"
    line=
    while read -r sx sy bx0 by0 bx1 by1 _; do
        [[ -n "$sx" ]] || continue
        pa_words_at load-slots east "$bx0 $by0 $bx1 $by1" 2 && line="$sx $sy" && break
    done <<<"$slots"
    if [[ -z "$line" ]]; then
        (($(grep -c . <<<"$slots") == 1)) || fail "OCR reads no \"east\" among the named slots of the load page"
        read -r sx sy _ <<<"$slots"
        line="$sx $sy"
    fi
    step "the saved line at $line"
    point_pixels $line
    app_click
    pa_wait_view loaded-view
    wait_log "Loaded savgam00.dat: level 1"
    wait_still
    # The loaded body settles on the floor again: a step of a few 1/256
    # tile is no lost place.
    read -r sx sy <<<"$saved"
    read -r lx ly <<<"$(st player | cut -d' ' -f4,5)"
    ((${lx:-0} - sx <= 8 && sx - ${lx:-0} <= 8 && ${ly:-0} - sy <= 8 && sy - ${ly:-0} <= 8)) ||
        fail "the load did not bring back the saved place: $(st player), saved at $saved"
    app_grab loaded
fi

if play fight; then
    # The pistol (red) and its ammunition (orange), a few steps ahead of the
    # start, right of the way (the README), lying on the floor: the view is
    # tilted down to see them, each found by its colour, taken onto the
    # pointer with F and dropped on the inventory panel; a click on the
    # pistol's line on the panel arms it, and R loads it. The weapons lie
    # west of the start, behind a player at the keypad beside the east
    # door: looked for turning left, the shorter way from there.
    # Taken as pa_take_colour takes a thing, but a thing lost from sight
    # after a step towards it lies below the tilted view's bottom edge, at
    # the player's feet: a step back finds it again before a look round.
    fight_take() {
        local name=$1
        pa_look_for_colour "$@"
        pa_approach "$name" pa_take_colour_try pa_track_colour fight_refind "$@"
        step "the $name is on the pointer"
    }
    fight_refind() {
        pa_walk_burst s
        pa_next "$1"
        app_grab "$pa_pic"
        pa_track_colour "$pa_pic" || pa_look_for_colour "$@"
    }
    pa_look_down
    fight_take pistol 218 76 76 -1
    drop_on_panel pistol-drop
    pa_message pistol-kept
    pa_turn_pages_to weapons Flechette || fail "no page of the inventory shows the pistol"
    pa_mark_line
    app_click
    pa_message pistol-armed
    fight_take clip 211 164 98
    drop_on_panel clip-drop
    pa_message clip-kept
    pa_look_level
    pa_mark_line
    press r
    pa_message pistol-loaded
    wait_game_ms 1500
    health=$(st health)
    critters=$(st critters)
    step "health $health, critters $critters"
    # The crawler is looked for in the room east of the start, five bursts
    # through its door (past the door's leaf, where the crawler soon
    # notices the player): told by its look, a pyramid of its green,
    # from the wares and wall panels around it, with no look at it (a
    # look needs the game running while it comes). The report checks
    # afterwards that it died.
    fight_steps=0
    past_door() { ((++fight_steps > 10)); }
    pa_through_east_door past_door
    read -r vx0 vy0 vx1 vy1 <<<"$pa_view_box"
    vmid=$(((vx0 + vx1) / 2))
    # The player stands and lets it come: it chases the player, so it ends
    # up near and ahead, big in the view, where a shot cannot miss (and,
    # the first time, where it bites). Shots
    # from afar went under it or astray: one is fired only once its patch
    # is a quarter of the view's height, at the upper part of it (a shot
    # leaves below the eye). The game is paused (P, as the README says)
    # while each picture is read, and runs only for a shot, a turn towards
    # it, a short wait for it to come or a step of the search: on a busy
    # machine every moment the game runs gives the crawler time to bite or,
    # hit, to dart aside. The view is tilted down a notch, so that a
    # crawler at the player's feet still shows.
    # Input sent and waited on until the program took it, without a fork
    # in the waits: the game runs meanwhile.
    fight_send() {
        local n=$1 q
        shift
        wait_until "a report" true
        st_get input
        q=${REPLY%% *}
        "$@" || fail "cannot send: $*"
        wait_until "the program to take: $*" input_taken "$n" "$q"
    }
    # The game resumed for a click of the right button at X Y (a click
    # while paused is not the view's), paused again once a tick has taken
    # it.
    fight_shot() {
        point_pixels "$1" "$2"
        step "fire at $1 $2"
        fight_send 2 xdotool key p
        fight_send 2 xdotool click 3
        wait_until "a report" true
        st_get tick
        local t=$((REPLY + 2))
        wait_until "tick $t" tick_past "$t"
        fight_send 2 xdotool key p
    }
    # Turned by DX mouse pixels with mouse look (the middle button), the
    # game resumed only for that; the turns are counted as pa_turn counts
    # them.
    fight_turn() {
        step "turn by $1"
        fight_send 2 xdotool key p
        fight_send 2 xdotool click 2
        wait_state mouselook 1
        fight_send 1 xdotool mousemove_relative -- "$1" 0
        fight_send 2 xdotool click 2
        wait_state mouselook 0
        fight_send 2 xdotool key p
        pa_turned=$((pa_turned + $1))
    }
    # The game resumed for KEY held SECONDS (a step, WHY), paused again.
    fight_walk() {
        step "$3"
        fight_send 2 xdotool key p
        fight_send 2 xdotool keydown "$1" sleep "$2" keyup "$1"
        fight_send 2 xdotool key p
    }
    # The view tilted up a notch (Page Up, as the README says), the game
    # resumed only for that.
    fight_tilt_up() {
        step "look up a notch"
        fight_send 2 xdotool key p
        fight_send 2 xdotool keydown Prior sleep 0.15 keyup Prior
        fight_send 2 xdotool key p
        pa_tilted=$((pa_tilted - 1))
    }
    # The game run for MS milliseconds of its time, then paused again.
    fight_run() {
        step "let it come: $1 ms"
        fight_send 2 xdotool key p
        wait_game_ms "$1"
        fight_send 2 xdotool key p
    }
    pa_look_down
    # Mouse pixels per 1000 screen pixels of a turn, for the turns below.
    gain_m=$(python3 -c "print(int($pa_gain * 1000))")
    backs=0
    crawler_rgb="72 147 72"
    pa_obj="0 0 0 0 0 $crawler_rgb"
    seen=
    dead=
    misses=0
    fired=0
    crawler_side=1
    crawler_edge=
    crawler_at=
    crawler_walks=0
    bitten=0
    press p
    for _ in $(seq 80); do
        # Paused here. The pointer off the view first: its ring over a
        # thing cuts a hole in its shape, and the crawler is told by its
        # shape (a pyramid, narrow on top) from the wares and wall panels
        # of its green.
        park_pointer
        pa_next crawler
        app_grab "$pa_pic"
        # The on-line help's line (its text in the
        # view's bottom right corner, naming a panel within reach) is no
        # crawler: a small patch in the view's bottom tenth is left out (a
        # crawler that low is near, and big).
        if pa_track_aim "$pa_pic" 60 &&
            ! { read -r x y _ h _ <<<"$pa_obj"; ((y > vy1 - (vy1 - vy0) / 10 && h * 20 < vy1 - vy0)); }; then
            misses=0
            seen=1
            crawler_side=$((x < vmid ? -1 : 1))
            # Near the view's side it is going round the player.
            crawler_edge=
            (((x - vmid) * crawler_side > (vx1 - vx0) / 4)) && crawler_edge=1
            if ((h * 4 >= vy1 - vy0)); then
                crawler_at=
                # Near, the first two times: it is let bite (it reaches two
                # tiles), as a player who lets it come finds out what it
                # does; the report checks afterwards that it hurt. Twice:
                # "near" here can still be a few tiles off, and a crawler
                # going round the player there may not reach it in one
                # while. A step back then brings it into the view again:
                # biting, it keeps at the player's feet, below the view's
                # bottom edge.
                if ((bitten < 2)); then
                    bitten=$((bitten + 1))
                    fight_run 1500
                    fight_walk s 0.5 "step back from the bite"
                    continue
                fi
                fight_shot "$x" $((y - h / 3 > vy0 ? y - h / 3 : y))
                if ((++fired % 12 == 0)); then
                    press p r p
                fi
                continue
            fi
            # Far off and where it stood at the last look (the game ran in
            # between), it has not noticed the player yet: walked a step
            # nearer (it notices a player within some steps).
            read -r lx ly <<<"${crawler_at:-0 0}"
            if [[ -n "$crawler_at" ]] && ((x - lx <= 3 && lx - x <= 3 && y - ly <= 3 && ly - y <= 3 &&
                ++crawler_walks <= 8)); then
                fight_walk w 0.4 "walk nearer"
                crawler_at=
                continue
            fi
            # Coming: given a moment to come, or turned to it when it is
            # near the view's side (it goes round the player there).
            if [[ -n "$crawler_edge" ]]; then
                fight_turn $(((x - vmid) * gain_m / 1000))
                crawler_at=
            else
                crawler_at="$x $y"
                fight_run 250
            fi
            continue
        fi
        crawler_at=
        # Cut off by the view's top edge, only its lower part shows: far
        # off, with the view tilted down further than a busy machine's
        # frames meant (a press tilts by the frames that took it). Looked
        # up a notch to see it whole, as a player would; one notch down is
        # kept, for a crawler at the player's feet.
        # shellcheck disable=SC2086
        if ((pa_tilted > 1)) && [[ -n $(python3 "$pa_here/pictureaim_find.py" "$dir/$pa_pic.xwd" cut $pa_view_box $crawler_rgb) ]]; then
            fight_tilt_up
            continue
        fi
        # Not seen yet: looked for all round, turning right (crawler_side
        # starts at 1), and, as below, a step back every fourth look: it may
        # have come to the player's feet already (it bites only while the
        # game runs, and here it runs for moments). Ten looks without it
        # after it was shot: it died. Before any shot it went round the
        # player: looked for further.
        if [[ -z "$seen" ]]; then
            ((++misses > 18)) && fail "no crawler in sight all round"
        elif ((++misses > 10)); then
            ((fired > 0)) && dead=1 && break
            ((misses > 30)) && fail "the crawler is out of sight all round before a shot"
        fi
        # Lost ahead, it is too close to see: a step back brings it into
        # view (three in the whole fight: the player stays in the room).
        # Lost near the view's side, or after that, it went round the
        # player: turned to that side by 0.6 of the view's width, all round
        # in a few turns; ten looks without it and it died. Before a shot
        # it may be biting at the player's feet: every fourth look steps
        # back.
        if ((${seen:-0} && misses == 1 && !${crawler_edge:-0} && backs++ < 3)) || ((fired == 0 && misses % 4 == 0)); then
            fight_walk s 0.3 "step back"
        else
            fight_turn $((crawler_side * (vx1 - vx0) * 6 / 10 * gain_m / 1000))
        fi
    done
    press p
    pa_look_level
    [[ -n "$dead" ]] || fail "the crawler is still in sight after $fired shots"
    wait_until "the crawler dead" state_matches critters "^$((critters - 1))\$"
    pa_in_east_room=1
    step "the crawler is dead after $fired shots; health $(st health), $health before"
    (($(st health) < health)) || fail "the crawler never hurt the player: health $(st health), $health before"
fi

if play games; then
    # The game software (a box in the room east of the start, the README
    # says) looked for in that room, through its door, walked up to and
    # taken, dropped on the inventory panel; the report checks afterwards
    # that the way went through the door. The inventory's pages are turned
    # with ] until the panel shows the games' line, where a double click
    # brings the menu of games to an MFD, which reads "Pick a game:" over
    # the names. The crawler of that room bites a player who stays there
    # and kills one within a minute: the games are played after the fight
    # ("menus,email,keypad,fight,games").
    [[ -n "${pa_in_east_room:-}" ]] || pa_through_east_door
    # A crawler that came at the player may have pushed it back through the
    # door during the fight: with no game software in sight all round, the
    # way east is taken again.
    pa_identify_soft=1 pa_identify Games Games || pa_through_east_door
    pa_reach Games Games games
    drop_on_panel games-drop
    (($(st player | cut -d' ' -f2) >= 33)) || fail "the game software was taken short of the door: $(st player)"
    pa_turn_pages_to software Games || fail "no page of the inventory shows the games"
    pa_double_click
    # Each of the menu's seven games started with a click on its name,
    # played and left again (mfdgames.sh).
    source "$here/mfdgames.sh"
    mg_find_menu
    mg_play_all
fi

if play decktwo; then
    # Deck two: the south-east corner of the room east of the start (the
    # README), through its door. Walked east through the doorway until a
    # wall stops the view; then turned to the south (the left of a player
    # facing east, as the terminal north of the start is on the left of one
    # facing west: a quarter right of the start's way) and walked until a
    # wall stops it again; then east
    # again, along that wall into the corner. The message line's "Deck two"
    # tells a player they arrived; the report checks the level afterwards,
    # and a picture shows the hall of deck two.
    on_deck_two() {
        pa_message deck2-walk 300 && pa_says "deck two"
    }
    # Already in that room (after the fight or the games): straight for
    # the corner from there, south-east (half way between east, behind the
    # start's way, and south), which slides along the wall it meets into
    # the corner; a walk east on a heading a little off the wall's slid
    # along that wall in steps too small to tell from a stop.
    pa_mark_line
    if [[ -n "${pa_in_east_room:-}" ]]; then
        { pa_face 3/8 && pa_walk_until southeast on_deck_two; } ||
            { pa_face 1/2 && pa_walk_until east on_deck_two; }
    else
        pa_through_east_door on_deck_two
    fi ||
        { pa_face 1/4 && pa_walk_until south on_deck_two; } ||
        { pa_face 1/2 && pa_walk_until corner on_deck_two; } ||
        fail "no way to deck two in the south-east corner"
    pa_message_reads deck2-walk "Deck two"
    wait_until "deck two in the report" state_matches player "^2 "
    wait_still
    app_grab deck2-hall
fi

# Quit: the in-game menu's "Title menu" leads to the title menu, whose Quit
# ends the program (which may be gone before the button's release is
# taken).
park_pointer
press Escape
pa_wait_words ingame2 Title
pa_click_words ingame2 "Title menu"
pa_wait_words title3 Quit
wait_state menu "1 2"
pa_point_words title3 Quit
app_click_to_quit
app_wait_exit
grep -q 'invert_freelook_y_axis "1"' user/zulengine.cfg || fail "the changed setting was not kept: $(grep invert_freelook user/zulengine.cfg)"
grep -qE 'developer "[^0"]|give_player' user/zulengine.cfg &&
    fail "developer settings in the configuration: $(grep -E 'developer|give_player' user/zulengine.cfg)"
exit 0
