#!/usr/bin/env bash
# The program starts and runs on a user folder that a careless or hostile
# user could hand it (-userpath on a shared folder): other programs' files
# named "*.tmp", links out of the folder and a folder linking to itself,
# mods whose Register never returns (more than the start's time for package
# scripts takes), one whose LoadMod never returns, one making a million
# objects, two making two million in one call, ones nested too deep to build (brackets, ?:, assignments,
# if/else chains without braces), and a FIFO named as a package. The start
# ends, the runaway and unbuildable mods are named in the log and left out,
# the program's own unfinished files go and nothing else in or outside the
# folder is removed; "quit" ends the program with exit code 0. A second
# start skips the runaways at once, remembered from the first.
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
repeat() { for ((i = 0; i < $2; i++)); do printf '%s' "$1"; done; }
mkdir -p "$u/mods/cond" "$u/mods/assign" "$u/mods/ifs" "$u/mods/elseifs" "$u/mods/objects" "$u/mods/spin2" \
    "$u/mods/spin3"
{ printf 'int a = '; repeat 'true?1:' 200000; printf '1;\n'; } >"$u/mods/cond/mod.as"
{ printf 'int a;\nvoid Register(void) { '; repeat 'a=' 200000; printf '1; }\n'; } >"$u/mods/assign/mod.as"
{ printf 'int a;\nvoid Register(void) { '; repeat 'if (a==0) ' 100000; printf 'a=1; }\n'; } >"$u/mods/ifs/mod.as"
{
    printf 'int a;\nvoid Register(void) { if (a==0) a=1;\n'
    repeat 'else if (a==1) a=2;\n' 50000
    printf '}\n'
} >"$u/mods/elseifs/mod.as"
printf 'class Leaf { int v; }\nvoid Register(void) { array<array<Leaf>@> all;\n    while (true) all.insertLast(array<Leaf>(100000)); }\n' \
    >"$u/mods/objects/mod.as"
# Arrays made whole in one call of the library, past its own count of
# references: two million objects, two million handles to one.
mkdir -p "$u/mods/onecall" "$u/mods/handles"
printf 'class Leaf { int v; }\nvoid Register(void) { array<Leaf> a(2000000); }\n' >"$u/mods/onecall/mod.as"
printf 'class Leaf { int v; }\nvoid Register(void) { Leaf l; array<Leaf@> a(2000000, l); }\n' \
    >"$u/mods/handles/mod.as"
printf 'void Register(void) { for (;;) {} }\n' >"$u/mods/spin2/mod.as"
printf 'void Register(void) { for (;;) {} }\n' >"$u/mods/spin3/mod.as"
# In this order: the three spinners come last and take more than the
# start's time for package scripts (twice script_timelimit); the demo's
# own mod comes first, before that time is used up. The long chains of ?:
# and else if are also larger than a package script may be.
printf '0 brighter\n1 loadspin\n1 deep\n1 cond\n1 assign\n1 ifs\n1 elseifs\n1 objects\n1 onecall\n1 handles\n1 spin\n1 spin2\n1 spin3\n' \
    >"$u/mods.cfg"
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
    "The script of package deep does not build: nested too deep (line 1)" "Package mods/deep is left out" \
    "The script of package cond is larger than 1 MB" "Package mods/cond is left out" \
    "The script of package assign does not build: nested too deep (line 2)" \
    "The script of package ifs does not build: nested too deep (line 2)" \
    "The script of package elseifs is larger than 1 MB" \
    "Exception: Script objects would number more than 500000" \
    "Package mods/objects was stopped in void Register(void) and is left out" "Package mods/spin3 is left out" \
    "Package mods/onecall was stopped in void Register(void) and is left out" \
    "Package mods/handles was stopped in void Register(void) and is left out" \
    "Package mods/loadspin was stopped in void LoadMod(void) and is left out" \
    "Script packages: 1 languages, 1 missions, 2 mods; 0 user packages" "Playing cutscene 65" \
    "Shutting down scripting system"; do
    grep -qF "$line" stdout.txt || { echo "missing log line: $line"; fail=1; }
done
# Runaways stopped at a limit are remembered and skipped at the next start
# without running; the start goes on as before.
mv stdout.txt first-stdout.txt
./vantor -basepath "$dir" -userpath "$u" -setvar script_timelimit 5 &
pid=$!
for _ in $(seq 3600); do
    grep -q "Playing cutscene 65" stdout.txt 2>/dev/null && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.05
done
kill -TERM $pid 2>/dev/null
wait $pid
for line in "Package mods/spin is left out as at an earlier start: stopped in Register" \
    "Package mods/objects is left out as at an earlier start: stopped in Register" \
    "Package mods/deep is left out as at an earlier start: does not build: nested too deep" "Playing cutscene 65"; do
    grep -qF "$line" stdout.txt || { echo "missing log line at the second start: $line"; fail=1; }
done
grep -qE "mods/(spin|objects) was stopped" stdout.txt && { echo "a remembered runaway ran again"; fail=1; }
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
    echo "--- first stdout.txt"; cat first-stdout.txt
    echo "--- stdout.txt"; cat stdout.txt
    echo "--- stderr.txt"; cat stderr.txt
fi
exit $fail
