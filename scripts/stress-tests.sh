#!/usr/bin/env bash
# Runs the built test set N times on a busy machine to find tests that fail
# only sometimes: each round runs ctest with twice as many jobs as cores while
# a CPU burner keeps every core loaded. At the end each test that failed at
# least once is listed with its failure count; the output of every failing
# run is kept, and so are the logs and pictures failing runs leave in the
# build's failed/ folder (round-N-failed/), which the next round would clear.
#
#   scripts/stress-tests.sh N [ctest arguments...]
#     e.g. scripts/stress-tests.sh 5 -E '^vantor_'
#
# Environment: ZUL_BUILD_DIR (default build/test), ZUL_STRESS_OUT (the folder
# for logs, default a new folder under /tmp), ZUL_STRESS_CPUS (burner workers,
# default the number of cores). Given the folder of an earlier run that
# stopped part way (the machine went down, the session ended), the run goes
# on from the first round that did not finish until N rounds are done, and
# the report covers them all; it refuses when the source tree changed since
# those rounds.
#
# Each round gives the test binaries a new seed for their shuffled orders
# (ZUL_TEST_SHUFFLE_SEED, which tests/support/keep-failed.sh passes on) and
# prints it; a failing order is replayed with that seed:
#   ZUL_TEST_SHUFFLE_SEED=<seed> ctest --test-dir build/test -R <test>
# A round that leaves no report, or a report of no tests, fails the run: a
# round that ran nothing proves nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -lt 1 || ! "$1" =~ ^[0-9]+$ ]]; then
    echo "usage: $0 N [ctest arguments...]" >&2
    exit 2
fi
rounds=$1
shift
build=${ZUL_BUILD_DIR:-build/test}
cores=$(nproc)
out=${ZUL_STRESS_OUT:-$(mktemp -d /tmp/zul-stress.XXXXXX)}
mkdir -p "$out"

# The tree the rounds ran on: the commit and any change not committed.
tree="$(git rev-parse HEAD 2>/dev/null) $(git diff HEAD 2>/dev/null | sha1sum | cut -d' ' -f1)"
done_rounds=0
if [[ -s "$out/rounds" ]]; then
    if [[ "$(cat "$out/tree" 2>/dev/null)" != "$tree" ]]; then
        echo "stress-tests: $out holds rounds of another source tree; give a new folder" >&2
        exit 2
    fi
    done_rounds=$(cat "$out/rounds")
    echo "stress-tests: $done_rounds rounds already done in $out"
else
    echo "$tree" >"$out/tree"
fi

if ! command -v stress-ng >/dev/null; then
    echo "stress-tests: stress-ng is missing (scripts/install-deps.sh installs it)" >&2
    exit 2
fi

# The burner runs at the lowest priority, so it takes what the tests leave
# and the tests still see every core busy.
nice -n 19 stress-ng --cpu "${ZUL_STRESS_CPUS:-$cores}" --timeout 0 >/dev/null 2>&1 &
burner=$!
trap 'kill $burner 2>/dev/null || true; wait $burner 2>/dev/null || true' EXIT

for round in $(seq $((done_rounds + 1)) "$rounds"); do
    # GoogleTest takes seeds 1 to 99999 (0 would be its own, from the clock).
    seed=$((1 + $(od -An -N4 -tu4 /dev/urandom) % 99999))
    echo "$seed" >"$out/round-$round.seed"
    echo "stress-tests: round $round of $rounds, seed $seed"
    log="$out/round-$round.log"
    rm -rf "${build:?}/failed" "$out/round-$round.xml"
    # Which tests failed, and their output, come from ctest's JUnit report.
    ZUL_TEST_SHUFFLE_SEED=$seed bash scripts/with-xvfb.sh ctest --test-dir "$build" -j $((2 * cores)) \
        --output-on-failure --output-junit "$(realpath "$out")/round-$round.xml" "$@" >"$log" 2>&1 || true
    # Each failing test's output is cut from the round's log.
    python3 - "$out/round-$round.xml" "$log" "$out" "$round" "$seed" <<'EOF'
import re, sys, xml.etree.ElementTree as ET
junit, log, out, rnd, seed = sys.argv[1:6]
try:
    cases = list(ET.parse(junit).getroot().iter("testcase"))
except (ET.ParseError, FileNotFoundError):
    cases = None
if not cases:
    why = "left no report" if cases is None else "ran no tests"
    print(f"stress-tests: round {rnd} (seed {seed}) {why}; see {log}")
    with open(f"{out}/empty-rounds.txt", "a") as f:
        f.write(f"round {rnd} (seed {seed}) {why}\n")
    sys.exit(0)
text = open(log, errors="replace").read()
for case in cases:
    if case.get("status") in ("run", "disabled") and case.find("failure") is None:
        continue
    name = case.get("name")
    with open(f"{out}/failed.txt", "a") as f:
        f.write(name + "\n")
    # The report holds the test's output; the round's log its result line
    # (failed, timed out, crashed).
    m = re.search(r"^\s*\d+/\d+ Test\s+#\d+: " + re.escape(name) + r" [^\n]*", text, re.M)
    with open(f"{out}/{name}.round-{rnd}.log", "w") as f:
        f.write(f"seed {seed}\n" + (m.group(0).strip() if m else "") + "\n" + (case.findtext("system-out") or ""))
    with open(f"{out}/failed-rounds.txt", "a") as f:
        f.write(f"{name} round {rnd} seed {seed}\n")
EOF
    if compgen -G "$build/failed/*" >/dev/null; then
        mkdir -p "$out/round-$round-failed"
        cp -r "$build"/failed/* "$out/round-$round-failed/"
    fi
    echo "$round" >"$out/rounds"
done

echo "stress-tests: $rounds rounds; logs in $out"
status=0
if [[ -s "$out/empty-rounds.txt" ]]; then
    echo "rounds that ran no tests (each fails the run):"
    cat "$out/empty-rounds.txt"
    status=1
fi
if [[ -s "$out/failed.txt" ]]; then
    echo "tests that failed at least once (count, name):"
    sort "$out/failed.txt" | uniq -c | sort -rn
    echo "their rounds and seeds:"
    cat "$out/failed-rounds.txt"
    status=1
fi
((status)) || echo "no test failed"
exit $status
