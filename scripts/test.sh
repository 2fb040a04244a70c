#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs
# every test (Linux natively, then the Windows build under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
# Caches live under the home folder; CI may start without HOME set.
export HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
JOBS=${ZUL_JOBS:-$(nproc)}

bash scripts/install-deps.sh

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/zul-ccache}
export ZUL_HEADLESS=1
export SDL_AUDIODRIVER=dummy

# The library graph for the layer check: one file, not one per target.
mkdir -p build/test
printf 'set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\nset(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n' \
    >build/test/CMakeGraphVizOptions.cmake
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
    -DZUL_SANITIZE=ON -DZUL_BUILD_TESTS=ON -DZUL_BUILD_BENCH=ON \
    --graphviz=build/test/graph/libs.dot >/dev/null

status=0
# Libraries link and include downward only (scripts/layers.txt); the check
# reads the library graph the configure step just wrote.
python3 scripts/layers.py --dot build/test/graph/libs.dot || status=1

cmake --build build/test -j "$JOBS"

# GPU and window tests need a display: a private Xvfb server for this run.
bash scripts/with-xvfb.sh ctest --test-dir build/test --output-on-failure -j "$JOBS" || status=1

# Each fuzz target for a short while (ZUL_FUZZ_SECONDS, 0 skips), so a new
# crash, hang or leak on damaged data fails the run.
if [[ "${ZUL_FUZZ_SECONDS:-15}" != 0 ]]; then
    bash scripts/fuzz.sh "${ZUL_FUZZ_SECONDS:-15}" || status=1
fi

if [[ "${ZUL_WINDOWS:-1}" == 1 && -f scripts/windows-test.sh ]]; then
    bash scripts/windows-test.sh || status=1
fi
exit $status
