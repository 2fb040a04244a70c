#!/usr/bin/env bash
# A window size saved on one screen, the program started again on a screen
# of another size with the same user folder, as a player who changes
# monitors does. The first start runs full screen on a FIRST screen, shows
# the title menu and quits (saving its size); the second starts on a SECOND
# screen. A saved size larger than the screen must still start, with the
# mode it falls back to in the log; either way the title page must fill the
# window: OCR reads the game's name and the buttons, and the page is centred.
# The family is chosen with "-setvar" on both starts, which must not land in
# the saved settings.
#   windowsize.sh EXE FAMILY FIRST_W FIRST_H SECOND_W SECOND_H
set -u
exe=$1
family=$2
first_w=$3
first_h=$4
second_w=$5
second_h=$6
here=$(cd "$(dirname "$0")" && pwd)
phase=${ZUL_WINDOWSIZE_PHASE:-first}
if [[ "$phase" == first ]]; then
    export ZUL_XVFB_SCREEN=${first_w}x${first_h}x24
else
    export ZUL_XVFB_SCREEN=${second_w}x${second_h}x24
fi
source "$here/appdriver.sh"
app_own_display ZUL_WINDOWSIZE_DISPLAY "$0" "$@"
name=windowsize-$family-${first_w}x${first_h}-${second_w}x${second_h}

if [[ "$phase" == first ]]; then
    app_start "$name-first" "$exe" -setvar r_rhirenderfamily "$family"
    app_skip_intro
    console_quit
    app_wait_exit
    cfg=$dir/user/zulengine.cfg
    grep -q "^seta v_width \"$first_w\"" "$cfg" && grep -q "^seta v_height \"$first_h\"" "$cfg" ||
        fail "the first start did not save its size: $(grep -E 'v_(width|height)' "$cfg" | tr -d '\r' | tr '\n' ' ')"
    # The family given on the command line was for that run only: the file
    # keeps the default (Vulkan here).
    grep -q '^seta r_rhirenderfamily "vulkan"' "$cfg" ||
        fail "the command line's family was saved: $(grep r_rhirenderfamily "$cfg" | tr -d '\r')"
    # The second start on a screen of its own, with this user folder.
    seed=$(mktemp -d)
    cp -r "$dir/user/." "$seed/"
    rm -f "$seed/testreport.txt"
    code=0
    ZUL_WINDOWSIZE_PHASE=second ZUL_WINDOWSIZE_DISPLAY= app_user_seed=$seed \
        bash "$here/../../scripts/with-xvfb.sh" bash "$0" "$@" || code=$?
    rm -rf "$seed"
    exit $code
fi

app_start "$name-second" "$exe" -setvar r_rhirenderfamily "$family"
wait_log "Video Initialized"
if ((first_w > second_w || first_h > second_h)); then
    wait_log "does not fit on the screen"
fi
app_skip_intro
app_grab title
# The game's name across the top of the page.
app_ocr title 0 0 "$second_w" $((second_h / 5)) "VANTOR DEEP"
console_quit
app_wait_exit
python3 "$here/windowsize_check.py" "$second_w" "$second_h" "$dir/title.xwd" ||
    fail "the title page does not fill the window"
exit 0
