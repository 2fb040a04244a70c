#!/usr/bin/env bash
# Throwing as a player does it, on a screen of WIDTH x HEIGHT (1280 x 800
# when not given): a new game; the e-mail lying on the floor ahead of the
# start, found with the view tilted down (a click on each thing in sight
# until the message line names it), is taken with a double click, so it
# hangs on the pointer; the view is levelled, the pointer goes to the
# upper part of the game view and the right button is clicked there. The
# object must leave the pointer and fly: the state report's "cursor" line
# shows the pointer empty and the object come to rest well away from the
# player, and the message line never says "Dropped.". Then the reader ware,
# taken the same way, is right-clicked with the pointer in the bottom eighth
# of the tilted view: that drops it ("Dropped."), at the player's feet.
#   throw.sh EXE [WIDTH HEIGHT]
set -u
exe=$1
width=${2:-1280}
height=${3:-800}
here=$(cd "$(dirname "$0")" && pwd)
export ZUL_XVFB_SCREEN=${width}x${height}x24
source "$here/appdriver.sh"
source "$here/pictureaim.sh"
app_own_display ZUL_THROW_DISPLAY "$0" "$@"
app_start "throw-${width}x${height}" "$exe" -setvar r_rhirenderfamily opengl sensitivity 50 v_width "$width" \
    v_height "$height"
app_skip_intro
app_new_game

held() { [[ "$(st cursor | cut -d' ' -f1)" != 0 ]]; }
empty() { st_field cursor 1 && [[ "$REPLY" == 0 ]]; }
# An object on the floor taken with a double click: it hangs on the
# pointer.
#   take WORD NAME
take() {
    pa_find_on_floor "$@"
    app_double_click
    wait_until "the $2 on the pointer" held
    step "on the pointer: $(st cursor)"
}
right_click() {
    step "right click"
    wait_game_ms 1100
    app_mouse mousedown 3
    app_mouse mouseup 3
}
# The squared distance from the player's place to the last held object's,
# in 1/256 tile.
away() {
    local _ x y px py
    read -r _ _ x y _ <<<"$(st cursor)"
    read -r _ _ _ px py _ <<<"$(st player)"
    echo $(((x - px) * (x - px) + (y - py) * (y - py)))
}
# The object has come to rest: its place the same half a second apart.
settle() {
    local i last=
    for i in $(seq 40); do
        wait_game_ms 500
        [[ "$(st cursor)" == "$last" ]] && return 0
        last=$(st cursor)
    done
    fail "the object did not come to rest: $(st cursor)"
}

take "first letter" letter
# Thrown straight ahead from a level view.
pa_look_level
# High in the view, well above its bottom eighth (the view is 108 high from
# 24).
app_point_view 162 40
right_click
wait_until "the pointer to let the e-mail go" empty
settle
step "thrown: $(st cursor), player $(st player)"
grep -q "Message: Dropped." stdout.txt && fail "the right click high in the view dropped the e-mail"
# Dropped, it would lie half a tile ahead; thrown, it flies some tiles.
(($(away) > 512 * 512)) || fail "the e-mail lies $(away) (1/65536 tile^2) from the player: not thrown"

take Reader reader
app_point_view 162 128
right_click
wait_until "the pointer to let the reader go" empty
wait_log "Message: Dropped."
settle
step "dropped: $(st cursor), player $(st player)"
(($(away) < 256 * 256)) || fail "the reader lies $(away) (1/65536 tile^2) from the player: not dropped"
console_quit
app_wait_exit
exit 0
