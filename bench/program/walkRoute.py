#!/usr/bin/env python3
"""The program benchmark's walk through a level: a loop of way points on open
tiles, read from the level's description (tools/levelwriter/levelWriter.h),
and a driver that holds the walk key from the player's standing tile on and
keeps the heading on the next way point through mouse look.

The route follows the level: the open tiles the player can stand on away
from walls and objects, the region of them around the player's tile, the
four tiles of the region farthest out along the diagonals as the loop's
corners, and the tiles between them joined by straight stretches.

Usage:
  walkRoute.py route LEVEL.txt X Y
      prints the way points (tile units) from tile (X, Y)
  walkRoute.py drive LEVEL.txt REPORT PID UNTIL
      holds the walk key ("w") and steers until UNTIL holds: "lines FILE N"
      (FILE has N lines) or "file PATH" (PATH exists); REPORT is the
      program's state report
"""
import heapq
import math
import os
import subprocess
import sys
import time
from collections import deque

SIZE = 64
# Tile fields that change only the look of a tile; any other field (kind,
# heights, slopes, elevator) makes the tile one the route keeps off.
LOOKS = {"light", "wall", "floor_tex", "ceiling_tex"}


def read_level(path):
    """The tiles a player can stand on, and the tiles walls or objects take."""
    rows = [["#"] * SIZE for _ in range(SIZE)]
    taken = set()
    changed = set()
    for line in open(path, encoding="utf-8"):
        words = line.split("#", 1)[0].split() if not line.startswith("row ") else line.split()
        if not words:
            continue
        if words[0] == "row" and len(words) >= 3 and len(words[2]) == SIZE:
            rows[int(words[1])] = list(words[2])
        elif words[0] == "tile" and len(words) >= 5:
            fields = words[3::2]
            if any(f not in LOOKS for f in fields):
                changed.add((int(words[1]), int(words[2])))
        elif words[0] in ("object", "lift") and len(words) >= 4:
            # Standing objects and elevator volumes take their tile.
            at = words[2:4] if words[0] == "object" else words[1:3]
            taken.add((int(at[0]), int(at[1])))
        elif words[0] == "trigger" and len(words) >= 4:
            # Kept off (a tile entry may move the player), but no obstacle.
            changed.add((int(words[2]), int(words[3])))
    # Plain open floor: '.' (digits are other heights, 'g' a gravity zone).
    open_tiles = {(x, y) for y in range(SIZE) for x in range(SIZE)
                  if rows[y][x] == "." and (x, y) not in changed and (x, y) not in taken}
    blocked = {(x, y) for y in range(SIZE) for x in range(SIZE) if rows[y][x] == "#"} | taken | changed
    return open_tiles, blocked


def neighbours4(t):
    x, y = t
    return ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1))


def steps_from(open_tiles, t):
    """The tiles beside t the body can step to from t's centre."""
    return [n for n in neighbours4(t) if n in open_tiles and straight(open_tiles, t, n)]


def clear_tiles(open_tiles, blocked):
    """Open tiles with no wall or object on any of the eight around them."""
    return {(x, y) for (x, y) in open_tiles
            if all((x + dx, y + dy) not in blocked for dx in (-1, 0, 1) for dy in (-1, 0, 1))}


def path(region, clear, a, b):
    """A cheapest 4-way path of region tiles from a to b, a tile beside a wall
    or an object costing as much as four clear ones."""
    cost = {a: 0}
    came = {a: None}
    todo = [(0, a)]
    while todo:
        c, t = heapq.heappop(todo)
        if t == b:
            break
        if c > cost[t]:
            continue
        for n in steps_from(region, t):
            nc = c + (1 if n in clear else 4)
            if nc < cost.get(n, 1 << 30):
                cost[n] = nc
                came[n] = t
                heapq.heappush(todo, (nc, n))
    out = [b]
    while came.get(out[-1]) is not None:
        out.append(came[out[-1]])
    return out[::-1]


def straight(open_tiles, a, b, half_width=0.5):
    """The body (half_width tiles across) walks from a's centre to b's on open tiles."""
    ax, ay, bx, by = a[0] + 0.5, a[1] + 0.5, b[0] + 0.5, b[1] + 0.5
    length = math.hypot(bx - ax, by - ay)
    if length == 0:
        return True
    nx, ny = -(by - ay) / length, (bx - ax) / length
    steps = int(length / 0.05) + 1
    for i in range(steps + 1):
        px, py = ax + (bx - ax) * i / steps, ay + (by - ay) * i / steps
        for side in (-half_width, 0, half_width):
            if (math.floor(px + nx * side), math.floor(py + ny * side)) not in open_tiles:
                return False
    return True


def route(level, start):
    """Way points (tile centres): from the start onto the loop, then the loop
    (which ends where it starts); and the index of the loop's second point."""
    open_tiles, blocked = read_level(level)
    # The region of open tiles around the start.
    standing = [t for t in open_tiles if steps_from(open_tiles, t)]
    if not standing:
        return [], 0
    first = min(standing, key=lambda t: ((t[0] - start[0]) ** 2 + (t[1] - start[1]) ** 2, t))
    region = {first}
    todo = deque([first])
    while todo:
        for n in steps_from(open_tiles, todo.popleft()):
            if n not in region:
                region.add(n)
                todo.append(n)
    # The corners: the region's tiles farthest out along the diagonals,
    # away from walls and objects where the region has such tiles.
    clear = clear_tiles(region, blocked)
    corners = []
    for sx, sy in ((1, 1), (1, -1), (-1, -1), (-1, 1)):
        c = max(clear or region, key=lambda t: (sx * t[0] + sy * t[1], sx * t[0]))
        if c not in corners:
            corners.append(c)
    # Each leg's tiles, walked in the fewest straight stretches.
    def stretches(tiles):
        points, i = [], 0
        while i < len(tiles) - 1:
            j = len(tiles) - 1
            while j > i + 1 and not straight(open_tiles, tiles[i], tiles[j]):
                j -= 1
            points.append(tiles[j])
            i = j
        return points

    out = [first] + stretches(path(region, clear, first, corners[0]))
    loop_from = len(out)
    for i in range(len(corners)):
        out += stretches(path(region, clear, corners[i], corners[(i + 1) % len(corners)]))
    return [(x + 0.5, y + 0.5) for x, y in out], loop_from


def read_report(path):
    try:
        text = open(path, encoding="utf-8").read()
    except OSError:
        return None
    if not text.endswith("end\n"):
        return None
    return dict(line.split(" ", 1) for line in text.splitlines() if " " in line)


def done(until):
    if until[0] == "lines":
        try:
            with open(until[1], "rb") as f:
                return sum(1 for _ in f) >= int(until[2])
        except OSError:
            return False
    return os.path.exists(until[1])


def drive(level, report_path, pid, until):
    # With ZUL_WALK_FRAME_CLOCK set, "<monotonic s> <lines>" each time the
    # frame log grows: when each frame ended, to the poll (framePhases.py).
    clock = open(os.environ["ZUL_WALK_FRAME_CLOCK"], "w") if os.environ.get("ZUL_WALK_FRAME_CLOCK") else None
    lines = -1
    points = None
    target = 0
    best, best_at = None, time.monotonic()
    end = time.monotonic() + 120
    reached = skipped = 0
    while not done(until):
        if clock and until[0] == "lines":
            try:
                with open(until[1], "rb") as f:
                    now_lines = sum(1 for _ in f)
            except OSError:
                now_lines = 0
            if now_lines != lines:
                lines = now_lines
                clock.write("%.6f %d\n" % (time.monotonic(), lines))
                clock.flush()
        if time.monotonic() > end:
            sys.exit("walkRoute: the walk did not end within 120 s")
        try:
            os.kill(pid, 0)
        except OSError:
            sys.exit("walkRoute: the program ended during the walk")
        report = read_report(report_path)
        player = report.get("player", "-1").split() if report else ["-1"]
        if len(player) < 6:
            time.sleep(0.01)
            continue
        x, y, heading = int(player[3]) / 256.0, int(player[4]) / 256.0, int(player[5])
        if points is None:
            points, loop_from = route(level, (int(x), int(y)))
            if len(points) < 2 or loop_from >= len(points):
                sys.exit("walkRoute: no route in the level")
            print("route " + " ".join("%g,%g" % p for p in points), flush=True)
            # The walk key goes down only now: held before, the player was
            # a few tiles on by the first report, and the route - its
            # rooms, so every frame's cost - changed from walk to walk.
            subprocess.run(["xdotool", "keydown", "w"], check=True)
        tx, ty = points[target]
        distance = math.hypot(tx - x, ty - y)
        # On at the way point, or when the body makes no headway to it.
        if best is None or distance < best - 0.1:
            best, best_at = distance, time.monotonic()
        if distance < 0.6 or time.monotonic() - best_at > 3:
            reached += distance < 0.6
            skipped += distance >= 0.6
            if os.environ.get("ZUL_WALK_TRACE"):
                print("walkRoute: %s way point %d (%g, %g) at (%.2f, %.2f)"
                      % ("at" if distance < 0.6 else "gave up on", target, tx, ty, x, y), flush=True)
            target = target + 1 if target + 1 < len(points) else loop_from
            best = None
            continue
        # Heading: 256 a full turn, 0 along +y, 64 along +x.
        want = math.atan2(tx - x, ty - y) * 128 / math.pi
        off = int(round((want - heading + 384) % 256 - 128))
        if abs(off) >= 2:
            queued = int(report["input"].split()[0])
            step = max(-24, min(24, off))
            subprocess.run(["xdotool", "mousemove_relative", "--", str(step * 6), "0"], check=True)
            # Taken before the next look at the heading.
            wait_end = time.monotonic() + 5
            while time.monotonic() < wait_end:
                r = read_report(report_path)
                if r and "input" in r:
                    q, h = (int(v) for v in r["input"].split()[:2])
                    if q == h and q >= queued + 1:
                        break
                time.sleep(0.005)
        time.sleep(0.01)
    print("walkRoute: %d way points reached, %d given up" % (reached, skipped), flush=True)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "route":
        points, loop_from = route(sys.argv[2], (int(sys.argv[3]), int(sys.argv[4])))
        for i, p in enumerate(points):
            print("%g %g%s" % (p[0], p[1], "  (the loop goes on from here)" if i == loop_from else ""))
        return
    if len(sys.argv) >= 7 and sys.argv[1] == "drive":
        drive(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5:])
        return
    sys.exit(__doc__)


if __name__ == "__main__":
    main()
