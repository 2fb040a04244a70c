#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server, started here and
# stopped when the command ends. The screen is also kept as an XWD file in the
# folder ZUL_XVFB_FBDIR (Xvfb_screen0), so tests can read what was shown.
# ZUL_XVFB_SCREEN sets the screen's size (WIDTHxHEIGHTx24, 1280x1024x24 by
# default): a full-screen program gets a window of that size.
set -euo pipefail
if ! command -v Xvfb >/dev/null; then
    exec "$@"
fi
for n in $(seq 90 140); do
    [[ -e /tmp/.X$n-lock ]] && continue
    fbdir=$(mktemp -d)
    Xvfb :$n -screen 0 "${ZUL_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -fbdir "$fbdir" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 50); do
        [[ -e /tmp/.X11-unix/X$n ]] && break
        sleep 0.1
    done
    # Two runs starting together may both try the same number: the server
    # that wrote the lock file owns the display; the other one gives up.
    owner=$(tr -dc 0-9 </tmp/.X$n-lock 2>/dev/null || true)
    if [[ "$owner" != "$pid" ]]; then
        kill $pid 2>/dev/null || true
        wait $pid 2>/dev/null || true
    fi
    if ! kill -0 $pid 2>/dev/null; then
        rm -rf "$fbdir"
    fi
    if kill -0 $pid 2>/dev/null; then
        trap 'kill $pid 2>/dev/null || true; rm -rf "$fbdir"' EXIT
        DISPLAY=:$n ZUL_XVFB_FBDIR=$fbdir "$@"
        exit $?
    fi
done
echo "with-xvfb: no free display" >&2
exit 1
