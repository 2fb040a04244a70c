#!/usr/bin/env bash
# The on-line help's look-at label as a player reads it on a screen of
# WIDTH x HEIGHT (1280 x 800 when not given): a new game, the view tilted
# down to the floor a few steps ahead (Page Down) where the wares lie, the
# pointer in the view; once the help names an object in reach ahead of the
# start (the state report's "lookat"), the label at the bottom right of the
# 3D view must read its name ("Keypad", "Letter"...) with OCR, inside the view
# (the floor's lines may run up to the label and read as a stroke between
# the words). The interface is drawn at the whole multiple of 640 x 480 that
# fits the window (at least 1), and the view ends 48 of those units from the
# window's right and 164 from its bottom.
#   lookat.sh EXE [WIDTH HEIGHT]
set -u
exe=$1
width=${2:-1280}
height=${3:-800}
here=$(cd "$(dirname "$0")" && pwd)
export ZUL_XVFB_SCREEN=${width}x${height}x24
source "$here/appdriver.sh"
source "$here/pictureaim.sh"
app_own_display ZUL_LOOKAT_DISPLAY "$0" "$@"
app_start "lookat-${width}x${height}" "$exe" -setvar r_rhirenderfamily opengl sensitivity 50 v_width "$width" v_height "$height"
app_skip_intro
app_new_game
wait_still
# Tilted down, the wares on the floor stand clear of the label's corner.
pa_look_down
app_point_view 250 67
# The help labels one object in reach ahead; which one follows its scan,
# whose radius adapts to the frame rate: at this low rate its choice between
# two objects in reach changes every few frames, and the picture shows the
# label of a frame before the newest report. So the picture must hold the
# label of one of the objects the reports name over the frames around it,
# each of them one ahead of the start.
declare -A words=([28]="Letter" [40]="Keypad" [43]="Reader" [44]="Wire panel") seen=()
note_named() {
    st_get lookat && [[ "$REPLY" =~ ^[1-9] ]] && seen[$REPLY]=1
    frame_past "$1"
}
named_over_frames() {
    st_val frame
    local f=$((REPLY + $1))
    wait_until "frame $f" note_named "$f"
}
wait_until "the help names an object" state_matches lookat '^[1-9]'
named_over_frames 3
app_grab label 0
[[ -f "$dir/label.xwd" ]] || fail "no picture of the screen"
named_over_frames 2
for id in "${!seen[@]}"; do
    [[ -n "${words[$id]:-}" ]] || fail "the help names object $id, not one ahead of the start"
done
scale=$((width / 640 < height / 480 ? width / 640 : height / 480))
((scale < 1)) && scale=1
right=$((width - 48 * scale)) bottom=$((height - 164 * scale))
# The label is read from its light blue alone (the view's lines behind it
# left out), in two crops (50 and 24 units high above the view's bottom),
# each as a block, a line and sparse text: its line to the object ends at
# its first word.
text=
for h in 50 24; do
    python3 "$here/xwd_png.py" "$dir/label.xwd" "$dir/label-$h.png" $((right - 200 * scale)) \
        $((bottom - h * scale)) "$right" "$bottom" blue || fail "cannot crop picture label"
    for psm in 3 7 11; do
        text+="$(ocr_text "$dir/label-$h.png" "--psm $psm" | tr '\n' ' ') / "
    done
done
read_word=
for id in "${!seen[@]}"; do
    grep -qiF -- "${words[$id]}" <<<"$text" && read_word=${words[$id]}
done
[[ -n "$read_word" ]] || fail "picture label reads none of: $(for id in "${!seen[@]}"; do printf '"%s" ' "${words[$id]}"; done)(read: $text)"
step "read label: $read_word"
console_quit
app_wait_exit
exit 0
