#!/usr/bin/env bash
# Hits on the player in a new game play their sounds: the demo package has a
# sample for every effect, so the log shows no critical error. Keys start a
# new game as newgame.sh does; the console's "take_damage" (a developer
# command) hurts the player twice, then "quit" ends the program.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_HITSOUND_DISPLAY "$0" "$@"
app_start hitsound "$exe"
app_skip_intro
app_new_game
console_run "developer 1" take_damage
# The hit's sounds start within the game's next tics.
wait_game_ms 300
console_run take_damage
wait_game_ms 300
console_quit
app_wait_exit
grep -q "New game: level 1" stdout.txt || fail "the new game did not start"
if grep -q "Error code" stdout.txt stderr.txt; then
    fail "a critical error was logged: $(grep -h "Error code" stdout.txt stderr.txt | sort | uniq -c)"
fi
exit 0
