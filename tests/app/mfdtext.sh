#!/usr/bin/env bash
# The MFD screens' text as a player reads it on a screen of WIDTH x HEIGHT
# (1280 x 1024 when not given): a new game; the keypad on the wall beside
# the east doorway behind the start (found in the picture once the player
# has turned round) is clicked and used with a double click, and its panel comes up
# in an MFD (slot 4 in the state report). Its code keyed on the number pad
# must read back whole from that screen with OCR, the screen found in the
# picture as the screens' black block (mfdtext_screen.py): the entry was cut
# to its first digits when it was measured in the classic font but drawn in
# the wider high-resolution one. Tesseract reads it as sparse text: the
# keys' boxes below the entry hide it from a page layout.
# ZUL_MFDTEXT_KEEP names a folder that keeps the pictures for a look.
#   mfdtext.sh EXE [WIDTH HEIGHT]
set -u
exe=$1
width=${2:-1280}
height=${3:-1024}
here=$(cd "$(dirname "$0")" && pwd)
export ZUL_XVFB_SCREEN=${width}x${height}x24
source "$here/appdriver.sh"
app_own_display ZUL_MFDTEXT_DISPLAY "$0" "$@"
app_start "mfdtext-${width}x${height}" "$exe" -setvar v_width "$width" v_height "$height"

# The MFD screen on SIDE of picture NAME read with OCR: each label must be
# there.
screen_reads() {
    local name=$1 side=$2 box
    shift 2
    app_grab "$name"
    [[ -f "$dir/$name.xwd" ]] || return 0
    [[ -n "${ZUL_MFDTEXT_KEEP:-}" ]] && cp "$dir/$name.xwd" "$ZUL_MFDTEXT_KEEP/"
    box=$(python3 "$here/mfdtext_screen.py" "$dir/$name.xwd" "$side" "$dir/$name-screen.png") ||
        fail "picture $name: $box"
    ocr_expect "$dir/$name-screen.png" "the $side MFD of $name ($box)" "--psm 11" "$@"
    step "read $name, $side MFD ($box): $*"
}
# The side of the MFD showing slot 4 (an object's panel), or nothing.
panel_side() {
    local slots
    slots=$(st mfd)
    [[ "${slots%% *}" == 4 ]] && echo left && return
    [[ "${slots##* }" == 4 ]] && echo right
}
panel_shown() {
    st_get mfd || return 1
    [[ "${REPLY%% *}" == 4 || "${REPLY##* }" == 4 ]]
}

app_skip_intro
app_new_game
app_find_wall_panels look
app_click_object ${wall_panels[0]} Keypad
wait_log "Message: Keypad"
app_double_click
wait_until "the keypad's panel in an MFD" panel_shown
side=$(panel_side)
press KP_2 KP_5
screen_reads keyed "$side" 25
press KP_8
wait_log "Message: The code opens the east door."
screen_reads opened "$side" 258
console_quit
app_wait_exit
exit 0
