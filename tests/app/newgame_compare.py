"""Compares the game screens of two new-game runs (X screens as XWD files
or PNG screenshots): the same level, HUD and MFDs drawn by two back ends.

Looks at a grid of pixels in each part of the screen (the HUD's top band,
the 3D view, the lower band with the MFDs): in every part nearly all pixels
must agree within a per-channel tolerance, leaving room for rasterisation
differences along edges and for whatever animates between the two runs.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from glpicture_check import decode_png, decode_xwd  # noqa: E402

TOLERANCE = 24
AGREE = 0.9


def load(path):
    with open(path, "rb") as f:
        png = f.read(8) == b"\x89PNG\r\n\x1a\n"
    return decode_png(path) if png else decode_xwd(path)


def main(a_path, b_path):
    wa, ha, a = load(a_path)
    wb, hb, b = load(b_path)
    if (wa, ha) != (wb, hb):
        print("newgame_compare: sizes differ: %dx%d and %dx%d" % (wa, ha, wb, hb))
        return 1
    parts = [("the HUD's top band", 0.0, 0.1), ("the 3D view", 0.12, 0.66), ("the MFD band", 0.7, 0.97)]
    problems = []
    for name, top, bottom in parts:
        same = total = 0
        for y in range(int(ha * top), int(ha * bottom), 3):
            for x in range(0, wa, 3):
                p, q = a[y][x], b[y][x]
                total += 1
                same += all(abs(c - d) <= TOLERANCE for c, d in zip(p, q))
        share = same / total
        print("newgame_compare: %s: %.1f%% of %d pixels agree" % (name, 100 * share, total))
        if share < AGREE:
            problems.append("%s differs (%.1f%% agree, %.0f%% needed)" % (name, 100 * share, 100 * AGREE))
    for p in problems:
        print("newgame_compare: %s (%s, %s)" % (p, a_path, b_path))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
