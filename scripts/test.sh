#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs
# every test (Linux natively, then the Windows build under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
# Caches live under the home folder; CI may start without HOME set.
export HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
JOBS=${ZUL_JOBS:-$(nproc)}
# Each phase's end, with the seconds since the run began.
phase() { echo "test.sh: $1 at $(date -u +%H:%M:%S) (${SECONDS} s)"; }

bash scripts/install-deps.sh

# The checks' scripts run on the python3 the package list installs. A
# version manager's wrapper found first on PATH (a shell script that starts
# several more) took one to three seconds a call on a busy machine, and the
# app runs call python3 for every picture they look at.
if [[ -x /usr/bin/python3 && "$(command -v python3)" != /usr/bin/python3 ]]; then
    mkdir -p "$ROOT/build/python"
    ln -sf /usr/bin/python3 "$ROOT/build/python/python3"
    export PATH="$ROOT/build/python:$PATH"
fi

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/zul-ccache}
export ZUL_HEADLESS=1
export SDL_AUDIODRIVER=dummy

# One sanitizer build with clang serves the tests and the fuzz targets (the
# libraries carry libFuzzer's coverage hooks): one compile, not two. Line
# tables only (-g1): the sanitizers' reports keep their files and lines, and
# compiles and links are faster than with full debug information. Warnings
# are errors here (ZUL_WERROR), as in the Windows build.
BUILD=$ROOT/build/test
CONFIG=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1"
    -DZUL_SANITIZE=ON -DZUL_FUZZ=ON -DZUL_BUILD_TESTS=ON -DZUL_BUILD_BENCH=ON -DZUL_WERROR=ON)
# A build folder configured with another compiler starts afresh (CMake cannot
# switch compilers in place).
if [[ -f $BUILD/CMakeCache.txt ]] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-14$' "$BUILD/CMakeCache.txt"; then
    rm -rf "$BUILD/CMakeCache.txt" "$BUILD/CMakeFiles"
fi
# The library graph for the layer check: one file, not one per target.
mkdir -p "$BUILD"
printf 'set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\nset(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n' \
    >"$BUILD/CMakeGraphVizOptions.cmake"
cmake -S . -B "$BUILD" -G Ninja "${CONFIG[@]}" --graphviz="$BUILD/graph/libs.dot" >/dev/null

status=0
# What failed, named again at the very end: the log is cut in the middle
# where it is shown, and its end is what is read.
failed_steps=()
failed() {
    status=1
    failed_steps+=("$1")
}
# Libraries link and include downward only (scripts/layers.txt); the check
# reads the library graph the configure step just wrote.
python3 scripts/layers.py --dot "$BUILD/graph/libs.dot" || failed "the layer check"
phase "configured"

# The Windows side builds in the background at the lowest priority, so it
# takes only the time the Linux build, tests and fuzz targets leave idle
# (the end of the Linux build, where one link runs alone; the tests' waits
# for the program): first the libraries (a cold cache builds them from
# Debian's sources), then, once the Linux build has made the shader tool,
# the Windows build itself.
windows=
[[ "${ZUL_WINDOWS:-1}" == 1 && -f scripts/windows-test.sh ]] && windows=1
windeps=
if [[ -n "$windows" ]]; then
    nice -n 19 bash scripts/windows-deps.sh >"$BUILD/windows-deps.log" 2>&1 &
    windeps=$!
fi

if ! cmake --build "$BUILD" -j "$JOBS"; then
    [[ -n "$windeps" ]] && kill "$windeps" 2>/dev/null
    exit 1
fi
phase "built"

winbuild=
if [[ -n "$windows" ]]; then
    # A failure of the libraries is reported again by windows-test.sh's own
    # call, which retries.
    (
        while kill -0 "$windeps" 2>/dev/null; do sleep 1; done
        phase "windows libraries done in the background"
        # The Windows package's Vulkan shader archive is written by this
        # build's own shader tool: no second build for the build machine.
        ZUL_HOST_VKSHADERS_TOOL=$BUILD/tools/vkshaders/vkshaders nice -n 19 bash scripts/windows-test.sh --build
        phase "windows build done in the background"
    ) >"$BUILD/windows-build.log" 2>&1 &
    winbuild=$!
fi

# GPU and window tests need a display: a private Xvfb server for this run.
linux_failed=
bash scripts/with-xvfb.sh ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" || { failed "the Linux tests"; linux_failed=1; }
phase "tests done"

fuzz_failed=
# Each fuzz target for a short while (ZUL_FUZZ_SECONDS, 0 skips), so a new
# crash, hang or leak on damaged data fails the run.
if [[ "${ZUL_FUZZ_SECONDS:-15}" != 0 ]]; then
    ZUL_FUZZ_BUILD=$BUILD ZUL_FUZZ_CONFIGURE=0 bash scripts/fuzz.sh "${ZUL_FUZZ_SECONDS:-15}" 2>&1 |
        tee "$BUILD/fuzz-summary.log" || { failed "the fuzz targets"; fuzz_failed=1; }
    phase "fuzz done"
fi

if [[ -n "$windows" ]]; then
    if wait "$winbuild"; then
        grep -E '^(windows-test|test\.sh):' "$BUILD/windows-build.log" || :
        phase "windows build done"
        bash scripts/with-xvfb.sh bash scripts/windows-test.sh --run || failed "the Windows tests"
        phase "windows done"
    else
        cat "$BUILD/windows-build.log" >&2
        failed "the Windows build"
    fi
fi
# The failed cases once more at the end, where a cut log is still read.
if [[ -n "$linux_failed" && -f "$BUILD/Testing/Temporary/LastTest.log" ]]; then
    echo "test.sh: the failed Linux test cases:"
    awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
         /^\[  FAILED  \]|: Failure$|^Test (Failed|Timeout)/ { print name ": " $0 }' \
        "$BUILD/Testing/Temporary/LastTest.log" | head -80 | sed 's/^/  /'
fi
# A fuzz target's findings, their lines once more.
if [[ -n "$fuzz_failed" ]]; then
    echo "test.sh: the fuzz targets' findings:"
    grep -E '^[a-zA-Z0-9_]+ +[0-9?]+ +[0-9?]+  [^n]|^    ' "$BUILD/fuzz-summary.log" | sed 's/^/  /' || :
fi
for step in "${failed_steps[@]}"; do
    echo "test.sh: FAILED: $step"
done
exit $status
