#!/usr/bin/env bash
# The program on the "opengl" back end (or the family named by the second
# argument, "vulkan") driven as a player drives it: under an X server (Xvfb)
# with Mesa held to OpenGL 3.2, keys sent to its window toggle
# the console and type "stat", "screenshot" and "quit". The screenshot, and
# the X screen itself, must show the console over the title menu: its panel
# (a dark green tint), its bright green edge line, the red and yellow version
# lines, its text, and the menu below it; the program must end with exit
# code 0.
set -u
exe=$1
family=${2:-opengl}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_GLPICTURE_X "$0" "$@"
app_start glpicture "$exe" -setvar r_rhirenderfamily "$family"
app_skip_intro
console_lines stat screenshot
wait_log "Saved Screenshot"
shot=$(find "$dir" -name 'shot*.png' -size +0 | head -1)
[[ -n "$shot" ]] || fail "no screenshot was saved"
# What the X server shows: the window covers the screen.
app_grab screen
screen=$dir/screen.xwd
[[ -f "$screen" ]] || screen=
console_quit
app_wait_exit
case $family in
    vulkan) started="Vulkan Initialized" ;;
    *) started="OpenGL Initialized" ;;
esac
grep -q "$started" stdout.txt || fail "no \"$started\" in the log"
grep -q "Falling back" stdout.txt && fail "the chosen back end did not start"
grep -qE "Unknown command: (stat|screenshot|quit)" stdout.txt && fail "a typed command was not known"
grep -q "List of stats" stdout.txt || fail "stat listed nothing"
python3 "$here/glpicture_check.py" "$shot" || fail "the screenshot is not the expected picture"
if [[ -n "$screen" ]]; then
    python3 "$here/glpicture_check.py" "$screen" || fail "the X screen does not show the expected picture"
fi
exit 0
