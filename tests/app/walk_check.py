"""The player's walks and turns, from the log and from the screen.

usage: walk_check.py LOG [COUNT]
    The log holds COUNT (default 4) "pos = (x, y, z)" lines (player_pos):
    the start, and the place after each walk, with a turn before every walk
    but the first. Every walk must move the player at least 0.3 tiles, and
    the way of each walk must differ from the previous one by at least 20
    degrees.
usage: walk_check.py --pictures BEFORE.xwd AFTER.xwd
    The 3D view (640 x 480 layout units (56, 57)-(592, 317)) must differ
    between the two pictures in at least a fifth of its pixels.
"""
import math
import re
import sys

import glpicture_check as g


def check_log(path, count):
    places = [(float(m.group(1)), float(m.group(2)))
              for m in re.finditer(r"pos = \((-?[\d.]+), (-?[\d.]+), -?[\d.]+\)", open(path).read())]
    print("places:", places)
    if len(places) != count:
        print(f"expected {count} places, found {len(places)}")
        return 1
    ways = [(b[0] - a[0], b[1] - a[1]) for a, b in zip(places, places[1:])]
    status = 0
    for n, (dx, dy) in enumerate(ways):
        if math.hypot(dx, dy) < 0.3:
            print(f"walk {n + 1} moved only {math.hypot(dx, dy):.2f} tiles")
            status = 1
    for n in range(1, len(ways)):
        a = math.atan2(ways[n - 1][1], ways[n - 1][0])
        b = math.atan2(ways[n][1], ways[n][0])
        turn = abs((math.degrees(b - a) + 180) % 360 - 180)
        print(f"turn {n}: {turn:.0f} degrees")
        if turn < 20:
            status = 1
    return status


def check_pictures(before_path, after_path):
    w, h, before = g.decode_xwd(before_path)
    _, _, after = g.decode_xwd(after_path)
    x0, x1 = int(56 * w / 640), int(592 * w / 640)
    y0, y1 = int(57 * h / 480), int(317 * h / 480)
    total = changed = 0
    for y in range(y0, y1, 2):
        for x in range(x0, x1, 2):
            total += 1
            if sum(abs(a - b) for a, b in zip(before[y][x][:3], after[y][x][:3])) > 24:
                changed += 1
    print(f"view pixels changed: {changed} of {total}")
    return 0 if changed * 5 >= total else 1


if __name__ == "__main__":
    if sys.argv[1] == "--pictures":
        sys.exit(check_pictures(sys.argv[2], sys.argv[3]))
    sys.exit(check_log(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 4))
