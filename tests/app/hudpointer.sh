#!/usr/bin/env bash
# The pointer over the HUD as a player sees it on a screen of WIDTH x HEIGHT
# (1280 x 800 when not given): in a new game, the view tilted down to the
# floor ahead (Page Down) where the wares lie, the on-line help names an
# object of the view while the pointer is on the view, and none once the
# pointer is on the inventory panel, where the pointer must be drawn (two
# pictures with the pointer at two places of the panel differ around each
# place, hudpointer_check.py). Then each page button under the panel is
# hovered - its popup label must read the page's name (OCR) - and clicked:
# the state report's inventory page must be the button's page. The right
# MFD's slot buttons are hovered too: each popup label must read the slot's
# name.
#   hudpointer.sh EXE [WIDTH HEIGHT]
set -u
exe=$1
width=${2:-1280}
height=${3:-800}
here=$(cd "$(dirname "$0")" && pwd)
export ZUL_XVFB_SCREEN=${width}x${height}x24
source "$here/appdriver.sh"
source "$here/pictureaim.sh"
app_own_display ZUL_HUDPOINTER_DISPLAY "$0" "$@"
app_start "hudpointer-${width}x${height}" "$exe" -setvar v_width "$width" v_height "$height"

# The pointer on a point of the page-button strip, in the strip's own
# units (its buttons are 18 units wide, 24 apart, from 3 past its left).
point_button_strip() {
    local l t r b cl ct cr cb
    region_read invbuttons
    app_point $((l + $1 * (r - l) / (cr - cl))) $((t + $2 * (b - t) / (cb - ct)))
}
labelled() { ! state_is lookat 0; }
unlabelled() { state_is lookat 0; }

app_skip_intro
app_new_game
wait_still
pa_look_down
app_point_view 162 78
wait_until "a label naming an object of the view" labelled
# Two places on the panel, below the page titles, where nothing else moves.
app_point 300 430
wait_until "no label with the pointer on the panel" unlabelled
app_grab panel-a
read -r ax ay <<<"$(pointer_pixels)"
app_point 340 440
wait_until "no label with the pointer on the panel" unlabelled
app_grab panel-b
read -r bx by <<<"$(pointer_pixels)"
if [[ -f "$dir/panel-a.xwd" ]]; then
    python3 "$here/hudpointer_check.py" "$dir/panel-a.xwd" "$dir/panel-b.xwd" "$ax" "$ay" "$bx" "$by" ||
        fail "the pointer is not drawn over the inventory panel"
fi

# Buttons 0, 1, 2 and 5 show pages 0, 1, 2 and 5 (3 and 4 are never shown).
names=(Loadout Hardware General "" "" Software)
for button in 0 1 2 5; do
    point_button_strip $((3 + 24 * button + 9)) 3
    app_grab "hover-$button"
    if [[ -f "$dir/hover-$button.xwd" ]]; then
        # The pointer over a button is a popup label with the button's
        # name (80 x 26 layout units) standing above it, pointing down.
        read -r px py <<<"$(pointer_pixels)"
        w=$((40 * height / 480)) h=$((26 * height / 480))
        app_ocr "hover-$button" $((px - w)) $((py - h)) $((px + w)) "$py" "${names[$button]}"
    fi
    app_click
    wait_state inventory "$button"
    step "button $button shows page $button"
done
# The right MFD's five slot buttons (its strip right of its screen, from
# x 314 of the classic screen, buttons 9 units high and 11 apart from y 138),
# each hovered: its popup label stands left of the pointer, pointing right,
# and must read the slot's name (a label read before the game's strings
# were open stood blank).
slots=(Weapon Item Map Target Data)
region_read mfd1
for button in 0 1 2 3 4; do
    app_point $((l + (315 - cl) * (r - l) / (cr - cl))) $((t + (138 + 11 * button + 4 - ct) * (b - t) / (cb - ct)))
    app_grab "slot-$button" 20
    if [[ -f "$dir/slot-$button.xwd" ]]; then
        read -r px py <<<"$(pointer_pixels)"
        # The label (80 x 26 layout units) ends at the pointer, its middle
        # at the pointer's height. Read inside its left rim: OCR took the
        # rim for a letter and lost a short word ("Map" at 1920 x 1080).
        w=$((80 * height / 480)) h=$((13 * height / 480)) rim=$((4 * height / 480))
        app_ocr "slot-$button" $((px - w + rim)) $((py - h)) "$px" $((py + h)) "${slots[$button]}"
    fi
done
console_quit
app_wait_exit
exit 0
