#!/usr/bin/env python3
"""What the walk's slow frames do: the program sampled by perf during the
walk (perf record -k CLOCK_MONOTONIC), each sample placed in the frame it
fell in, and for the slowest frames and for the frames around the median
the functions the samples hit, the program's main thread apart from the
driver's threads.

The frame log (frametimes.txt) holds each frame's length in its first
column (the work of its passes; a frame's span is taken as that length before its end, so waits for
the next tic fall outside every frame); when the frames ended comes from the
walk's clock file (walkRoute.py with
ZUL_WALK_FRAME_CLOCK: the monotonic time each time the log grew), to one
poll of the driver.

With SCHED (schedSample.py's lines for the walk), each frame also shows its
threads' time on a CPU and the time they stood ready to run but waited for a
CPU, both summed over the program's threads, not sampled: on a loaded
machine a frame whose threads waited in the run queue is long on the clock
with no more work than the median's.

Usage: framePhases.py PERF_DATA FRAMETIMES CLOCK FIRST COUNT PID [SLOWEST [SCHED]]
"""
import bisect
import collections
import statistics
import subprocess
import sys

RATE = 997  # perf record -F


def frame_spans(frametimes, clock, first, count):
    lengths = [int(line.split()[0]) / 1e6 for line in open(frametimes) if line.strip()]
    polls = [(float(t), int(n)) for t, n in (line.split() for line in open(clock))]
    ends = {}
    # The last frame logged by a poll ended by the poll's time; the ones
    # before it ended their successors' lengths earlier.
    for t, n in polls:
        at = t
        for k in range(n - 1, -1, -1):
            if k in ends:
                break
            ends[k] = at
            at -= lengths[k]
    spans = []
    for k in range(first, min(first + count, len(lengths))):
        if k in ends:
            spans.append((k, ends[k] - lengths[k], ends[k], lengths[k]))
    return spans


def sched_reader(path):
    """A function giving, for a frame's span, the milliseconds its threads
    were on a CPU and waited for one (interpolated between the samples)."""
    rows = [tuple(float(v) for v in line.split()) for line in open(path) if line.strip()]
    if len(rows) < 2:
        return None
    stamps = [r[0] for r in rows]

    def at(t):
        i = min(max(bisect.bisect_left(stamps, t), 1), len(rows) - 1)
        a, b = rows[i - 1], rows[i]
        f = 0.0 if b[0] == a[0] else min(max((t - a[0]) / (b[0] - a[0]), 0.0), 1.0)
        return a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2])

    def span(start, end):
        if start < stamps[0] or end > stamps[-1]:
            return None
        (r0, w0), (r1, w1) = at(start), at(end)
        # A thread that ended drops out of the sums: never below nothing.
        return max(r1 - r0, 0.0) / 1e6, max(w1 - w0, 0.0) / 1e6

    return span


def samples(perf_data):
    out = subprocess.run(["perf", "script", "-i", perf_data, "-F", "tid,time,ip,sym,dso"],
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        # "<tid> <time>: <ip> <symbol> (<object>)"
        words = line.split()
        if len(words) < 4 or not words[1].endswith(":"):
            continue
        tid, t = int(words[0]), float(words[1][:-1])
        what = " ".join(words[3:])
        if what.startswith("[unknown] (/tmp/perf-"):
            what = "[JIT code]"
        yield tid, t, what


def main():
    if len(sys.argv) < 7:
        sys.exit(__doc__)
    perf_data, frametimes, clock = sys.argv[1:4]
    first, count, pid = int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
    slowest = int(sys.argv[7]) if len(sys.argv) > 7 else 5
    sched = sched_reader(sys.argv[8]) if len(sys.argv) > 8 else None
    spans = frame_spans(frametimes, clock, first, count)
    if not spans:
        sys.exit("framePhases: no frames")
    starts = [s[1] for s in spans]
    hits = collections.defaultdict(collections.Counter)
    for tid, t, what in samples(perf_data):
        i = bisect.bisect_right(starts, t) - 1
        if i >= 0 and t <= spans[i][2]:
            hits[i][("main" if tid == pid else "other", what)] += 1
    median = statistics.median(s[3] for s in spans)
    print("framePhases: %d frames, median %.1f ms" % (len(spans), median * 1e3))

    def show(title, indices):
        total = collections.Counter()
        for i in indices:
            total.update(hits[i])
        n = sum(total.values()) or 1
        threads = collections.Counter()
        for (thread, _), c in total.items():
            threads[thread] += c
        # Samples come at RATE a second of a thread's time on a CPU: a frame
        # long on the clock but short on samples waited (for a CPU, for the
        # rasteriser's threads, for the display).
        print("%s: on a CPU: main thread %.1f ms, other threads %.1f ms (per frame)"
              % (title, 1e3 * threads["main"] / RATE / len(indices), 1e3 * threads["other"] / RATE / len(indices)))
        if sched:
            spent = [sched(spans[i][1], spans[i][2]) for i in indices]
            spent = [x for x in spent if x]
            if spent:
                print("    scheduler: threads on a CPU %.1f ms, ready but waiting for a CPU %.1f ms (per frame)"
                      % (sum(x[0] for x in spent) / len(spent), sum(x[1] for x in spent) / len(spent)))
        for (thread, what), c in total.most_common(12):
            print("    %5.1f%%  %-5s %s" % (100.0 * c / n, thread, what))

    order = sorted(range(len(spans)), key=lambda i: -spans[i][3])
    for i in order[:slowest]:
        k, _, _, length = spans[i]
        show("frame %d: %.1f ms (%.1f x the median)" % (k - first, length * 1e3, length / median), [i])
    middle = sorted(range(len(spans)), key=lambda i: abs(spans[i][3] - median))[:max(1, len(spans) // 5)]
    show("the frames nearest the median, together", middle)


if __name__ == "__main__":
    main()
