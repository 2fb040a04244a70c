#!/usr/bin/env bash
# The in-game menu as a keyboard player uses it, in one run of the program:
# a new game; the menu opened and left through "Return to game" and through
# Escape (the console's player_pos, which runs only in the game views, must
# answer each time); a save through the save page (Down to the first slot,
# Return, a name, Return); a walk away from the start; the load page brings
# the saved game back in the same run (player_pos on the start tile again);
# and the title menu's Quit, taken with Return, ends the program with exit
# code 0. Escape is the shipped layout's own key for the menu. Every step
# waits on the program's log lines or its state report.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_INGAMEMENU_DISPLAY "$0" "$@"
app_start ingamemenu "$exe"


# Typed at the console, which is then closed again.
console() {
    console_run "$1"
}


# player_pos answers only in the game views: the n-th answer, on tile $2.
expect_in_game() {
    console player_pos
    wait_count "-- tile =" "$1"
    [[ -z "${2:-}" ]] || grep -- "-- tile =" stdout.txt | sed -n "$1p" | grep -q -- "tile = $2" ||
        fail "player_pos $1 is not on tile $2: $(grep -- '-- tile =' stdout.txt | sed -n "$1p")"
}

app_skip_intro
app_new_game
console "developer 1"
expect_in_game 1 "(30, 22)"

# "Return to game", the first button.
press Escape
wait_count "Menu page 3" 1
park_pointer
press Down Return
expect_in_game 2
# Escape on the in-game menu.
press Escape
wait_count "Menu page 3" 2
press Escape
expect_in_game 3

# Save (the third button) into the first slot under a typed name.
press Escape
wait_count "Menu page 3" 3
park_pointer
press Down Down Down Return
wait_count "Menu page 8" 1
press Down Return
xdotool type --delay 80 first
press Return
wait_log 'Saved the game in slot 0: "first"'
ls user/savegame/*/savgam00.dat > /dev/null 2>&1 || fail "no slot file savgam00.dat"
expect_in_game 4 "(30, 22)"

# Away from the start tile (W held until the state report has the player
# on another tile, however slowly the frames come), then the load page's
# first slot.
off_start() {
    local -a p
    st_get player || REPLY=
    read -r -a p <<<"$REPLY"
    [[ "${p[1]-} ${p[2]-}" != "30 22" ]]
}
wait_until "a report" true
xdotool keydown w
wait_until "the player off the start tile" off_start
xdotool keyup w
wait_still
expect_in_game 5
grep -- "-- tile =" stdout.txt | sed -n 5p | grep -q -- "tile = (30, 22)" && fail "the walk did not leave the start tile"
press Escape
wait_count "Menu page 3" 4
park_pointer
press Down Down Down Down Return
wait_count "Menu page 7" 1
press Down Return
wait_log "Loaded savgam00.dat: level 1"
expect_in_game 6 "(30, 22)"

# The in-game menu's last button leads to the title menu; its last button,
# Quit, taken with Return: the program ends with no further key or motion.
press Escape
wait_count "Menu page 3" 5
park_pointer
press Down Down Down Down Down Return
wait_count "Menu page 2" 1
for _ in 1 2 3 4 5 6 7; do
    state_matches focus "^6( |\$)" && break
    press Down
done
menu_focus 6
step "Return on Quit"
xdotool key Return
app_wait_exit
exit 0
