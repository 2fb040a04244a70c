# Sourced by playpicture.sh once a double click on the games' line of the
# inventory has brought the menu of games to an MFD: each of its seven
# games started with a click on its name, played with the input it takes
# and left the way it offers, all aimed and checked in pictures (the
# menu's words and the game's screen). What each takes and shows:
#
#   game     input                    only the input does     left by
#   Duel     the pointer: the paddle  the lower paddle ends   its close box
#            follows it               on the pointer's side
#   Defence  a click starts a wave    "Click to start" goes   its close box
#   Lanes    left button: one lane    the marker moves left   its end (crash)
#            to the left
#   Wall     the pointer, as above    as the duel's           its end (balls
#                                                             all lost)
#   Tiles    a click on a tile by     the gap moves there     its close box
#            the gap slides it
#   Rows     a click in a free cell   a mark in that cell     its close box
#   Stars    a click ends the         the briefing goes       a double click
#            briefing                                         on "Games" in
#                                                             the inventory
#
# Every game draws its close box in its screen's top left corner; the
# menu's foot says "Close: back here". The duel, the lanes and the wall
# move by themselves: their checks look at what only the pointer or the
# button moves. Nothing takes keys.
#
#   mg_find_menu       "Pick a game" read on an MFD: menu_at (the part read)
#                      and mg_screen (that MFD's screen)
#   mg_play_all        the seven games played one after the other

mg_find="$here/mfdgames_find.py"

# The MFDs stand beside the panel, each in the outer half of its side,
# their tops a little above the panel's (OCR reads the menu's title only in
# a part that small). The screen under the title is the block of the
# screens' black on that side.
mg_find_menu() {
    local px0 py0 px1 py1 my0 try part side
    read -r px0 py0 px1 py1 <<<"$panel"
    my0=$((py0 - (py1 - py0) / 5))
    menu_at=
    park_pointer
    for try in $(seq 20); do
        app_grab "gamesmenu-$try"
        for part in "$((px1 + (app_win_w - px1) / 2)) $my0 $app_win_w $app_win_h" "0 $my0 $((px0 / 2)) $app_win_h"; do
            pa_words_at "gamesmenu-$try" "Pick a game" "$part" 2 && menu_at=$part && break 2
        done
        wait_frames 5
    done
    [[ -n "$menu_at" ]] || fail "no MFD reads \"Pick a game\""
    side=right
    [[ $menu_at == "0 "* ]] && side=left
    mg_screen=$(python3 "$here/mfdtext_screen.py" "$dir/gamesmenu-$try.xwd" "$side" "$dir/gamesmenu-screen.png") ||
        fail "no MFD screen under the menu of games"
    step "the games' screen at $mg_screen"
}

# The menu on the screen again (a new picture NAME-n reads its title).
mg_wait_menu() {
    pa_wait_words "$1" "Pick a game" "$menu_at" 2
}
# Pictures NAME-1... a game second apart (60 at most) until one reads the
# menu's title: a game that ends by itself.
mg_wait_end() {
    local try
    park_pointer
    for try in $(seq 60); do
        wait_game_ms 1000
        app_grab "$1-$try"
        pa_words_at "$1-$try" "Pick a game" "$menu_at" 2 && return 0
    done
    fail "$2 did not end by itself within a minute of the game"
}

# Parts of the screen: its middle, and a point a sixth of its width in from
# its left or right edge, half way down.
mg_middle() {
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 <<<"$mg_screen"
    echo $(((x0 + x1) / 2)) $(((y0 + y1) / 2))
}
mg_side_point() {
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 <<<"$mg_screen"
    local x=$((x1 - (x1 - x0) / 6))
    [[ $1 == left ]] && x=$((x0 + (x1 - x0) / 6))
    echo "$x" $(((y0 + y1) / 2))
}
# A click at the screen's pixel X Y.
mg_click_at() {
    point_pixels "$1" "$2"
    app_click
}
# The screen of picture NAME changed since picture OTHER: by how much, in
# thousandths (pictureaim_find.py's "changed"), into mg_changed.
mg_changed_since() {
    # shellcheck disable=SC2086
    mg_changed=$(python3 "$pa_here/pictureaim_find.py" "$dir/$1.xwd" changed $mg_screen "$dir/$2.xwd")
    step "the games' screen changed by $mg_changed/1000 from $2 to $1"
}

# The game shows on the menu's MFD: pictures NAME-1... a frame apart until
# one shows its close box in the screen's corner (into mg_close); the
# menu's title must be gone from that picture (mg_menu_gone, after the
# game's first input: some games end within seconds).
#   mg_shows NAME GAME
mg_shows() {
    local try
    for try in 1 2 3 4 5; do
        mg_shown=$1-$try
        app_grab "$mg_shown" 1
        # shellcheck disable=SC2086
        mg_close=$(python3 "$mg_find" "$dir/$mg_shown.xwd" close $mg_screen) && break
        mg_close=
    done
    [[ -n "$mg_close" ]] || fail "picture $mg_shown: no close box in the games' screen: $2 does not show there"
    step "$2's close box at $mg_close"
}
mg_menu_gone() {
    pa_words_at "$mg_shown" "Pick a game" "$menu_at" 2 &&
        fail "picture $mg_shown still shows the menu of games after a click on $1"
    return 0
}

# The lower paddle (the duel's and the wall's) in picture NAME: its middle
# x in the screen's lowest eighth into mg_paddle; false when none is.
mg_paddle_x() {
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 <<<"$mg_screen"
    mg_paddle=$(python3 "$mg_find" "$dir/$1.xwd" colour "$x0" $((y1 - (y1 - y0) / 8)) "$x1" "$y1" 236 184 110) || {
        step "no paddle in $1"
        return 1
    }
    mg_paddle=${mg_paddle%% *}
    step "the paddle in $1 at x $mg_paddle"
}
# The duel and the wall: the pointer held over the screen's left, then its
# right; the paddle follows it (the ball and the other paddle move by
# themselves, the lower paddle only by the pointer), so it ends on that
# side of the screen's middle. The wall loses its three balls within
# seconds when the paddle is not under them and goes back to the menu: a
# wall that ended before both sides were seen is started again.
mg_play_paddle() {
    local n=$1 x0 x1 mid side try k pic seen gone
    read -r x0 _ x1 _ <<<"$mg_screen"
    mid=$(((x0 + x1) / 2))
    for try in 1 2 3; do
        gone=
        for side in left right; do
            # shellcheck disable=SC2046
            point_pixels $(mg_side_point $side)
            # A point's pause (the duel's score shown) holds the paddle
            # still for a while: pictures until it is there.
            seen=
            for k in $(seq 10); do
                wait_game_ms 300
                pic=$n-$try-$side-$k
                app_grab "$pic"
                mg_paddle_x "$pic" || {
                    gone=1
                    break 2
                }
                if [[ $side == left ]]; then
                    ((mg_paddle < mid - (x1 - x0) / 8)) && seen=1 && break
                else
                    ((mg_paddle > mid + (x1 - x0) / 8)) && seen=1 && break
                fi
            done
            [[ -n "$seen" ]] || fail "$n: the paddle did not follow the pointer to the $side (at x $mg_paddle)"
        done
        [[ -z "$gone" ]] && return 0
        if [[ $n != wall ]] || ! pa_words_at "$pic" "Pick a game" "$menu_at" 2; then
            fail "picture $pic: no paddle at the foot of the games' screen"
        fi
        mg_click_name Wall again
    done
    fail "the wall ended before its paddle was seen on both sides three times"
}
mg_play_duel() { mg_play_paddle duel; }
mg_play_wall() { mg_play_paddle wall; }

# A game that waits on a page of WORDS until a click: the words read in a
# picture (BEFORE), a click in the screen's middle, then the words gone
# and the screen changed in the next picture (AFTER). WHAT names the game
# and its page in the failures.
#   mg_click_away WORDS BEFORE AFTER WHAT
mg_click_away() {
    park_pointer
    app_grab "$2"
    pa_words_at "$2" "$1" "$mg_screen" 2 || fail "$4 does not show"
    # shellcheck disable=SC2046
    mg_click_at $(mg_middle)
    park_pointer
    wait_game_ms 1000
    app_grab "$3"
    pa_words_at "$3" "$1" "$mg_screen" 2 && fail "$4 stays after a click"
    mg_changed_since "$3" "$2"
    ((mg_changed > 0)) || fail "the screen stays the same after a click on $4"
}

# The city defence waits at its score table for a click ("Click to
# start"): only the click takes it on to the wave.
mg_play_defence() { mg_click_away "Click to start" defence-table defence-wave "the defence's score table"; }

# The lane dodger: the marker of the player's lane (the green strokes, the
# only green of the game) moves a lane left for a left click. Cells fall by
# themselves and one in the player's lane ends the game within seconds: the
# click goes out at once, and a game that crashed first ("You lose") is
# started again from the menu it goes back to.
mg_lane_green="110 205 110"
mg_play_lanes() {
    local try before after lane x0 x1 k crashed
    read -r x0 _ x1 _ <<<"$mg_screen"
    lane=$(((x1 - x0) / 18))
    for try in 1 2 3; do
        before=
        for k in 1 2 3; do
            app_grab "lanes-$try-a" 1
            # shellcheck disable=SC2086
            before=$(python3 "$mg_find" "$dir/lanes-$try-a.xwd" colour $mg_screen $mg_lane_green) && break
        done
        [[ -n "$before" ]] || fail "picture lanes-$try-a: no lane marker"
        app_click
        # The game steps a few times a second: pictures until the marker
        # moved, or the game shows its end.
        crashed=
        for k in $(seq 8); do
            app_grab "lanes-$try-b$k" 2
            # shellcheck disable=SC2086
            after=$(python3 "$mg_find" "$dir/lanes-$try-b$k.xwd" colour $mg_screen $mg_lane_green) ||
                fail "picture lanes-$try-b$k: no lane marker"
            step "the lane marker at ${before%% *}, after a left click at ${after%% *}"
            ((${after%% *} < ${before%% *} - lane)) && return 0
            pa_words_at "lanes-$try-b$k" "You lose" "$mg_screen" 2 && crashed=1 && break
        done
        [[ -n "$crashed" ]] || fail "lanes: the marker did not move for a left click"
        # Crashed before the click: back to the menu by itself, then again.
        mg_wait_end "lanes-$try-end" "the lanes' crash"
        mg_click_name Lanes again
    done
    fail "lanes: crashed before the click three times"
}

# The sliding tiles shuffle themselves first: once two pictures a game
# second apart show the gap in one place, a click on a tile beside it
# slides it there, which only the click does.
mg_play_tiles() {
    local try gap last="" tile
    park_pointer
    for try in $(seq 20); do
        wait_game_ms 1000
        app_grab "tiles-$try"
        # shellcheck disable=SC2086
        gap=$(python3 "$mg_find" "$dir/tiles-$try.xwd" tiles $mg_screen) || fail "picture tiles-$try: no board of tiles with a gap"
        step "the tiles' gap and a tile beside it in tiles-$try: $gap"
        [[ "$gap" == "$last" ]] && break
        last=$gap
    done
    [[ "$gap" == "$last" ]] || fail "the tiles' gap keeps moving"
    read -r _ _ tile <<<"$gap"
    # shellcheck disable=SC2086
    mg_click_at $tile
    park_pointer
    wait_game_ms 1500
    app_grab tiles-slid
    # shellcheck disable=SC2086
    gap=$(python3 "$mg_find" "$dir/tiles-slid.xwd" tiles $mg_screen) || fail "picture tiles-slid: no board of tiles with a gap"
    step "the tiles' gap after the click: $gap"
    local gx gy tx ty
    read -r gx gy _ <<<"$gap"
    read -r tx ty <<<"$tile"
    ((gx - tx < 4 && tx - gx < 4 && gy - ty < 4 && ty - gy < 4)) || fail "the tile clicked did not slide into the gap"
}

# Three in a row: the player has the move at the start ("Your move"; the
# computer's first mark, when it begins, goes in a corner), so the middle
# cell is free; a click there puts the player's mark in it.
mg_play_rows() {
    local cell ink cx cy box
    park_pointer
    app_grab rows-start
    pa_words_at rows-start "Your move" "$mg_screen" 2 || fail "three in a row does not read \"Your move\""
    # shellcheck disable=SC2086
    cell=$(python3 "$mg_find" "$dir/rows-start.xwd" grid $mg_screen) || fail "picture rows-start: no grid"
    step "the grid's middle cell: $cell"
    read -r cx cy box <<<"$cell"
    # shellcheck disable=SC2086
    ink=$(python3 "$mg_find" "$dir/rows-start.xwd" ink $box)
    ((ink < 4)) || fail "the grid's middle cell is not free at the start ($ink pixels of ink)"
    mg_click_at "$cx" "$cy"
    park_pointer
    wait_game_ms 1000
    app_grab rows-moved
    # shellcheck disable=SC2086
    ink=$(python3 "$mg_find" "$dir/rows-moved.xwd" ink $box)
    step "the middle cell after the click: $ink pixels of ink"
    ((ink > 20)) || fail "no mark in the middle cell after a click there"
}

# The star combat opens on a briefing that stays until a click.
mg_play_stars() { mg_click_away Briefing stars-briefing stars-flight "the star combat's briefing"; }

# A click on the game's name in the menu (read in a new picture), the
# message line watched from before it. A game started "again" keeps the
# watch of its first start: the line may still show that start's message,
# and the same message again would count as none.
#   mg_click_name NAME [again]
mg_click_name() {
    local gx gy
    mg_wait_menu "${1,,}-menu"
    pa_wait_words "${1,,}-name" "$1" "$menu_at" 2
    read -r gx gy _ <<<"$pa_at"
    point_pixels "$gx" "$gy"
    [[ -n "${2:-}" ]] || pa_mark_line
    app_click
}

# One game: started from the menu, shown on its MFD, played, checked that
# it said so on the message line, and left.
#   mg_play NAME LEAVE   (LEAVE: close, end or inventory)
mg_play() {
    local name=$1 n=${1,,} x y
    step "the game $name"
    mg_click_name "$name"
    mg_shows "$n-shows" "$name"
    "mg_play_$n"
    mg_menu_gone "$name"
    pa_message_says "$n-started" "$name started"
    case $2 in
        close)
            read -r x y <<<"$mg_close"
            mg_click_at "$x" "$y"
            mg_wait_menu "$n-closed"
            ;;
        end)
            mg_wait_end "$n-over" "$name"
            ;;
        inventory)
            point_panel_word "$n-inventory" Games || fail "the inventory's panel does not show the games' line"
            pa_double_click
            mg_wait_menu "$n-back"
            ;;
    esac
}

mg_play_all() {
    local g
    for g in Duel:close Defence:close Lanes:end Wall:end Tiles:close Rows:close Stars:inventory; do
        mg_play "${g%%:*}" "${g##*:}"
    done
}
