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
# those rounds. A build configured with
# -DZUL_TEST_SHUFFLE_SEED=0 shuffles the test binaries with a new seed each
# round.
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
    echo "stress-tests: round $round of $rounds"
    log="$out/round-$round.log"
    rm -rf "${build:?}/failed"
    # Which tests failed, and their output, come from ctest's JUnit report.
    bash scripts/with-xvfb.sh ctest --test-dir "$build" -j $((2 * cores)) --output-on-failure \
        --output-junit "$out/round-$round.xml" "$@" >"$log" 2>&1 || true
    # Each failing test's output is cut from the round's log.
    python3 - "$out/round-$round.xml" "$log" "$out" "$round" <<'EOF'
import re, sys, xml.etree.ElementTree as ET
junit, log, out, rnd = sys.argv[1:5]
try:
    cases = ET.parse(junit).getroot().iter("testcase")
except (ET.ParseError, FileNotFoundError):
    print(f"stress-tests: round {rnd} left no report; see {log}")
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
        f.write((m.group(0).strip() if m else "") + "\n" + (case.findtext("system-out") or ""))
EOF
    if compgen -G "$build/failed/*" >/dev/null; then
        mkdir -p "$out/round-$round-failed"
        cp -r "$build"/failed/* "$out/round-$round-failed/"
    fi
    echo "$round" >"$out/rounds"
done

echo "stress-tests: $rounds rounds; logs in $out"
if [[ -s "$out/failed.txt" ]]; then
    echo "tests that failed at least once (count, name):"
    sort "$out/failed.txt" | uniq -c | sort -rn
    exit 1
fi
echo "no test failed"
