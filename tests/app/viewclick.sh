#!/usr/bin/env bash
# Clicks in the 3D view as a player makes them: under an X server (Xvfb)
# with Mesa held to OpenGL 3.2, a new game is started from the title menu,
# the pointer is moved over the far wall of the start room and clicked: the
# message line (logged as "Message: ...") must name the wall; the double
# click (here the "+dclick1" action on a key, as the options menu binds it)
# there, with the look-at line naming the first letter that lies within
# reach near the start, must take that letter onto the pointer rather than
# use the wall. Then "quit" must end the program with exit code 0.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_VIEWCLICK_DISPLAY "$0" "$@"
app_start viewclick "$exe" -setvar r_rhirenderfamily opengl -setvar sensitivity 50
app_skip_intro
app_new_game
# The object the look-at line names, into REPLY (none: false).
named_object() { st_field lookat 1 && ((REPLY > 0)); }
console_run "bind k +dclick1"
# The far wall ahead, a little above the middle of the view.
app_point_view 160 77
app_click
wait_log "Message: a bulkhead"
app_point_view 160 95
wait_until "the look-at line names an object" named_object
named=$REPLY
press k
wait_until "object $named on the pointer" state_matches cursor "^$named "
console_quit
app_wait_exit
exit 0
