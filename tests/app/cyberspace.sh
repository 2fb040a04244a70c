#!/usr/bin/env bash
# A visit to cyberspace and back, on a screen of WIDTH x HEIGHT (1280 x 800
# when not given): a new game; the e-mail lying on the floor ahead of the
# start, found with the view tilted down (a click on each thing in sight
# until the message line names it), is taken onto the pointer; the view is
# levelled, the player turns north to the cyberspace terminal and
# double-clicks it. The level must be cyberspace, with the e-mail kept off
# the pointer for the visit, and its view must show the room and the exit,
# a red box, straight ahead. The way back is flying into the exit with the thrust key
# (space): back in real space the MFDs' slots and functions, the game loop
# and the held e-mail must be as before.
#   cyberspace.sh EXE [WIDTH HEIGHT]
set -u
exe=$1
width=${2:-1280}
height=${3:-800}
here=$(cd "$(dirname "$0")" && pwd)
export ZUL_XVFB_SCREEN=${width}x${height}x24
source "$here/appdriver.sh"
source "$here/pictureaim.sh"
app_own_display ZUL_CYBERSPACE_DISPLAY "$0" "$@"
app_start "cyberspace-${width}x${height}" "$exe" -setvar r_rhirenderfamily opengl sensitivity 50 v_width "$width" \
    v_height "$height"
app_skip_intro
app_new_game

held() {
    st_field cursor 1 || REPLY=
    [[ "$REPLY" != 0 ]]
}
in_cyberspace() { state_is cyberspace 1; }
in_realspace() { state_is cyberspace 0 && ! state_is player -1; }
# What a visit must give back: the MFDs' slots and functions, the loop, the
# object held on the pointer.
kept() { echo "$(st mfd) / $(st mfdfuncs) / $(st loop) / $(st cursor | cut -d' ' -f1)"; }

pa_find_on_floor "first letter" letter
app_double_click
wait_until "the e-mail on the pointer" held
before=$(kept)
before_slots=$(st slots)
step "before: $before / slots $before_slots"
pa_look_level
turn_to 128
# The terminal stands straight ahead, low in the view (its place on the
# 1280 x 800 screen, scaled to this one).
read -r vx vy <<<"$(pixels_to_view $((652 * width / 1280)) $((489 * height / 800)))"
app_point_object "$vx" "$vy" "Cyberspace terminal"
app_double_click
wait_until "the cyberspace level" in_cyberspace
wait_game_ms 2000
step "in: $(st player) / $(kept) / slots $(st slots)"
app_grab cyber
python3 "$here/cyberspace_check.py" "$dir/cyber.xwd" || fail "the cyberspace view shows no room"
[[ "$(st cursor | cut -d' ' -f1)" == 0 ]] || fail "the e-mail stayed on the pointer in cyberspace: $(st cursor)"
# The exit, the red box, stands straight ahead: found by its colour in the
# picture, in the middle tenth of the view's width, the pointer picks it
# there. Thrust carries the flyer into it, which ends the visit.
exit_at=$(python3 "$here/cyberspace_exit.py" "$dir/cyber.xwd") || fail "no red exit in the cyberspace view"
read -r ex ey <<<"$exit_at"
step "the red exit at $ex $ey"
((ex > width * 9 / 20 && ex < width * 11 / 20)) || fail "the exit is not straight ahead: at $ex $ey"
read -r vx vy <<<"$(pixels_to_view "$ex" "$ey")"
app_point_object "$vx" "$vy" "Exit to real space"
step "thrust"
send_input 1 xdotool keydown space
wait_until "real space" in_realspace
send_input 1 xdotool keyup space
wait_game_ms 2000
after=$(kept)
step "after: $after / slots $(st slots)"
app_grab back
[[ "$(echo "$after" | cut -d/ -f1-2)" == "$(echo "$before" | cut -d/ -f1-2)" ]] ||
    fail "the MFDs show other slots or functions: $after, before $before"
# The five slots the buttons show take their statuses back (slots 5 and 6
# keep the functions saved on entry, in use as after any saved panel).
[[ "$(st slots | cut -d' ' -f1-5)" == "$(echo "$before_slots" | cut -d' ' -f1-5)" ]] ||
    fail "other slot statuses: $(st slots), before $before_slots"
[[ "$(st loop)" == "$(echo "$before" | cut -d/ -f3 | tr -d ' ')" ]] || fail "another loop: $after, before $before"
[[ "${after##* / }" == "${before##* / }" ]] || fail "the held object: $after, before $before"
console_quit
app_wait_exit
exit 0
