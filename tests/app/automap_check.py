"""Checks the screens of the automap run (automap.sh).

Arguments: the X screens (XWD) of the game view and of the automap. The
automap replaces the game screen, so a good part of the window must change
between the two.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from glpicture_check import decode_xwd  # noqa: E402


def changed(a, b):
    """The share of sampled pixels that differ between two screens."""
    wa, ha, ra = a
    wb, hb, rb = b
    if (wa, ha) != (wb, hb):
        return 1.0
    samples = [(x, y) for y in range(0, ha, 4) for x in range(0, wa, 4)]
    return sum(1 for x, y in samples if ra[y][x] != rb[y][x]) / float(len(samples))


def main(view_path, map_path):
    view, amap = (decode_xwd(p) for p in (view_path, map_path))
    problems = []
    share = changed(view, amap)
    if share < 0.2:
        problems.append("the automap did not replace the game view (%.0f%% changed)" % (share * 100))
    for p in problems:
        print("automap_check: %s" % p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
