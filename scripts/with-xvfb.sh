#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server, started here and
# stopped when the command ends. The screen is also kept as an XWD file in the
# folder ZUL_XVFB_FBDIR (Xvfb_screen0), so tests can read what was shown.
# ZUL_XVFB_SCREEN sets the screen's size (WIDTHxHEIGHTx24, 1280x1024x24 by
# default): a full-screen program gets a window of that size.
#
# The server picks its own display number (-displayfd): it takes the first
# number with no live server, passing over any number another server holds
# and taking back one whose server died without removing its lock, so many
# runs side by side on a shared machine each get one. The server is stopped
# however the run ends (the command's end, an interrupt or a kill by ctest's
# time limit), and its lock file and socket go with it.
set -euo pipefail
if ! command -v Xvfb >/dev/null; then
    exec "$@"
fi

fbdir=$(mktemp -d)
xpid=
cmdpid=
stop_server() {
    if [[ -n "$xpid" ]]; then
        kill "$xpid" 2>/dev/null || true
        wait "$xpid" 2>/dev/null || true
        xpid=
    fi
    rm -rf "$fbdir"
}
# An interrupt or termination goes on to the command, then the server stops.
# A command that takes the signal as a request (SDL turns it into a quit
# event) gets ten seconds to end, then is killed.
on_signal() {
    if [[ -n "$cmdpid" ]]; then
        kill -"$1" "$cmdpid" 2>/dev/null
        for _ in $(seq 100); do
            kill -0 "$cmdpid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$cmdpid" 2>/dev/null
        wait "$cmdpid" 2>/dev/null
    fi
    stop_server
    trap - "$1"
    kill -"$1" $$
}
trap stop_server EXIT
for sig in INT TERM HUP; do
    trap "on_signal $sig" "$sig"
done

# The display number comes back on a pipe once the server listens; a server
# that cannot start closes the pipe without writing one.
mkfifo "$fbdir/displayfd"
# The screen file is Xvfb_screen0 in fbdir; the pipe lives there too.
# No key auto-repeat (-r): on a busy machine the release of a typed key may
# come later than the repeat delay, and "quit" arrived as "qquit"; held keys
# are read as held, not as repeats.
# No reset when the last client leaves (-noreset): a client that connects
# during the reset is dropped, and SDL then falls back to its offscreen
# driver - a program started just as the one before it ended had no window.
Xvfb -displayfd 3 -screen 0 "${ZUL_XVFB_SCREEN:-1280x1024x24}" -r -noreset -nolisten tcp -fbdir "$fbdir" \
    3>"$fbdir/displayfd" >/dev/null 2>"$fbdir/xvfb.log" </dev/null &
xpid=$!
n=
read -r -t 60 n <"$fbdir/displayfd" || true
if [[ ! "$n" =~ ^[0-9]+$ ]] || ! kill -0 "$xpid" 2>/dev/null; then
    echo "with-xvfb: the X server did not start" >&2
    tail -n 5 "$fbdir/xvfb.log" >&2 2>/dev/null || true
    exit 1
fi
rm -f "$fbdir/displayfd"

# In the background, so that a signal reaches this script at once.
DISPLAY=:$n ZUL_XVFB_FBDIR=$fbdir "$@" <&0 &
cmdpid=$!
code=0
wait "$cmdpid" || code=$?
cmdpid=
exit $code
