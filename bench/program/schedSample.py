#!/usr/bin/env python3
"""Samples a process's scheduler statistics until interrupted: every few
milliseconds one line "<CLOCK_MONOTONIC seconds> <on a CPU ns> <waiting ns>",
summed over all its threads from /proc/PID/task/*/schedstat (the time its
threads ran, and the time they were ready to run but waited in a run queue
for a CPU). framePhases.py spreads the sums over the walk's frames, so a slow
frame tells whether it did more work or waited for the machine.

Usage: schedSample.py PID OUT
"""
import os
import signal
import sys
import time


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    pid, out = sys.argv[1], open(sys.argv[2], "w")
    signal.signal(signal.SIGINT, lambda *_: sys.exit(0))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    tasks = "/proc/%s/task" % pid
    while True:
        now = time.clock_gettime(time.CLOCK_MONOTONIC)
        ran = waited = 0
        try:
            threads = os.listdir(tasks)
        except OSError:
            return
        for tid in threads:
            try:
                with open("%s/%s/schedstat" % (tasks, tid)) as f:
                    fields = f.read().split()
            except OSError:
                # A thread that ended between the listing and the read.
                continue
            ran += int(fields[0])
            waited += int(fields[1])
        out.write("%.6f %d %d\n" % (now, ran, waited))
        out.flush()
        time.sleep(0.005)


if __name__ == "__main__":
    main()
