#!/usr/bin/env bash
# A script that never ends, started from the console during a game
# ("callfile" of an endless loop), is stopped at its time limit with its
# report on the console, and the game goes on: the game view keeps ticking
# and "quit" ends the program with exit code 0, where a time-out used to end
# the whole program and lose the game.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_RUNAWAY_X "$0" "$@"
app_start runawayscript "$exe" -setvar r_rhirenderfamily opengl -setvar script_timelimit 5
printf 'void Run() { int i = 0; while (true) i++; }\n' >spin.as
app_skip_intro
app_new_game
console_lines "callfile spin.as Run"
wait_log "Script ran longer than 5 seconds (script_timelimit)"
grep -q "Execution of void Run() did not finish" stdout.txt || fail "callfile did not report the stopped call"
console_close
tick=$(st tick)
wait_until "the game to go on" tick_past $((tick + 20))
game_shown || fail "the game view is gone after the stopped script"
console_quit
app_wait_exit
exit 0
