#!/usr/bin/env bash
# The program starts and runs on a user folder that a careless or hostile
# user could hand it (-userpath on a shared folder): other programs' files
# named "*.tmp", links out of the folder and a folder linking to itself, a
# mod whose Register never returns, one whose LoadMod never returns, one
# nested too deep to build, and a FIFO named as a package. The start ends,
# the runaway and unbuildable mods are named in the log and left out, the
# program's own unfinished files go and nothing else in or outside the
# folder is removed; "quit" ends the program with exit code 0.
set -u
exe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$exe" "$dir/vantor"
pkg="$(dirname "$exe")/vantor.zpf"
[[ -f "$pkg" ]] && cp "$pkg" "$dir/"
cd "$dir"
[[ -z "${DISPLAY:-}" ]] && export SDL_VIDEODRIVER=offscreen

u=$dir/user
mkdir -p "$u/otherapp/cache" "$u/docs" "$u/savegame/archive" "$u/loop" "$u/mods/spin" "$u/mods/deep" \
    "$u/mods/loadspin" "$u/packages" "$dir/outside"
foreign=(otherapp/cache/index.db.tmp docs/report.odt.tmp report.odt.tmp savegame/archive/notes.txt.tmp)
for f in "${foreign[@]}"; do echo kept >"$u/$f"; done
own=(zulengine.cfg.tmp mods.cfg.tmp savegame/archive/savgam01.dat.tmp savegame/archive/currsave.dat.tmp)
for f in "${own[@]}"; do echo half >"$u/$f"; done
echo kept >"$dir/outside/zulengine.cfg.tmp"
mkdir -p "$dir/outside/archive"
echo kept >"$dir/outside/archive/currsave.dat.tmp"
ln -s "$dir/outside" "$u/outside"
ln -s "$dir/outside" "$u/savegame/elsewhere"
ln -s "$u/loop" "$u/loop/a"
ln -s "$u/loop" "$u/loop/b"
ln -s "$u" "$u/savegame/up"
printf 'void Register(void) { while (true) {} }\n' >"$u/mods/spin/mod.as"
printf 'void Register(void) { SetTitle("Spin on load"); }\nvoid LoadMod(void) { for (;;) {} }\n' \
    >"$u/mods/loadspin/mod.as"
{
    printf 'void Register(void) { int x = '
    head -c 200000 /dev/zero | tr '\0' '('
    printf '1'
    head -c 200000 /dev/zero | tr '\0' ')'
    printf '; }\n'
} >"$u/mods/deep/mod.as"
printf '1 spin\n1 loadspin\n1 deep\n' >"$u/mods.cfg"
mkfifo "$u/packages/stuck.zpf"

./vantor -basepath "$dir" -userpath "$u" -setvar test_report 1 -setvar script_timelimit 5 &
pid=$!
frame() { sed -n 's/^frame //p' "$u/testreport.txt" 2>/dev/null; }
# Two runaway hooks of five seconds each come before the first frames; a
# loaded machine starts slowly.
for _ in $(seq 3600); do
    grep -q "Playing cutscene 65" stdout.txt 2>/dev/null && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.05
done
start=$(frame)
for _ in $(seq 1800); do
    now=$(frame)
    [[ -n "$now" && -n "$start" ]] && ((now >= start + 10)) && break
    [[ -z "$start" ]] && start=$now
    kill -0 $pid 2>/dev/null || break
    sleep 0.05
done
kill -TERM $pid 2>/dev/null
wait $pid
code=$?
fail=0
[[ $code -eq 0 ]] || { echo "vantor ended with exit code $code"; fail=1; }
for line in "User data system initialized" "Removed the unfinished file $u/zulengine.cfg.tmp" \
    "Package mods/spin was stopped in void Register(void) and is left out" \
    "The script of package deep does not build: brackets nested deeper than" "Package mods/deep is left out" \
    "Package mods/loadspin was stopped in void LoadMod(void) and is left out" \
    "Script packages: 1 languages, 1 missions, 2 mods; 0 user packages" "Playing cutscene 65" \
    "Shutting down scripting system"; do
    grep -qF "$line" stdout.txt || { echo "missing log line: $line"; fail=1; }
done
for f in "${foreign[@]}"; do
    [[ "$(cat "$u/$f" 2>/dev/null)" == kept ]] || { echo "removed or changed: $f"; fail=1; }
done
for f in zulengine.cfg.tmp archive/currsave.dat.tmp; do
    [[ "$(cat "$dir/outside/$f" 2>/dev/null)" == kept ]] || { echo "removed outside the user folder: $f"; fail=1; }
done
for f in "${own[@]}"; do
    [[ -e "$u/$f" ]] && { echo "not removed: $f"; fail=1; }
done
[[ -p "$u/packages/stuck.zpf" && -L "$u/loop/a" && -L "$u/savegame/elsewhere" ]] ||
    { echo "the FIFO or a link was removed"; fail=1; }
if ((fail)); then
    echo "--- stdout.txt"; cat stdout.txt
    echo "--- stderr.txt"; cat stderr.txt
fi
exit $fail
