#!/usr/bin/env bash
# The inventory panel's texts as a player reads them on a screen of WIDTH x
# HEIGHT (1280 x 1024 when not given): a new game, the panel's pages turned
# with the page key (]) and each page's names read back with OCR from the
# panel, which is found in the picture as the screens' black block
# (inventorytext_panel.py): the hardware page names the full-screen ware
# whole with its version ("Full view", "rev 1"), and the general page is
# headed "General" with nothing on it. On the 1280 x 1024 screen
# the reader ware ahead, found on the floor with the view tilted down (a
# click on each thing in sight until the message line names it), is taken
# into the inventory too and must be named on its page.
# ZUL_INVENTORYTEXT_KEEP names a folder that keeps the pictures for a look.
#   inventorytext.sh EXE [WIDTH HEIGHT]
set -u
exe=$1
width=${2:-1280}
height=${3:-1024}
here=$(cd "$(dirname "$0")" && pwd)
export ZUL_XVFB_SCREEN=${width}x${height}x24
source "$here/appdriver.sh"
source "$here/pictureaim.sh"
app_own_display ZUL_INVENTORYTEXT_DISPLAY "$0" "$@"
app_start "inventorytext-${width}x${height}" "$exe" -setvar v_width "$width" v_height "$height"

# The panel of picture NAME read with OCR: each label must be there.
panel_reads() {
    local name=$1 box
    shift
    app_grab "$name"
    [[ -f "$dir/$name.xwd" ]] || return 0
    [[ -n "${ZUL_INVENTORYTEXT_KEEP:-}" ]] && cp "$dir/$name.xwd" "$ZUL_INVENTORYTEXT_KEEP/"
    box=$(python3 "$here/inventorytext_panel.py" "$dir/$name.xwd" "$dir/$name-panel.png") ||
        fail "picture $name: $box"
    ocr_expect "$dir/$name-panel.png" "the panel of $name ($box)" "" "$@"
    step "read $name ($box): $*"
}

held() { ! state_matches cursor '^0 '; }

app_skip_intro
app_new_game
wait_still
press bracketright
panel_reads hardware "Full view" "rev 1"
press bracketright
panel_reads general General
press bracketright
panel_reads software
press bracketright
panel_reads weapons
if ((width == 1280 && height == 1024)); then
    # The reader ware ahead onto the pointer with a double
    # click, dropped on the panel: its page comes up with it.
    pa_find_on_floor Reader
    wait_game_ms 1100
    step "double click"
    send_input 4 xdotool click --repeat 2 --delay 100 1
    wait_until "the reader on the pointer" held
    app_point 320 400
    app_click
    wait_until "the reader off the pointer" state_matches cursor '^0 '
    press bracketright
    panel_reads hardware-reader "Full view" "Reader"
fi
console_quit
app_wait_exit
exit 0
