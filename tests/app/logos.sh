#!/usr/bin/env bash
# The logo movies at the start, as a player sees them: under an X server
# (Xvfb) on the back end named by the second argument ("opengl" when not
# given), the three (cutscenes 64, 65 and 66) are left to play to their
# end. Pictures of the screen are taken while they play, and each movie's
# name must be read back with OCR in one of them (the movie is drawn over
# the middle of the screen, between black bars). Reading waits until the
# movies have ended: on a busy machine OCR takes longer than a movie. Then
# the splash and the intro run on by themselves to the title menu, and
# "quit" ends the program with exit code 0.
set -u
exe=$1
family=${2:-opengl}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_LOGOS_DISPLAY "$0" "$@"
app_start "logos-$family" "$exe" -setvar r_rhirenderfamily "$family"
wait_log "Playing cutscene 64"
shots=0
while ! grep -q "Cutscene 66 ended" stdout.txt && ((shots < 200)); do
    shots=$((shots + 1))
    app_grab "logo$shots"
    [[ -f "$dir/logo$shots.xwd" ]] || fail "no picture of the screen (ZUL_XVFB_FBDIR)"
done
for name in PELLMOOR ZUL HARROW; do
    seen=
    for ((k = 1; k <= shots; k++)); do
        [[ -f "$dir/logo$k.png" ]] || python3 "$here/xwd_png.py" "$dir/logo$k.xwd" "$dir/logo$k.png" 0 256 1280 768 ||
            fail "cannot crop picture logo$k"
        [[ -f "$dir/logo$k.txt" ]] || ocr_text "$dir/logo$k.png" "--psm 7" >"$dir/logo$k.txt"
        if grep -qiF "$name" "$dir/logo$k.txt"; then
            seen=$k
            break
        fi
    done
    [[ -n "$seen" ]] || fail "no picture of the logo movies (of $shots) shows \"$name\""
    step "picture logo$seen reads $name"
done
app_wait_title
console_quit
app_wait_exit
exit 0
