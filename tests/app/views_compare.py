"""Compares two pictures of the game screen (X screens as XWD files or PNG
screenshots) part by part: in every part, nearly all pixels on a grid must
agree within a per-channel tolerance.

    views_compare.py normal REFERENCE PICTURE   the normal view
    views_compare.py full REFERENCE PICTURE     the full-screen view
    views_compare.py backends A B               two GPU back ends, either view
    views_compare.py differ NORMAL FULL         the two views are not one picture

REFERENCE is the software view's screen, where every pixel is one of the
game's 8-bit canvases through the palette. Against it, the HUD's parts must
agree closely; the 3D view, drawn by the GPU in PICTURE, only loosely (its
rasterisation and what it leaves out differ) and it must show the level.
Two GPU back ends drawing the same game must agree everywhere.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from glpicture_check import decode_png, decode_xwd  # noqa: E402

TOLERANCE = 24
# Parts as fractions of the screen (left, top, right, bottom) with the share
# of pixels that must agree. The normal view: the HUD frame around the 3D
# view (its top band, the MFD band, the side columns; the top band's
# biometric traces scroll, so less of it need agree), and the view itself.
NORMAL = [
    ("the HUD's top band", (0.0, 0.0, 1.0, 0.1), 0.93),
    ("the MFD band", (0.0, 0.7, 1.0, 1.0), 0.97),
    ("the left frame column", (0.0, 0.1, 0.08, 0.55), 0.97),
    ("the right frame column", (0.92, 0.1, 1.0, 0.7), 0.97),
    ("the 3D view", (0.14, 0.14, 0.9, 0.66), 0.6),
]
# The inventory strip of a new game's full-screen view: its four filled slots
# (slots are 36 layout units wide, 48 apart, from x 180; the fourth and fifth
# are empty). Empty slots and the gaps between show the 3D view, which the two
# renderers draw differently, so they are not compared.
STRIP_ITEMS = tuple((x / 640.0, 0.982, (x + 36) / 640.0, 1.0) for x in (180, 228, 276, 420))
# The full-screen view: the HUD parts over the view that cover their boxes
# (the two top-left displays, the vitals bars, the side bars, the inventory
# strip's items), then the whole screen.
FULL = [
    ("the top-left displays", (0.0, 0.0, 0.135, 0.105), 0.95),
    ("the left side bar", (0.0, 0.71, 0.018, 0.96), 0.95),
    ("the right side bar", (0.982, 0.71, 1.0, 0.96), 0.95),
    ("the inventory strip's items", STRIP_ITEMS, 0.95),
    ("the whole screen", (0.0, 0.0, 1.0, 1.0), 0.7),
]
BACKENDS = [
    ("the top half", (0.0, 0.0, 1.0, 0.5), 0.95),
    ("the bottom half", (0.0, 0.5, 1.0, 1.0), 0.95),
]


def load(path):
    with open(path, "rb") as f:
        png = f.read(8) == b"\x89PNG\r\n\x1a\n"
    return decode_png(path) if png else decode_xwd(path)


def share(a, b, w, h, box, step=3):
    """The share of grid pixels that agree in a box, or in a tuple of boxes."""
    boxes = box if isinstance(box[0], tuple) else (box,)
    same = total = 0
    for bx in boxes:
        x0, y0, x1, y1 = int(bx[0] * w), int(bx[1] * h), int(bx[2] * w), int(bx[3] * h)
        for y in range(y0, y1, step):
            for x in range(x0, x1, step):
                total += 1
                same += all(abs(c - d) <= TOLERANCE for c, d in zip(a[y][x], b[y][x]))
    return same / max(total, 1)


def drawn(rows, w, h, box):
    x0, y0, x1, y1 = int(box[0] * w), int(box[1] * h), int(box[2] * w), int(box[3] * h)
    px = [rows[y][x] for y in range(y0, y1, 3) for x in range(x0, x1, 3)]
    return sum(max(p[:3]) > 2 for p in px) / max(len(px), 1)


def main(mode, a_path, b_path):
    wa, ha, a = load(a_path)
    wb, hb, b = load(b_path)
    if (wa, ha) != (wb, hb):
        print("views_compare: sizes differ: %dx%d and %dx%d" % (wa, ha, wb, hb))
        return 1
    problems = []
    if mode == "differ":
        s = share(a, b, wa, ha, (0.0, 0.0, 1.0, 1.0))
        print("views_compare: the two views: %.1f%% of the pixels agree" % (100 * s))
        if s > 0.8:
            problems.append("the full-screen view looks like the normal view (%.1f%% agree)" % (100 * s))
    else:
        parts = {"normal": NORMAL, "full": FULL, "backends": BACKENDS}[mode]
        for name, box, need in parts:
            s = share(a, b, wa, ha, box)
            print("views_compare: %s view, %s: %.1f%% agree" % (mode, name, 100 * s))
            if s < need:
                problems.append("%s differs (%.1f%% agree, %.0f%% needed)" % (name, 100 * s, 100 * need))
        if mode == "normal":
            # The level in the view (not the clear colour).
            d = drawn(b, wb, hb, (0.25, 0.2, 0.75, 0.6))
            if d < 0.3:
                problems.append("the 3D view shows almost nothing (%.0f%% drawn)" % (100 * d))
    for p in problems:
        print("views_compare: %s (%s, %s)" % (p, a_path, b_path))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
