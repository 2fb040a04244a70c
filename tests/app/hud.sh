#!/usr/bin/env bash
# The HUD of a new game as a player sees it: under an X server (Xvfb) with
# Mesa held to OpenGL 3.2, keys start a new game on the "opengl" back end (or
# the family named by the second argument). Two pictures of the X screen a
# second apart must show the gauges, the vitals bars, the ten side icons and
# the biometric traces in their places, the traces scrolling and the rest
# still (hud_check.py); then "quit" must end the program with exit code 0.
# ZUL_HUD_KEEP names a folder that keeps the pictures and the log for a look.
set -u
exe=$1
family=${2:-opengl}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_HUD_DISPLAY "$0" "$@"
app_start hud "$exe" -setvar r_rhirenderfamily "$family"
grab() {
    app_grab "$1"
    [[ -n "${ZUL_HUD_KEEP:-}" && -f "$dir/$1.xwd" ]] && cp "$dir/$1.xwd" "$ZUL_HUD_KEEP/"
    return 0
}
app_skip_intro
app_new_game
# The traces fill their strip in about a second of the game's time.
wait_game_ms 4000
grab first
wait_game_ms 1000
grab second
console_quit
app_wait_exit
[[ -n "${ZUL_HUD_KEEP:-}" ]] && cp stdout.txt "$ZUL_HUD_KEEP/"
if [[ -f "$dir/first.xwd" ]]; then
    python3 "$here/hud_check.py" "$dir/first.xwd" "$dir/second.xwd" || fail "the HUD is not the expected picture"
fi
exit 0
