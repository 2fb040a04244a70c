#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer; in build/fuzz, or the build ZUL_FUZZ_BUILD names)
# and runs each for SECONDS (default 60), several at once across the cores.
# Prints per target the executions, the coverage reached and the findings;
# exits non-zero when any target found a crash, a hang, a leak or memory
# beyond the limit.
#
#   bash scripts/fuzz.sh [SECONDS]
#
# ZUL_JOBS caps the targets run at once (default: the number of cores),
# ZUL_FUZZ_TIMEOUT the seconds after which an input is a hang (default 5);
# ZUL_FUZZ_TARGETS="json zip" runs only those. A finding is left in
# build/fuzz/findings/<target>/; replay it with
#   build/fuzz/tests/fuzz/fuzz_<target> FILE
# and, once mended, keep it as tests/fuzz/<target>/<short-name>.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
RUN_SECONDS=${1:-60}
JOBS=${ZUL_JOBS:-$(nproc)}
BUILD=${ZUL_FUZZ_BUILD:-$ROOT/build/fuzz}
export HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/zul-ccache}
export ZUL_HEADLESS=1 SDL_AUDIODRIVER=dummy

ZUL_WINDOWS=0 bash scripts/install-deps.sh

# The same configuration as scripts/test.sh's sanitizer build (which passes
# that build here with ZUL_FUZZ_CONFIGURE=0): compiles are shared through ccache.
if [[ "${ZUL_FUZZ_CONFIGURE:-1}" != 0 ]]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
        -DZUL_FUZZ=ON -DZUL_SANITIZE=ON -DZUL_BUILD_TESTS=ON -DZUL_WERROR=ON >/dev/null
fi
start=$SECONDS
if ! cmake --build "$BUILD" -j "$JOBS" --target zul_fuzz_all zul_fuzz_corpus >"$BUILD/build.log" 2>&1; then
    grep -E 'FAILED|error' "$BUILD/build.log" | head -30 >&2
    echo "fuzz: the fuzz build failed (log: $BUILD/build.log)" >&2
    exit 1
fi
echo "fuzz: targets built ($((SECONDS - start)) s)"

mapfile -t targets < <(cd "$BUILD/tests/fuzz" && ls fuzz_* | sed 's/^fuzz_//' | sort)
if [[ -n "${ZUL_FUZZ_TARGETS:-}" ]]; then
    read -r -a targets <<<"$ZUL_FUZZ_TARGETS"
fi
rm -rf "$BUILD/findings" "$BUILD/logs"
mkdir -p "$BUILD/findings" "$BUILD/logs"

# One target: libFuzzer on its corpus (which grows as it finds new paths).
# Hangs (-timeout) and memory beyond -rss_limit_mb are findings too.
# An input taking longer than TIMEOUT seconds counts as a hang.
TIMEOUT=${ZUL_FUZZ_TIMEOUT:-5}
export BUILD RUN_SECONDS TIMEOUT
export ASAN_OPTIONS=detect_leaks=1:handle_abort=1:suppressions=$ROOT/tests/fuzz/support/asan.supp
cat tests/support/lsan.supp tests/fuzz/support/lsan.supp >"$BUILD/lsan.supp"
export LSAN_OPTIONS=suppressions=$BUILD/lsan.supp:print_suppressions=0
run_one() {
    local name=$1
    mkdir -p "$BUILD/findings/$name" "$BUILD/corpus/$name"
    "$BUILD/tests/fuzz/fuzz_$name" -max_total_time="$RUN_SECONDS" -timeout="$TIMEOUT" -rss_limit_mb=2048 \
        -malloc_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$BUILD/findings/$name/" \
        "$BUILD/corpus/$name" >"$BUILD/logs/$name.log" 2>&1 || true
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P "$JOBS" -I{} bash -c 'run_one {}'

status=0
printf '%-22s %12s %10s  %s\n' target executions coverage findings
for name in "${targets[@]}"; do
    log=$BUILD/logs/$name.log
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    if [[ -z "$execs" ]]; then
        execs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#' || true)
    fi
    cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || true)
    found=$(ls "$BUILD/findings/$name" 2>/dev/null | tr '\n' ' ')
    printf '%-22s %12s %10s  %s\n' "$name" "${execs:-?}" "${cov:-?}" "${found:-none}"
    if [[ -z "$execs" && -z "$found" ]]; then
        status=1
        echo "    did not run:" && tail -3 "$log" | sed 's/^/    /'
    fi
    if [[ -n "$found" ]]; then
        status=1
        grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|ALARM|==[0-9]+== ERROR)' "$log" | head -3 | sed 's/^/    /'
    fi
done
[[ $status == 0 ]] || echo "fuzz: findings above; logs in $BUILD/logs" >&2
exit $status
