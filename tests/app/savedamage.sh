#!/usr/bin/env bash
# A damaged save as a keyboard player meets it, in one run of the program:
# a new game saved into the first slot; one byte of the save's level data
# changed on disk (a change the record checks alone let through); the load
# page lists the slot as damaged (logged once) and, when the slot is chosen,
# says so on the page; the game goes on on its level through "Return to
# game"; a later save into the second slot works and loads back. Every step
# waits on the program's log lines or its state report.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/appdriver.sh"
app_own_display ZUL_SAVEDAMAGE_DISPLAY "$0" "$@"
app_start savedamage "$exe"

expect_in_game() {
    console_run player_pos
    wait_count "-- tile =" "$1"
}
# The in-game menu's button $2 (1 "Return to game", 3 save, 4 load), from
# the game; $1: how many times the menu has been opened with this.
ingame_button() {
    press Escape
    wait_count "Menu page 3" "$1"
    park_pointer
    local k
    for ((k = 0; k < $2; k++)); do press Down; done
    press Return
}
save_in_slot() {
    ingame_button "$1" 3
    wait_count "Menu page 8" "$2"
    local k
    for ((k = 0; k < $3; k++)); do press Down; done
    press Return
    xdotool type --delay 80 "$4"
    press Return
    wait_log "Saved the game in slot $(($3 - 1)): \"$4\""
}

app_skip_intro
app_new_game
console_run "developer 1"
expect_in_game 1

save_in_slot 1 1 1 first
file=$(ls user/savegame/*/savgam00.dat) || fail "no slot file savgam00.dat"
expect_in_game 2

# One bit of a floor tile of level 1 (its tiles are stored as they are).
python3 - "$file" <<'PY' || fail "cannot change the save"
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
directory = struct.unpack_from('<I', data, 124)[0]
count, offset = struct.unpack_from('<HI', data, directory)
for k in range(count):
    ident, size, stored = struct.unpack_from('<HII', data, directory + 6 + 10 * k)
    if ident == 4002 + 100 * 1 + 3:
        data[offset + 16 * (20 * 64 + 30) + 1] ^= 4
        open(sys.argv[1], 'wb').write(data)
        sys.exit(0)
    offset += ((stored & 0xFFFFFF) + 3) & ~3
sys.exit(1)
PY

# The load page: the slot reads as damaged, and choosing it says so.
ingame_button 2 4
wait_count "Menu page 7" 1
wait_log "Saved game savgam00.dat is damaged"
press Down Return
wait_log "Refusing to load slot 0"
app_window_size
app_grab load
# The slot's own "<< DAMAGED >>" is drawn in the small slot font, which
# OCR does not read reliably; the list's verdict is in the log above.
app_ocr load 0 0 "$app_win_w" "$app_win_h" "This saved game is damaged"
(($(grep -c "Saved game savgam00.dat is damaged" stdout.txt) == 1)) || fail "the damage was logged more than once"

# Back to the game: it goes on on level 1, and a new save works and loads.
press Escape
wait_count "Menu page 3" 3
park_pointer
press Down Return
expect_in_game 3
grep -q "Game thread crashed" stdout.txt && fail "the game thread crashed"
save_in_slot 4 2 2 second
expect_in_game 4
ingame_button 5 4
wait_count "Menu page 7" 2
press Down Down Return
wait_log "Loaded savgam01.dat: level 1"
expect_in_game 5
(($(grep -c "Saved game savgam00.dat is damaged" stdout.txt) == 1)) || fail "the damage was logged again at a list rebuild"

console_quit
app_wait_exit
exit 0
