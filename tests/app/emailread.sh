#!/usr/bin/env bash
# The demo's e-mail read as a player reads it: under an X server (Xvfb) with
# Mesa held to OpenGL 3.2, long texts on (terseness 1), a new game is
# started; the reader ware lying on the floor two tiles ahead of the start,
# found with the view tilted down by a click on each thing in sight until
# the message line names it, is taken with a double click and dropped on
# the inventory panel, then the e-mail, found and taken the same way, is
# dropped on the left MFD, which shows it ("New e-mail received." logged).
# A click on that MFD opens the text in the reader over the inventory panel
# ("Reader: page 1 ..." logged), the space bar and clicks on the panel turn
# the pages until the text ends. Pictures of the X screen
# (emailread_check.py): the MFD shows the message once it is dropped, the
# panel shows text on the first page, its words a space apart, and the
# second page differs from it.
# Then "quit" must end the program with exit code 0. ZUL_EMAILREAD_KEEP
# names a folder that keeps the pictures and the log for a look.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
source "$here/pictureaim.sh"
app_own_display ZUL_EMAILREAD_DISPLAY "$0" "$@"
app_start emailread "$exe" -setvar r_rhirenderfamily opengl sensitivity 50 terseness 1
app_skip_intro
app_new_game
# The reader ware onto the pointer, then into the inventory.
pa_find_on_floor Reader
app_double_click
app_point 320 400
app_click
# The e-mail onto the pointer.
pa_find_on_floor "first letter" letter
wait_log "Message: Station office, first letter"
app_double_click
app_grab before
# Dropped on the left MFD's screen.
app_point 90 400
app_click
wait_log "Message: New e-mail received."
app_grab mfd
# A click on the MFD opens the text.
app_click
wait_log "Reader: page 1 of text 2441"
app_grab page1
# The space bar over the panel turns the page, and so do clicks.
app_point 320 400
press space
wait_log "Reader: page 2 of text 2441"
app_grab page2
pages=2
for _ in 1 2 3 4 5; do
    grep -q "of text 2441, the end" stdout.txt && break
    app_click
    pages=$((pages + 1))
    wait_log "Reader: page $pages of text 2441"
done
grep -q "of text 2441, the end" stdout.txt || fail "the text did not end within seven pages"
console_quit
app_wait_exit
[[ -n "${ZUL_EMAILREAD_KEEP:-}" ]] && cp "$dir"/*.xwd "$dir/stdout.txt" "$ZUL_EMAILREAD_KEEP/" 2>/dev/null
if [[ -f "$dir/before.xwd" ]]; then
    python3 "$here/emailread_check.py" "$dir/before.xwd" "$dir/mfd.xwd" "$dir/page1.xwd" "$dir/page2.xwd" ||
        fail "the e-mail is not shown on the MFD, or its text not in the reader"
fi
exit 0
