#!/usr/bin/env bash
# The demo's e-mail opened from its line in the inventory, as a player opens
# it, on a screen of WIDTH x HEIGHT (1920 x 1080 when not given): a new
# game, the reader ware ahead and then the e-mail ("Station office, first
# letter"), found on the floor with the view tilted down (each thing in
# sight looked at until the message line names it), taken with a double
# click and dropped on the inventory panel, which is found in the picture
# (inventorytext_panel.py). The 8 key switches the reader ware on: the
# panel lists the e-mail ("Station office, ..."), whose line is found in the
# picture with OCR (emailline_find.py) and clicked; the text must open in
# the reader ("Reader: page 1 ..." logged) and the panel must read its
# first words. On a screen of another shape than 4 : 3 the panel
# is not where the classic layout puts it, so the click lands on the line
# only when the list's hit area is where the list is drawn.
# ZUL_EMAILLINE_KEEP names a folder that keeps the pictures for a look.
#   emailline.sh EXE [WIDTH HEIGHT]
set -u
exe=$1
width=${2:-1920}
height=${3:-1080}
here=$(cd "$(dirname "$0")" && pwd)
export ZUL_XVFB_SCREEN=${width}x${height}x24
source "$here/appdriver.sh"
source "$here/pictureaim.sh"
app_own_display ZUL_EMAILLINE_DISPLAY "$0" "$@"
app_start "emailline-${width}x${height}" "$exe" -setvar r_rhirenderfamily opengl sensitivity 50 terseness 1 \
    v_width "$width" v_height "$height"

# A double click takes the object under the pointer onto the pointer; a
# click on the middle of the panel puts it into the inventory.
take_into_inventory() {
    app_double_click
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 <<<"$panel"
    point_pixels $(((x0 + x1) / 2)) $(((y0 + y1) / 2))
    app_click
}

app_skip_intro
app_new_game
pa_find_hud start
pa_find_on_floor Reader
take_into_inventory
pa_find_on_floor "first letter" letter
take_into_inventory
wait_log "Message: New e-mail received."
# The reader ware's key (its icon is the right column's third, the eighth):
# the ware on, the panel turns to the e-mail list. A ware that came on when
# it was taken goes off at the first press: the list not shown after a
# good many frames (a busy machine's frames, not a few, or the second press
# would switch off a ware on its way on) takes a second press.
reader_list_or_frame() { state_is inventory 50 || frame_past "$1"; }
press 8
wait_until "the e-mail list or 40 frames" reader_list_or_frame $(($(st frame) + 40))
state_is inventory 50 || press 8
wait_state inventory 50
find_panel list
line=$(python3 "$here/emailline_find.py" "$dir/list-panel.png" "$panel" Station) || fail "$line"
step "the e-mail's line at $line"
read -r lx ly <<<"$line"
point_pixels "$lx" "$ly"
app_click
wait_log "Reader: page 1 of text 2441"
find_panel page1
ocr_expect "$dir/page1-panel.png" "the reader's first page" "" "Welcome"
[[ -n "${ZUL_EMAILLINE_KEEP:-}" ]] && cp "$dir"/*.xwd "$dir"/*.png "$ZUL_EMAILLINE_KEEP/" 2>/dev/null
console_quit
app_wait_exit
exit 0
