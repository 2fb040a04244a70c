"""Checks that the game view shows the 3D level after a new game.

Reads the X screen (an XWD file of Xvfb; the window covers the screen) or a
PNG screenshot with the decoders of glpicture_check.py and looks at the
middle of the 3D view (the window's centre, well inside the HUD frame): the
level's faces must cover a good part of it (pixels other than black, the
clear colour of the view, however dimly lit), and the view must not be one
flat colour.
"""
import os
import sys
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from glpicture_check import decode_png, decode_xwd  # noqa: E402


def main(path):
    with open(path, "rb") as f:
        png = f.read(8) == b"\x89PNG\r\n\x1a\n"
    width, height, rows = decode_png(path) if png else decode_xwd(path)
    # The 3D view fills the upper middle of the game screen.
    x0, x1 = int(width * 0.25), int(width * 0.75)
    y0, y1 = int(height * 0.2), int(height * 0.6)
    area = [rows[y][x] for y in range(y0, y1, 3) for x in range(x0, x1, 3)]
    counts = Counter(area)
    problems = []
    faces = sum(n for p, n in counts.items() if max(p) > 2)
    if faces < 0.3 * len(area):
        problems.append("the view shows almost nothing (%d of %d pixels drawn)" % (faces, len(area)))
    top, n = counts.most_common(1)[0]
    if n > 0.97 * len(area):
        problems.append("the view is one colour %s" % (top,))
    for p in problems:
        print("newgame_check: %s (%s, %dx%d)" % (p, path, width, height))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
