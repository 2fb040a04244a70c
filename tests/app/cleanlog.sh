#!/usr/bin/env bash
# A first start played as a new player plays it must log no warning and no
# error: the logo movies and the intro, "New game" on the title menu, the
# level loaded, then "quit" from the console. The program's messages carry
# no level mark in the log (warnings differ from other lines only by their
# console colour), so the log is searched for the forms its warnings and
# errors take: the words of failure the engine, the shell and the classic
# game use, the empty hook slots, resource id collisions and missing script
# functions; an error also lands in stderr.txt, which must stay empty (the
# sanitizers report there too).
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_CLEANLOG_DISPLAY "$0" "$@"
app_start cleanlog "$exe"
app_skip_intro
app_new_game
sleep 2
press grave
xdotool type --delay 40 quit
press Return
app_wait_exit
grep -q "New game: level 1" stdout.txt || fail "the new game did not start"
forms='warning|error|fail|unable|unknown command|unknown symbol|unsupported|not found|not installed|is not set|could not|couldn.t|cannot|can.t|collision|no function declared|missing|invalid|refused|truncated|skipped|falling back|solid tile|no object locations'
bad=$(grep -inE "$forms" stdout.txt)
[[ -z "$bad" ]] || fail "warnings or errors in the log:
$bad"
[[ -s stderr.txt ]] && fail "stderr.txt is not empty"
exit 0
