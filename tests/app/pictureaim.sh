# Sourced after appdriver.sh by the runs that aim as a player does: every
# click and key goes where the picture on the screen shows the thing (menu
# words, list lines and panel texts read with OCR, objects of the view found
# by their colour and shape, the way found by turning and looking), never
# where the program's state report, the level file or the console says it
# is. The report and the log may be waited on (a picture is taken once the
# program has drawn, a step once the input is taken) and may check what
# happened afterwards, but they choose no target.
#
#   pa_click_words NAME PHRASE [BOX]   a click on the phrase, read in a new picture
#   pa_find NAME KIND [BOX]            "x y w h n" of a KIND object in the view
#   pa_look_for KIND                   turns (mouse look) until KIND is in sight
#   pa_centre KIND                     turns until KIND stands in the view's middle
#   pa_take KIND WORD                  walks up to KIND until a double click on it
#                                      takes it (the message line reads WORD)
#   pa_look_for_colour NAME R G B      turns until a thing of that colour is in sight
#   pa_take_colour NAME R G B          walks up to it until the pick-up key takes it
#   pa_message NAME                    the message line's text after an action
#   pa_look_down, pa_look_level        the view tilted down to the floor ahead, levelled
#   pa_find_on_floor WORD              the view tilted down, the thing a look names
#                                      WORD found on the floor: the pointer on it

pa_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The whole screen, "x0 y0 x1 y1", for searches of a picture.
pa_screen() {
    app_window_size
    echo "0 0 $app_win_w $app_win_h"
}

# Where a phrase is drawn in picture NAME (taken before): "x y x0 y0 x1 y1"
# (screen pixels) into pa_at; false when OCR does not read it there.
#   pa_words_at NAME PHRASE [BOX [K]]
pa_words_at() {
    local picture=$dir/$1.xwd
    [[ -f "$picture" ]] || picture=$dir/$1.png
    # shellcheck disable=SC2046
    pa_at=$(python3 "$pa_here/pictureaim_words.py" "$picture" ${3:-$(pa_screen)} "$2" ${4:-}) || {
        step "no \"$2\" in picture $1: $pa_at"
        return 1
    }
    step "\"$2\" in picture $1 at $pa_at"
}
# The pointer on the middle of a phrase read in a new picture NAME (fails
# when it is not there).
#   pa_point_words NAME PHRASE [BOX [K]]
pa_point_words() {
    app_grab "$1"
    pa_words_at "$@" || fail "picture $1 does not show \"$2\": $pa_at"
    local x y
    read -r x y _ <<<"$pa_at"
    point_pixels "$x" "$y"
}
# A click on the phrase, as a player clicks a menu button or a list line.
pa_click_words() {
    pa_point_words "$@"
    app_click
}
# Once a picture shows the phrase (a page being drawn, a list filled, a
# setting changed): the pointer moved off it to the screen's corner, then
# pictures NAME-1, NAME-2... taken until one does, a few frames apart.
#   pa_wait_words NAME PHRASE [BOX [K]]
pa_wait_words() {
    local name=$1 try
    shift
    park_pointer
    for try in $(seq 20); do
        app_grab "$name-$try"
        pa_words_at "$name-$try" "$@" && return 0
        wait_frames 5
    done
    fail "no picture shows \"$1\" (the last one, $name-20: $pa_at)"
}

# The game view and the panel below it, found in picture NAME: the
# inventory panel's box into "panel" (find_panel), the view's (the part the
# HUD's frame bounds) into pa_view_box, and the message line, the strip
# between them over the panel's width and half of it each side (short of
# the MFDs where they reach up into it), into pa_message_box.
pa_find_hud() {
    find_panel "$1"
    local x0 y0 x1 y1 vx0 vy0 vx1 vy1
    read -r x0 y0 x1 y1 <<<"$panel"
    pa_view_box=$(python3 "$pa_here/pictureaim_find.py" "$dir/$1.xwd" view)
    read -r vx0 vy0 vx1 vy1 <<<"$pa_view_box"
    local w=$((x1 - x0))
    pa_message_box=$(python3 "$pa_here/pictureaim_find.py" "$dir/$1.xwd" line \
        $((x0 - w / 2)) $((vy1 + 1)) $((x1 + w / 2)) $((y0 - 1)) "$x0" "$x1")
    step "view at $pa_view_box, message line at $pa_message_box"
}

# The message line as the run pictures it: pa_mark_line, before an action,
# starts a watcher of the X screen (pictureaim_message.py) from what the
# line shows then; pa_message NAME [MS], after it, waits until the watcher
# has caught a message newer than that (the line stays only a few seconds,
# less than a busy machine may give this script between two steps) or the
# given game milliseconds (3000) have passed. The picture is kept as
# NAME.xwd, its words, read with OCR, in pa_text; false (pa_text empty)
# when none came. A message caught, the watcher starts again from it: a
# later pa_message waits for a newer one. A message equal to the one still
# on the line is only redrawn for a moment: it counts as none.
#   pa_mark_line; ...; pa_message NAME [MS]
pa_py=${app_python:-$(command -v python3)}
pa_line_watcher=
pa_line_stop() {
    [[ -n "$pa_line_watcher" ]] || return 0
    kill "$pa_line_watcher" 2>/dev/null
    wait "$pa_line_watcher" 2>/dev/null
    pa_line_watcher=
}
pa_line_ready() { [[ -f "$dir/.line-new.xwd.ready" ]]; }
pa_mark_line() {
    [[ -n "${pa_message_box:-}" ]] || pa_find_hud hud
    [[ -n "${ZUL_XVFB_FBDIR:-}" && -f "$ZUL_XVFB_FBDIR/Xvfb_screen0" ]] ||
        fail "no picture of the screen (ZUL_XVFB_FBDIR) to watch the message line in"
    pa_line_stop
    rm -f "$dir/.line-new.xwd" "$dir/.line-new.xwd.ready"
    # shellcheck disable=SC2086
    (exec "$pa_py" "$pa_here/pictureaim_message.py" "$ZUL_XVFB_FBDIR/Xvfb_screen0" $pa_message_box \
        "$dir/.line-new.xwd" "$pid" >/dev/null 2>>"$dir/steps.txt") &
    pa_line_watcher=$!
    local end=$((SECONDS + app_wait_limit))
    until pa_line_ready; do
        ((SECONDS < end)) && kill -0 "$pa_line_watcher" 2>/dev/null || fail "the watcher of the message line did not start"
        app_nap 0.02
    done
}
pa_line_caught() { [[ -f "$dir/.line-new.xwd" ]]; }
pa_line_caught_or_tick() { pa_line_caught || tick_past "$1"; }
pa_message() {
    [[ -n "$pa_line_watcher" ]] || pa_mark_line
    wait_until "a report" true
    local t
    st_val tick
    t=$((REPLY + (${2:-3000} * 60 + 999) / 1000))
    wait_until "a message or tick $t" pa_line_caught_or_tick "$t"
    pa_line_caught || {
        pa_text=
        step "no message"
        return 1
    }
    wait "$pa_line_watcher" 2>/dev/null
    pa_line_watcher=
    mv "$dir/.line-new.xwd" "$dir/$1.xwd"
    step "picture $1 (a new message)"
    pa_mark_line
    # shellcheck disable=SC2086
    pa_text=$(python3 "$pa_here/pictureaim_words.py" "$dir/$1.xwd" $pa_message_box - 3)
    step "message line in $1: $pa_text"
}
# Messages caught (pa_message) until one says PHRASE (pa_says), within
# the game milliseconds given (6000) for each; the last one's picture is
# NAME.xwd. A step that gives messages in a row (a drop named, then what it
# did) is read to the one wanted.
#   pa_mark_line; ...; pa_message_says NAME PHRASE [MS]
pa_message_says() {
    local try
    for try in 1 2 3 4 5 6; do
        pa_message "$1" "${3:-6000}" || fail "no message on the line reads \"$2\""
        pa_says "$2" && return 0
    done
    fail "no message on the line reads \"$2\" (the last: $pa_text)"
}
# The message line of picture NAME (pa_message) must read PHRASE:
# its small letters enlarged for OCR, as pa_message reads them.
#   pa_message_reads NAME PHRASE
pa_message_reads() {
    # shellcheck disable=SC2086
    pa_words_at "$1" "$2" "$pa_message_box" 3 || fail "the message line of picture $1 does not read \"$2\": $pa_at"
}
# A phrase as OCR's words are compared: lower case, letters, digits and
# spaces.
pa_plain() { tr 'A-Z' 'a-z' <<<"$1" | tr -cd 'a-z0-9 '; }
# The message line read OCR's way: true when it holds the phrase (a letter
# of a long word misread counts, as in a lookup of the phrase: the first
# word of a line by itself, "otation" for "station").
pa_says() {
    python3 "$pa_here/pictureaim_words.py" --says "$pa_text" "$1"
}
# What the looks named WORD (pa_seen's entries for it) forgotten: the
# colour kept for it was another thing's.
pa_forget() {
    local key
    for key in "${!pa_seen[@]}"; do
        [[ " $key " == *" $(pa_plain "$1")"* ]] && unset "pa_seen[$key]"
    done
}

# Things of the view (pictureaim_find.py: flat patches of one colour),
# found in picture NAME (taken when missing): "x y w h n r g b" lines into
# pa_things.
pa_things() {
    [[ -f "$dir/$1.xwd" ]] || app_grab "$1"
    # shellcheck disable=SC2086
    pa_things=$(python3 "$pa_here/pictureaim_find.py" "$dir/$1.xwd" things $pa_view_box)
    step "things in picture $1: $(tr '\n' ';' <<<"$pa_things")"
}
# The thing followed (pa_obj, its colour and last place) found again in
# picture NAME: the one most like it; false when none is.
pa_track() {
    [[ -f "$dir/$1.xwd" ]] || app_grab "$1"
    local x y r g b
    read -r x y _ _ _ r g b <<<"$pa_obj"
    local now
    # shellcheck disable=SC2086
    now=$(python3 "$pa_here/pictureaim_find.py" "$dir/$1.xwd" like $pa_view_box "$r" "$g" "$b" "$x" "$y")
    [[ -n "$now" ]] || {
        step "the thing ($r $g $b) is not in picture $1"
        return 1
    }
    pa_obj=$now
    step "the thing in picture $1 at $pa_obj"
}

# Mouse look (the middle button switches it, as the README says), and
# turning with it: the mouse moved sideways by DX pixels, then the view
# waited to rest.
pa_look_on() {
    step "mouse look on"
    send_input 2 xdotool click 2
    wait_state mouselook 1
}
pa_look_off() {
    step "mouse look off"
    send_input 2 xdotool click 2
    wait_state mouselook 0
}
# The turns made since the game began are counted (pa_turned, in mouse
# pixels): walking never turns a player, so the sum says which way the
# player faces from the start's way (pa_face). "nowait" does not wait for
# the view to rest (a biting critter keeps pushing the player).
#   pa_turn PIXELS [nowait]
pa_turned=0
pa_turn() {
    pa_look_on
    wait_until "a report" true
    local q
    q=$(st input)
    q=${q%% *}
    step "mouse look turn by $1"
    xdotool mousemove_relative -- "$1" 0
    wait_until "the motion taken" input_taken 1 "$q"
    pa_turned=$((pa_turned + $1))
    pa_look_off
    [[ ${2:-} == nowait ]] || wait_still
}
# The view tilted down to look for things lying on the floor a few steps
# ahead, which a level view leaves below its bottom edge on a wide window:
# Page Down (as the README says) in short presses, each waited to rest; End
# levels it again. A press tilts as far as the frames that took it allow,
# little on a fast machine and more on a busy one: two presses look down,
# and with a COMMAND (the thing looked for found in sight) more follow
# until it succeeds, eight in all at most.
#   pa_look_down [COMMAND...]
pa_tilted=0
pa_tilt_down() {
    step "look down"
    send_input 2 xdotool keydown Next sleep 0.15 keyup Next
    pa_tilted=$((pa_tilted + 1))
    wait_still
}
pa_look_down() {
    while ((pa_tilted < 2)); do
        pa_tilt_down
    done
    (($# > 0)) || return 0
    while ((pa_tilted < 8)); do
        "$@" && return 0
        pa_tilt_down
    done
    "$@"
}
pa_look_level() {
    ((pa_tilted)) || return 0
    press End
    pa_tilted=0
    wait_still
}
# A thing named WORD lying on the floor ahead, found as a player finds it:
# the view tilted down until a look at the things in sight names it
# (pa_identify_here), or, when none does, looked for all round
# (pa_identify, with its NAME and SIDE); the pointer is left on it
# (pa_obj). The view's and the message line's places are found first when
# no picture gave them yet.
#   pa_find_on_floor WORD [NAME [SIDE]]
pa_find_on_floor() {
    [[ -n "${pa_view_box:-}" ]] || pa_find_hud hud
    pa_looked=" "
    pa_look_down pa_identify_here "$1" "${2:-$1}" || pa_identify "$@"
    # (One named before is found by its colour, without a look.)
    local x y
    read -r x y _ <<<"$pa_obj"
    point_pixels "$x" "$y"
}
# How many mouse pixels turn the view by one screen pixel at its middle: a
# guess first, then learnt from each turn the pictures show (pa_centre).
pa_gain=${pa_gain:-0.35}
# An eighth of a turn in mouse pixels, for a look round.
pa_eighth=${pa_eighth:-192}
# A new picture name for each look.
pa_shot=0
pa_next() {
    pa_shot=$((pa_shot + 1))
    pa_pic=$1-$pa_shot
}

# A thing named WORD looked for as a player does: each thing in sight
# clicked once (a look: the message line names it) until the message line
# reads WORD; when none does, turned by half the view's width (to the right,
# or to the left with SIDE -1) and again, a whole turn at most. A thing of
# the colour of one looked at already (the same thing, still in sight) is
# not looked at again. What each look named is kept with the thing's
# colour (pa_seen): a thing named before is found again by its colour. The
# thing, in its place in the last picture, into pa_obj.
#   pa_identify WORD [NAME [SIDE]]
declare -A pa_seen=() pa_seen_at=()
pa_identify() {
    local word=$1 name=${2:-$1} side=${3:-1} turn x0 x1
    read -r x0 _ x1 _ <<<"$pa_view_box"
    pa_looked=" "
    for turn in $(seq 0 16); do
        ((turn > 0)) && pa_turn "$(python3 -c "print(int($side * ($x1 - $x0) / 2 * $pa_gain))")"
        pa_identify_here "$word" "$name" && return 0
    done
    # (pa_identify_soft set: false, for a caller that looks elsewhere next.)
    [[ -n "${pa_identify_soft:-}" ]] && return 1
    fail "no \"$word\" in sight all round"
}
# The same without turning: the things in sight in a new picture looked
# at, but for those of the colours looked at since pa_looked was emptied;
# false when none is named WORD.
#   pa_identify_here WORD NAME
pa_identify_here() {
    local word=$1 name=$2 line r g b x0 x1 key
    read -r x0 _ x1 _ <<<"$pa_view_box"
    # A thing named before (its colour then) is followed by its look alone:
    # the pick-up's or the use's message checks it is the one.
    for key in "${!pa_seen[@]}"; do
        [[ " $key " == *" $(pa_plain "$word")"* ]] || continue
        # Where it was last seen tells it from a thing of a like colour.
        pa_obj="${pa_seen_at[$key]:-$(((x0 + x1) / 2)) 0} 0 0 0 ${pa_seen[$key]}"
        pa_next "$name"
        app_grab "$pa_pic"
        if pa_track "$pa_pic"; then
            step "the $word, looked at before, at $pa_obj"
            return 0
        fi
    done
    pa_next "$name"
    app_grab "$pa_pic"
    pa_things "$pa_pic"
    while read -r line; do
        [[ -n "$line" ]] || continue
        read -r _ _ _ _ _ r g b <<<"$line"
        [[ "$pa_looked" == *" $r,$g,$b "* ]] && continue
        pa_obj=$line
        pa_mark_line
        pa_click_obj
        pa_message "$pa_pic-look" || continue
        if [[ -n "$pa_text" ]]; then
            pa_seen[$pa_text]="$r $g $b"
            pa_seen_at[$pa_text]="${line% * * * * * *}"
        fi
        if pa_says "$word"; then
            step "the $word at $pa_obj"
            return 0
        fi
        pa_looked+="$r,$g,$b $((r - 1)),$g,$b $((r + 1)),$g,$b $r,$((g - 1)),$b $r,$((g + 1)),$b "
    done <<<"$pa_things"
    return 1
}

# Turned until the thing followed (pa_obj) stands within TOL pixels (8) of
# the view's middle column; each turn's effect, seen in the next picture,
# sets the gain for the next. The thing is found again in each picture by
# pa_track, or by the function named in pa_tracker.
#   pa_centre NAME [TOL]
pa_centre() {
    local name=$1 tol=${2:-8} try x dx moved= px=
    local x0 x1
    read -r x0 _ x1 _ <<<"$pa_view_box"
    local mid=$(((x0 + x1) / 2))
    for try in $(seq 10); do
        read -r x _ <<<"$pa_obj"
        dx=$((x - mid))
        ((dx * dx <= tol * tol)) && return 0
        if [[ -n "$px" && "$px" != "$x" ]]; then
            # At most half as much again or less a turn: the follower may
            # have taken a like thing (the two clips) for the one it
            # followed, and a wild gain turns it out of sight.
            pa_gain=$(python3 -c "g = $moved / ($px - $x); p = $pa_gain
print(round(min(max(g, p / 1.5), p * 1.5), 3) if g > 0 else p)")
        fi
        moved=$(python3 -c "print(int(round($dx * $pa_gain)) or (1 if $dx > 0 else -1))")
        px=$x
        pa_turn "$moved"
        pa_next "$name"
        app_grab "$pa_pic"
        if ! "${pa_tracker:-pa_track}" "$pa_pic"; then
            # A long motion may turn further than asked, past the thing:
            # half of the turn back brings it into the view again.
            pa_turn $((-moved / 2))
            moved=$((moved - moved / 2))
            pa_next "$name"
            app_grab "$pa_pic"
            "${pa_tracker:-pa_track}" "$pa_pic" || fail "the $name went out of sight on a turn"
        fi
    done
    fail "could not turn to the $name"
}

# A double click, as a hand makes it, at the screen's pixel X Y (where the
# pointer is when none is given).
#   pa_double_click [X Y]
pa_double_click() {
    step "double click${1:+ at $1 $2}"
    wait_game_ms 1100
    (($# == 2)) && point_pixels "$1" "$2"
    send_input 4 xdotool click --repeat 2 --delay 100 1
}
# A double click on the thing followed (pa_obj).
pa_double_click_obj() {
    local x y
    read -r x y _ <<<"$pa_obj"
    pa_double_click "$x" "$y"
}
# A single click on it (a look).
pa_click_obj() {
    local x y
    read -r x y _ <<<"$pa_obj"
    step "click on the thing at $x $y"
    wait_game_ms 1100
    point_pixels "$x" "$y"
    app_mouse mousedown 1
    app_mouse mouseup 1
}
# A quarter second of W (or the key given), waited to rest.
pa_walk_burst() {
    step "burst ${1:-w}"
    send_input 2 xdotool keydown "${1:-w}" sleep "${2:-0.25}" keyup "${1:-w}"
    wait_still
}

# Walked up to the thing followed (pa_obj) until ATTEMPT (called with the
# try's number) succeeds: after each failed try, turned to the thing (found
# again in each picture by TRACKER), a short walk towards it, and found
# again in a new picture, by TRACKER or, once out of sight, by the command
# REFIND. pa_text names what the last try's message said.
#   pa_approach NAME ATTEMPT TRACKER REFIND...
pa_approach() {
    local name=$1 attempt=$2 tracker=$3 try rc
    shift 3
    for try in $(seq 16); do
        "$attempt" "$try"
        rc=$?
        ((rc == 0)) && return 0
        # 2: what the try found was another thing (one of a like colour):
        # looked for again.
        if ((rc == 2)); then
            "$@"
            continue
        fi
        pa_tracker=$tracker pa_centre "$name" 40
        pa_walk_burst
        pa_next "$name"
        app_grab "$pa_pic"
        "$tracker" "$pa_pic" || "$@"
    done
    fail "could not reach the $name (last message: ${pa_text:-none})"
}

# The thing named WORD found (pa_identify, turning to SIDE; the function
# named in pa_finder instead, such as pa_find_on_floor) and walked up to
# until a double click on it works. Done when the message line reads DONE
# (the pick-up's message; WORD when not given), or, with DONE "", when no
# message says it cannot be reached (a use that opens a panel).
#   [pa_finder=FUNCTION] pa_reach WORD [DONE [NAME [SIDE]]]
pa_reach() {
    local word=$1 done=${2-$1} name=${3:-$1} side=${4:-1} finder=${pa_finder:-pa_identify}
    "$finder" "$word" "$name" "$side"
    pa_approach "$name" pa_reach_try pa_track "$finder" "$word" "$name" "$side"
}
pa_reach_try() {
    # A look first: a thing of a like colour nearby (two wares of one green)
    # may have been followed in its place.
    pa_mark_line
    pa_click_obj
    if pa_message "$name-check$1" && ! pa_says "$word"; then
        pa_forget "$word"
        return 2
    fi
    pa_mark_line
    pa_double_click_obj
    if pa_message "$name-use$1"; then
        pa_says "from here" && return 1
        # A take's message misread (OCR) is not a miss: what the pointer
        # holds tells.
        [[ -z "$done" ]] || pa_says "$done" || pa_holding "$name-held$1"
    elif [[ -z "$done" ]]; then
        return 0
    else
        # A take's message that repeats the look's, still on the line, is
        # not given again: what the pointer holds tells.
        pa_holding "$name-held$1"
    fi
}
# True when the on-line help's line reads "Drop or throw ..." (what is on
# the pointer) in one of a few pictures NAME-1... a few frames apart. The
# line stands in the view's bottom right corner: only that strip is read,
# as the rest of the view may hold patterns OCR reads as letters (the
# lift corner's stripes).
pa_help_strip() {
    local vx0 vy0 vx1 vy1
    read -r vx0 vy0 vx1 vy1 <<<"$pa_view_box"
    echo "$(((vx0 + vx1) / 2)) $((vy1 - (vy1 - vy0) / 10)) $vx1 $vy1"
}
pa_holding() {
    local shot k
    for shot in 1 2 3; do
        app_grab "$1-$shot"
        # "throw" alone: OCR has read "Drop or" as "litop of" over the 3D
        # view; and "throw" itself as "tnow" or "inrow" at one enlargement
        # of the strip, read right at another.
        for k in 2 4 3; do
            pa_words_at "$1-$shot" "throw" "$(pa_help_strip)" "$k" && return 0
        done
        wait_frames 5
    done
    return 1
}

# Things of one colour, of any shape (pictureaim_find.py colour), found in
# picture NAME (taken when missing): "x y w h n r g b" lines into
# pa_patches, largest first, or nearest to X Y first when given; x y is a
# pixel of the thing.
#   pa_patches NAME R G B [X Y]
pa_patches() {
    [[ -f "$dir/$1.xwd" ]] || app_grab "$1"
    # shellcheck disable=SC2086
    pa_patches=$(python3 "$pa_here/pictureaim_find.py" "$dir/$1.xwd" colour $pa_view_box "$2" "$3" "$4" ${5:-} ${6:-})
    step "patches of $2 $3 $4 in picture $1: $(tr '\n' ';' <<<"$pa_patches")"
}
# A thing told by its colour (the README's red pistol) looked for as a
# player looks for it: turned by half the view's width (to the right, or to
# the left with SIDE -1) until a picture shows that colour, a whole turn at
# most. The largest patch into pa_obj, the colour looked for into pa_want.
#   pa_look_for_colour NAME R G B [SIDE]
pa_look_for_colour() {
    local name=$1 side=${5:-1} turn x0 x1
    read -r x0 _ x1 _ <<<"$pa_view_box"
    pa_want="$2 $3 $4"
    for turn in $(seq 0 16); do
        ((turn > 0)) && pa_turn "$(python3 -c "print(int($side * ($x1 - $x0) / 2 * $pa_gain))")"
        pa_next "$name"
        # shellcheck disable=SC2086
        pa_patches "$pa_pic" $pa_want
        if [[ -n "$pa_patches" ]]; then
            pa_obj=${pa_patches%%$'\n'*}
            step "the $name at $pa_obj"
            return 0
        fi
    done
    fail "nothing of the $name's colour ($pa_want) in sight all round"
}
# The thing of that colour (pa_want) found again in picture NAME, the one
# nearest its last place (pa_obj); false when none is in sight.
pa_track_colour() {
    local x y
    read -r x y _ <<<"$pa_obj"
    # shellcheck disable=SC2086
    pa_patches "$1" $pa_want "$x" "$y"
    [[ -n "$pa_patches" ]] || return 1
    pa_obj=${pa_patches%%$'\n'*}
}
# The thing followed (pa_obj) found again in picture NAME as a shot aims at
# it: the largest patch of its colour (its shades alike, the weapon's hand
# left out; pictureaim_find.py aim), into pa_obj; false when none shows.
# With TAPER, only a patch that narrows upwards that much (a pyramid).
#   pa_track_aim NAME [TAPER]
pa_track_aim() {
    [[ -f "$dir/$1.xwd" ]] || app_grab "$1"
    local r g b line x y w h n
    read -r _ _ _ _ _ r g b <<<"$pa_obj"
    # shellcheck disable=SC2086
    line=$(python3 "$pa_here/pictureaim_find.py" "$dir/$1.xwd" aim $pa_view_box "$r" "$g" "$b" ${2:-})
    [[ -n "$line" ]] || {
        step "the thing ($r $g $b) is not in picture $1"
        return 1
    }
    # The colour followed stays the one first seen.
    read -r x y w h n _ <<<"$line"
    pa_obj="$x $y $w $h $n $r $g $b"
    step "the thing in picture $1 at $pa_obj"
}
# The thing of colour R G B looked for (pa_look_for_colour) and taken with
# the pick-up key, as the README says: the pointer on it, F; walked up to
# (pa_approach) while the message line says it cannot be reached from here
# or the view shows no "Drop or throw" line (the on-line help's line for
# what is on the pointer: a take onto the pointer has no message).
#   pa_take_colour NAME R G B [SIDE]
pa_take_colour() {
    local name=$1
    pa_look_for_colour "$@"
    pa_approach "$name" pa_take_colour_try pa_track_colour pa_look_for_colour "$name" $pa_want
    step "the $name is on the pointer"
}
pa_take_colour_try() {
    local x y
    read -r x y _ <<<"$pa_obj"
    pa_mark_line
    point_pixels "$x" "$y"
    press f
    pa_message "$name-take$1" 1500 && pa_says "from here" && return 1
    pa_holding "$name-held$1"
}

# A whole turn is about 2600 mouse pixels (205 turned the view by 20 of its
# 256 steps of a turn), whatever the screen's size.
pa_whole_turn=${pa_whole_turn:-2624}
# Turned to face the way SHARE of a whole turn right of the way the player
# faced at the start (1/2: back, the README's "behind the player at the
# start"; -1/4: left of it), by the shorter side, in turns of at most a
# quarter (a long motion may be cut at the screen's edge).
#   pa_face SHARE
pa_face() {
    local left part
    # With the map ware, the way the player faces is read on the map first.
    [[ -n "${pa_map_ware:-}" ]] && pa_heading_from_map heading
    left=$(python3 -c "w = $pa_whole_turn; d = (round($1 * w) - $pa_turned) % w; print(int(d - w if d > w / 2 else d))")
    step "face $1 of a turn from the start's way: turn by $left"
    while ((left > 2 || left < -2)); do
        part=$left
        ((part > pa_whole_turn / 4)) && part=$((pa_whole_turn / 4))
        ((part < -pa_whole_turn / 4)) && part=$((-pa_whole_turn / 4))
        pa_turn "$part"
        left=$((left - part))
    done
}
# Picture NAME, taken, shows the level's view framed by the HUD, as found
# at the game's start (pa_find_hud): a full-screen map, or cyberspace,
# does not.
hud_in_picture() {
    app_grab "$1"
    local box
    box=$(python3 "$pa_here/pictureaim_find.py" "$dir/$1.xwd" view)
    step "the view's frame in picture $1: $box"
    [[ "$box" == "$pa_view_box" ]]
}
# Pictures NAME-1, NAME-2... taken a few frames apart until one shows the
# level's view framed by the HUD (as pa_find_hud found it; before that,
# any frame short of the whole screen): a game started or loaded, a menu
# or the map left.
#   pa_wait_view NAME
pa_wait_view() {
    local try box
    for try in $(seq 60); do
        if [[ -n "${pa_view_box:-}" ]]; then
            pa_waited=$1-$try
            hud_in_picture "$pa_waited" && return 0
        else
            pa_waited=$1-$try
            app_grab "$pa_waited"
            box=$(python3 "$pa_here/pictureaim_find.py" "$dir/$pa_waited.xwd" view)
            step "the view's frame in picture $pa_waited: $box"
            [[ -n "$box" && "$box" != "$(pa_screen)" ]] && return 0
        fi
        wait_frames 5
    done
    fail "no picture shows the level's view (the last one, $1-60)"
}
# The same until a picture shows no view framed by the HUD (a menu, the
# map or cyberspace over the whole screen). The last picture's name is
# left in pa_waited.
#   pa_wait_no_view NAME
pa_wait_no_view() {
    local try
    for try in $(seq 60); do
        pa_waited=$1-$try
        hud_in_picture "$pa_waited" || return 0
        wait_frames 5
    done
    fail "every picture shows the level's view (the last one, $1-60)"
}
# Which way the player faces, read as a player reads it on the map (Tab,
# with the automap ware): the player's arrow points that way on a map
# whose left is west, the way the player faced at the start. The turns
# counted since (pa_turned) are set from it: a biting critter pushes the
# player round, and each turn's small slip adds up over a fight's many
# turns. Q leaves the map. The report checks afterwards that the reading
# agrees with the heading (a twentieth of a turn either way).
#   pa_heading_from_map NAME
pa_arrow_tan="165 123 72"
pa_map_reads=0
pa_heading_from_map() {
    local try read= name
    name=$1-$((++pa_map_reads))
    press Tab
    for try in $(seq 20); do
        if ! hud_in_picture "$name-$try"; then
            # shellcheck disable=SC2086
            read=$(python3 "$pa_here/pictureaim_find.py" "$dir/$name-$try.xwd" arrow 0 $((app_win_h * 6 / 100)) \
                $((app_win_w * 85 / 100)) $((app_win_h * 95 / 100)) $pa_arrow_tan)
            [[ -n "$read" ]] && break
        fi
        wait_frames 5
    done
    [[ -n "$read" ]] || fail "no picture of the map shows the player's arrow"
    local share len
    read -r share len <<<"$read"
    step "the map's arrow in $name-$try points $share/1000 of a turn right of the start's way (${len} px long)"
    pa_turned=$(((share * pa_whole_turn + 500) / 1000))
    press q
    pa_wait_view "$name-back"
    local h off
    h=$(st player | cut -d' ' -f6)
    off=$(((((h - 192) * 1000 / 256 - share) % 1000 + 1500) % 1000 - 500))
    step "the report's heading $h/256: the map's reading is $off/1000 of a turn off"
    ((off <= 50 && off >= -50)) || fail "the map's arrow read $share/1000, the heading is $h/256"
}
# Walked ahead in bursts of W until the view stops changing (a wall ahead:
# two pictures in a row alike) or only moves sideways (the walk slides
# along a wall it met at a slant), or the command given succeeds, 60 bursts
# at most. True when the command succeeded.
#   pa_walk_until NAME [COMMAND...]
pa_walk_until() {
    local name=$1 try last now slid shift
    shift
    pa_next "$name"
    app_grab "$pa_pic"
    last=$pa_pic
    for try in $(seq 60); do
        (($# > 0)) && "$@" && return 0
        pa_walk_burst w 0.5
        (($# > 0)) && "$@" && return 0
        pa_next "$name"
        app_grab "$pa_pic"
        # shellcheck disable=SC2086
        now=$(python3 "$pa_here/pictureaim_find.py" "$dir/$pa_pic.xwd" changed $pa_view_box "$dir/$last.xwd")
        # shellcheck disable=SC2086
        read -r slid shift <<<"$(python3 "$pa_here/pictureaim_find.py" "$dir/$pa_pic.xwd" slid $pa_view_box "$dir/$last.xwd")"
        step "the view changed by $now/1000 since $last, $slid/1000 moved by $shift"
        ((now < 10 || (slid < 10 && shift != 0))) && return 1
        last=$pa_pic
    done
    return 1
}

# Into the room east of the start, through its double door, behind the
# player at the start (the README): turned that way, the door's brown leaves
# in sight are brought to the view's middle by steps sideways (A and D), so
# that the door stands ahead; an open one is waited for to close so that
# its leaves show where it is. A double click on a leaf opens it (the one
# the keypad guards: when the first leaf clicked stays, the other), and
# steps sideways bring the doorway it left ahead. Walked on until the view
# stops changing (the east room's far wall) or COMMAND succeeds. The door
# closes again a while after it opened: when the walk stops short at a door
# ("Open Door" in the on-line help's line, the pointer on it), a double
# click opens it and the walk goes on. pa_in_east_room is set once the walk
# ended in that room.
#   pa_through_east_door [COMMAND...]
pa_door_brown="50 38 25"
pa_through_east_door() {
    pa_face 1/2
    pa_centre_door
    pa_open_door
    local try
    for try in 1 2 3; do
        pa_walk_until east-room "$@" && return 0
        pa_open_door_ahead || break
    done
    pa_in_east_room=1
    return 1
}
# The door's leaves in picture NAME (taken): "x0 x1 n" into pa_span, their
# columns' extent and size (empty when none shows).
pa_door_span() {
    pa_next "$1"
    app_grab "$pa_pic"
    # shellcheck disable=SC2086
    pa_span=$(python3 "$pa_here/pictureaim_find.py" "$dir/$pa_pic.xwd" span $pa_view_box $pa_door_brown)
    step "the door's leaves in $pa_pic: ${pa_span:-none}"
}
# The door brought to the view's middle by steps sideways: its leaves'
# middle (WHICH "both"), or the doorway a leaf left when it opened, right
# of the leaf still there ("gap").
#   pa_centre_door [WHICH]
pa_centre_door() {
    local which=${1:-both} vx0 vx1 x0 x1 off tol w try waited=0 side last_side=0 scale=100
    read -r vx0 _ vx1 _ <<<"$pa_view_box"
    w=$((vx1 - vx0))
    for try in $(seq 20); do
        pa_door_span "door-$which"
        if [[ -z "$pa_span" ]]; then
            ((++waited <= 4)) || fail "no door's leaves in sight behind the start"
            # A step sideways to the doorway that went past the leaf left
            # it behind the view's edge: a shorter step back.
            if [[ $which == gap ]] && ((last_side != 0)); then
                pa_walk_burst "$( ((last_side > 0)) && echo a || echo d)" 0.15
                continue
            fi
            # Open: it closes again on its own, half a minute after it
            # opened.
            wait_game_ms 10000
            continue
        fi
        read -r x0 x1 _ <<<"$pa_span"
        if ((x0 <= vx0 + 4 && x1 >= vx1 - 5)); then
            # Too near to see both ends: a step back.
            pa_walk_burst s 0.4
            continue
        fi
        # Steps sideways keep the door as far: a leaf stays as wide as it
        # was seen whole (the other one's open, or out of the view's edge).
        if [[ $which == gap ]]; then
            off=$((x1 + pa_leaf_w / 2 - (vx0 + vx1) / 2))
            tol=$((pa_leaf_w / 5))
        else
            # Within a tenth of the door's width of its middle (a fiftieth
            # of the view's at least): in front of it at any window size.
            off=$(((x0 + x1) / 2 - (vx0 + vx1) / 2))
            tol=$((w / 50 > (x1 - x0) / 10 ? w / 50 : (x1 - x0) / 10))
            pa_leaf_w=$(((x1 - x0) / 2))
        fi
        if ((off <= tol && -off <= tol)); then
            # Near enough to reach the leaves with a click: the door
            # two thirds of the view wide.
            [[ $which == gap ]] || (((x1 - x0) * 3 >= w * 2)) && return 0
            pa_walk_burst w 0.3
            continue
        fi
        # A step that went past the middle: the next ones half as long.
        side=$((off > 0 ? 1 : -1))
        ((last_side != 0 && side != last_side && scale > 25)) && scale=$((scale / 2))
        last_side=$side
        pa_walk_burst "$( ((off > 0)) && echo d || echo a)" \
            "$(python3 -c "print(round(max(0.03, min(0.6, 0.1 + 0.6 * abs($off) / $w) * $scale / 100), 2))")"
    done
    fail "could not stand in front of the door's middle"
}
# A double click on a leaf (the right one first: the left one stays locked
# to a crew card); the door opened when the picture shows a third of its
# brown gone. The doorway is then brought to the view's middle.
pa_open_door() {
    local x0 x1 n vy0 vy1 x now
    read -r x0 x1 n <<<"$pa_span"
    read -r _ vy0 _ vy1 <<<"$pa_view_box"
    for x in $(((x0 + 3 * x1) / 4)) $(((3 * x0 + x1) / 4)); do
        pa_mark_line
        pa_double_click "$x" $(((vy0 + vy1) / 2))
        pa_message door-click 2000 && pa_says "from here" &&
            fail "the door is out of reach from where its leaves fill two thirds of the view"
        pa_door_span door-open
        [[ -z "$pa_span" ]] && return 0
        read -r _ _ now <<<"$pa_span"
        if ((now * 3 < n * 2)); then
            pa_centre_door gap
            return 0
        fi
    done
    fail "the door did not open to a double click on either leaf"
}
# A closed door ahead, named by the on-line help with the pointer on the
# view's middle, opened with a double click there; false when none is.
pa_open_door_ahead() {
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 <<<"$pa_view_box"
    point_pixels $(((x0 + x1) / 2)) $(((y0 + y1) / 2))
    pa_next door
    app_grab "$pa_pic"
    # shellcheck disable=SC2086
    pa_words_at "$pa_pic" "Open Door" "$(pa_help_strip)" 2 || return 1
    pa_double_click
    wait_game_ms 2000
}

# The logo movies, the splash and the intro skipped as a player skips
# them, from what the screen shows: until a picture reads the title menu's
# "New game", Escape (which ends a movie or the intro, takes the splash on
# to the intro, and does nothing on the title menu). The report then waits
# for the title menu to take input.
pa_skip_intro() {
    app_focus_window
    local try
    for try in $(seq 40); do
        app_grab intro
        pa_words_at intro "New game" && break
        ((try < 40)) || fail "no picture of the start shows the title menu"
        step "not the title menu yet: Escape"
        send_input 1 xdotool key Escape
        wait_frames 5
    done
    # (The report checks what the picture showed.)
    app_wait_title
}

# From the title menu, as a player does it: the options page opened with a
# click on its word, the Controls page's "Invert freelook" switched on with a
# click on its value, back to the title menu. The value's box stands right
# of the label on the same row, across the right half of the page: clicked on
# that row half way between the label's end and the screen's edge (OCR
# misreads the small "Off" beside the box's edge, so the word itself is not
# looked for). The page is read back (its tabs) when it has changed.
pa_options_invert_freelook() {
    local screen ly0 lx1 ly1
    screen=$(pa_screen)
    # The title page read until its words show (it may still be coming in
    # on a slow machine under Wine).
    pa_wait_words title "New game"
    pa_click_words title-options Options
    pa_wait_words options "Invert freelook"
    wait_state menu "1 4"
    read -r _ _ _ ly0 lx1 ly1 <<<"$pa_at"
    point_pixels $(((lx1 + app_win_w) / 2)) $(((ly0 + ly1) / 2))
    app_click
    wait_frames 5
    app_grab options-on
    # shellcheck disable=SC2086
    app_ocr options-on $screen "Video" "Audi" "Key bindings"
    pa_click_words options-back Back
    pa_wait_words title-back "New game"
    wait_state menu "1 2"
}
# From the title menu: a new game started with a click on its word, the
# name NAME typed and seen on the page, then a click on Start; returns once
# the game view runs.
pa_new_game() {
    pa_click_words title2 "New game"
    pa_wait_words newgame Name
    wait_state menu "1 5"
    xdotool type --delay 80 "$1"
    pa_wait_words name "$1"
    pa_click_words newgame-start Start
    pa_wait_view newgame-view
    wait_log "New game: level 1"
    app_wait_game
}
