#!/usr/bin/env bash
# Both game views of a new game as a player sees them, under an X server
# (Xvfb) with Mesa held to OpenGL 3.2, on the "opengl" back end (or the family
# named by the second argument): the normal view (the 3D view framed by the
# HUD) and, after the console's "full_view", the full-screen view.
#
# The game is played twice. With the software view (r_software 1) every
# pixel of the screen is one of the game's 8-bit canvases through the
# palette: that run is the reference. With the GPU view the renderer draws
# the 3D view; each view's X screen is compared with the reference's
# (views_compare.py): the HUD the same, the level in the 3D view.
# ZUL_VIEWS_KEEP names a folder that keeps the pictures and logs for a look.
set -u
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
family=${2:-opengl}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_VIEWS_DISPLAY "$0" "$@"
work=$(mktemp -d)
grab() {
    [[ -n "${ZUL_XVFB_FBDIR:-}" && -f "$ZUL_XVFB_FBDIR/Xvfb_screen0" ]] || fail "no X screen file (ZUL_XVFB_FBDIR)"
    app_grab "$1"
    cp "$dir/$1.xwd" "$work/$1.xwd"
}
# One game: its normal view, then its full-screen view, grabbed as NAME-normal
# and NAME-full; the log kept as NAME.log.
play() {
    local name=$1 software=$2
    app_start "views-$name" "$exe" -setvar r_rhirenderfamily "$family" r_software "$software"
    app_skip_intro
    app_new_game
    # Both runs' pictures show the player come to rest; a busy machine's
    # first frames would catch it still settling.
    wait_still
    wait_view_still
    grab "$name-normal"
    console_run full_view
    wait_state loop 1
    wait_still
    wait_view_still
    grab "$name-full"
    console_quit
    app_wait_exit
    cp stdout.txt "$work/$name.log"
    grep -q "New game: level 1" "$work/$name.log" || fail "no new game"
    cd / && rm -rf "$dir"
}
play software 1
play gpu 0
status=0
for view in normal full; do
    python3 "$here/views_compare.py" "$view" "$work/software-$view.xwd" "$work/gpu-$view.xwd" || status=1
done
python3 "$here/views_compare.py" differ "$work/gpu-normal.xwd" "$work/gpu-full.xwd" || status=1
if [[ -n "${ZUL_VIEWS_KEEP:-}" ]]; then
    mkdir -p "$ZUL_VIEWS_KEEP"
    cp "$work"/* "$ZUL_VIEWS_KEEP/"
fi
if [[ $status != 0 ]]; then
    # Kept for a look, as a failed run's pictures are.
    failed=$(cd "$(dirname "$exe")/.." && pwd)/failed/views
    mkdir -p "$failed"
    for x in "$work"/*.xwd; do python3 "$here/xwd_png.py" "$x" "$failed/$(basename "${x%.xwd}").png"; done
    cp "$work"/*.log "$failed/"
    rm -rf "$work"
    echo "views: the GPU views differ from the canvases' picture (pictures in $failed)"
    exit 1
fi
rm -rf "$work"
exit 0
