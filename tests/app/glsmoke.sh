#!/usr/bin/env bash
# The program on the "opengl" back end as a player picks it: under an X
# server (Xvfb) with Mesa held to OpenGL 3.2 and GLSL 1.50, from a fresh user
# folder, the family named on the command line (the default one starts Vulkan
# here), for 30 frames. Checks the exit code, the back end's
# start-up lines, and that every engine shader built.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z "${DISPLAY:-}" ]]; then
    exec bash "$here/../../scripts/with-xvfb.sh" bash "$0" "$@"
fi
export MESA_GL_VERSION_OVERRIDE=3.2 MESA_GLSL_VERSION_OVERRIDE=150
unset SDL_VIDEODRIVER
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$exe" "$dir/vantor"
pkg="$(dirname "$exe")/vantor.zpf"
[[ -f "$pkg" ]] && cp "$pkg" "$dir/"
cd "$dir"
./vantor -basepath "$dir" -userpath "$dir/user" -setvar r_rhirenderfamily opengl test_report 1 &
pid=$!
# Frames drawn, as the program's state report counts them (up to 90 s).
for _ in $(seq 1800); do
    frame=$(sed -n 's/^frame //p' user/testreport.txt 2>/dev/null)
    [[ -n "$frame" ]] && ((frame >= 30)) && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.05
done
kill -TERM $pid 2>/dev/null
wait $pid
code=$?
fail=0
[[ $code -eq 0 ]] || { echo "vantor ended with exit code $code"; fail=1; }
for line in "GL_VERSION: 3.2" "GL_SHADING_LANGUAGE_VERSION: 1.50" "OpenGL Initialized" "Shutting down renderer"; do
    grep -q "$line" stdout.txt || { echo "missing log line: $line"; fail=1; }
done
for line in "Compile results for" "see log for shader compiler error" "Default shader" "not found\$"; do
    if grep "$line" stdout.txt | grep -v "\.cfg not found" | grep -q .; then
        echo "unexpected log line: $line"
        fail=1
    fi
done
if ((fail)); then
    echo "--- stdout.txt"; cat stdout.txt
    echo "--- stderr.txt"; cat stderr.txt
fi
exit $fail
