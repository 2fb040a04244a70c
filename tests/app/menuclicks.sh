#!/usr/bin/env bash
# Clicks where the menus draw their words, on a window of WIDTH x HEIGHT: each
# target is found by OCR in a picture of the screen (menuclicks_find.py), the
# pointer put on the middle of the word, and the click must reach the page
# the word names. The pointer put a few pixels inside the top edge of the
# title menu's drawn Quit box must give Quit the focus, not the button above
# it, and the pointer's tip, found in the picture, must be where the pointer
# was put. On the display page a choice is changed, and the line that asks
# for a restart must be bright enough to read.
# A game is started by the words "New game" and "Start"; back on the title
# menu by the in-game menu's words, the new-game page's level labels must
# be drawn as the first time.
#   menuclicks.sh EXE WIDTH HEIGHT
set -u
exe=$1
width=$2
height=$3
here=$(cd "$(dirname "$0")" && pwd)
export ZUL_XVFB_SCREEN=${width}x${height}x24
source "$here/appdriver.sh"
app_own_display ZUL_MENUCLICKS_DISPLAY "$0" "$@"
app_start "menuclicks_${width}x$height" "$exe" -setvar v_width "$width" v_height "$height"

find_in() {
    python3 "$app_here/menuclicks_find.py" "$@"
}
pages_are() {
    st_get pages || REPLY=
    [[ "$REPLY " == "$1 "* ]]
}
wait_pages() {
    wait_until "pages $1" pages_are "$1"
}
# The pointer a pixel or so from the screen point (x, y): a layout unit spans
# size / 640 (or / 480) pixels, and the pointer moves in whole units.
near_enough() {
    local tol=$(((width + 639) / 640 + 1))
    (($1 - $3 <= tol && $3 - $1 <= tol && $2 - $4 <= tol && $4 - $2 <= tol))
}
# The middle of WORD (its NTH reading) in picture NAME, into x y.
word_middle() {
    local box l t r b
    box=$(find_in word "$dir/$1.xwd" "$2" "${3:-1}") || fail "$box"
    read -r l t r b <<<"$box"
    x=$(((l + r) / 2)) y=$(((t + b) / 2))
    step "\"$2\" in $1 at $box"
}
# A click on WORD as picture NAME shows it; the pages it leads to.
click_word() {
    local x y
    word_middle "$1" "$2" "${4:-1}"
    point_pixels "$x" "$y"
    app_click
    wait_pages "$3"
}
park() {
    app_point 5 5
}
# The pointer on the screen point (x, y) or the first layout unit right of
# and below it (the pointer moves in whole units), for a point just inside a
# box's top left corner.
point_from() {
    app_window_size
    app_point $((($1 * 640 + app_win_w - 1) / app_win_w)) $((($2 * 480 + app_win_h - 1) / app_win_h))
}

app_skip_intro
park
app_grab title

# A few pixels inside the top edge of the Quit box, left of its word: Quit
# has the focus, and the pointer's tip is drawn there.
word_middle title Quit
read -r left _ <<<"$(find_in word "$dir/title.xwd" Quit)"
bx=$((left - 10))
top=$(find_in edge "$dir/title.xwd" "$bx" "$y") || fail "no Quit box: $top"
by=$((top + 4))
step "the Quit box's top edge at row $top"
point_pixels "$bx" "$by"
wait_frames 2
report_read
[[ "$(st focus)" == *Quit* ]] || fail "the pointer 4 px inside the Quit box's top edge at ($bx, $by) focuses: $(st focus)"
app_grab quitedge
read -r tx ty <<<"$(find_in tip "$dir/title.xwd" "$dir/quitedge.xwd" "$bx" "$by")" || fail "no pointer drawn"
near_enough "$tx" "$ty" "$bx" "$by" || fail "the pointer put at ($bx, $by) has its tip drawn at ($tx, $ty)"
step "the pointer's tip at ($tx, $ty)"

# Options, its Video tab, the Display page by their words.
park
click_word title Options "4 19 25"
park
app_grab options
click_word options Video "4 20 23"
park
app_grab video
click_word video Display "4 20 24"
park
app_grab display
# The vertical sync choice, by its drawn box right of its label: a click a
# few pixels inside the box's top left corner changes it, and the page asks
# for a restart in a line bright enough to read. A second click puts it back.
click_choice() {
    local box l t r b x y top
    box=$(find_in word "$dir/$1.xwd" sync) || fail "$box"
    read -r l t r b <<<"$box"
    y=$(((t + b) / 2))
    x=$(find_in right "$dir/$1.xwd" $((r + 2)) "$y") || fail "no box right of \"sync\": $x"
    top=$(find_in edge "$dir/$1.xwd" $((x + 6)) "$y") || fail "no box right of \"sync\": $top"
    step "the vertical sync choice's box from ($x, $top)"
    point_from $((x + 6)) $((top + 5))
    app_click
}
click_choice display
park
app_grab restart
restart=$(find_in word "$dir/restart.xwd" Restart) || fail "$restart"
bright=$(find_in ink "$dir/restart.xwd" "$restart")
((bright >= 200)) || fail "\"Restart to apply\" is drawn too dark to read (brightest channel $bright)"
step "\"Restart to apply\" at $restart, brightest channel $bright"
click_choice restart
press Escape
wait_pages 2

# A new game by the words "New game" and "Start".
park
app_grab title2
click_word title2 New 5
press T e s s
park
app_grab newgame
word_middle newgame Start
point_pixels "$x" "$y"
app_click
wait_log "New game: level 1"
app_wait_game

# Back to the title menu by the in-game menu's words, and the new-game page
# again: its level labels in the same font as the first time.
press Escape
wait_pages 3
park
app_grab ingame
click_word ingame Title 2
park
app_grab title3
click_word title3 New 5
park
app_grab newgame2
first=$(find_in word "$dir/newgame.xwd" level) || fail "$first"
again=$(find_in word "$dir/newgame2.xwd" level) || fail "$again"
read -r _ t1 _ b1 <<<"$first"
read -r _ t2 _ b2 <<<"$again"
step "the first level label's \"level\" at $first, then at $again"
((b2 - t2 - (b1 - t1) <= 2 && b1 - t1 - (b2 - t2) <= 2)) ||
    fail "the new-game page's level labels change size after a game: \"level\" at $first, then at $again"
press Escape
wait_pages 2

console_quit
app_wait_exit
exit 0
