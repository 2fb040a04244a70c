#!/usr/bin/env bash
# The new game of newgame.sh played twice, on the program's default back end
# (on Linux "vulkan") and on "opengl", each under its own X server: the
# default run must have started Vulkan without falling back to OpenGL, and
# the two X screens (the HUD, the 3D view and the MFDs) must show the same
# picture within a small tolerance (newgame_compare.py).
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
# Both runs count against this test's time limit.
export ZUL_APP_START=$(date +%s)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "newgame_backends: $*"
    exit 1
}
ZUL_NEWGAME_KEEP=$work/default bash "$here/newgame.sh" "$exe" || fail "the new game on the default back end failed"
ZUL_NEWGAME_KEEP=$work/opengl bash "$here/newgame.sh" "$exe" opengl || fail "the new game on OpenGL failed"
grep -q "Vulkan Initialized" "$work/default.log" || fail "the default back end is not Vulkan"
# The default choice itself is announced as "Falling back to vulkan".
grep -q "Falling back to opengl" "$work/default.log" && fail "Vulkan did not start: $(grep "Falling back" "$work/default.log")"
grep -q "OpenGL Initialized" "$work/opengl.log" || fail "OpenGL did not start"
python3 "$here/newgame_compare.py" "$work/default.xwd" "$work/opengl.xwd" ||
    fail "the default back end's game screen differs from OpenGL's"
exit 0
