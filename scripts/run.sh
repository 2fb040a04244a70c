#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it with the demo package.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${ZUL_JOBS:-$(nproc)}
ZUL_WINDOWS=0 bash scripts/install-deps.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/zul-ccache}
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUL_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$JOBS"
if [[ ! -x build/release/bin/vantor ]]; then
    echo "run: the game program is not built yet; run 'bash scripts/test.sh' for the tests." >&2
    exit 1
fi
exec build/release/bin/vantor "$@"
