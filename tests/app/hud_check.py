"""Checks the HUD of the normal game view on a 1280 x 1024 X screen.

Reads two pictures of the screen (XWD files of Xvfb, or PNG screenshots,
with the decoders of glpicture_check.py) taken a second apart. The demo
package's art is solid: a fill colour inside a one-pixel outline, so each
HUD part is known by its colours. Palette entry 55 is the screen frame's
outline (its top-left pixel) and the fill of the posture figure; entry 87 the
frame's fill. At this window size the UI scale is 2 around the 3D view:

- the posture and view-angle gauges (88 x 53 units) at x 565-740, y 2-108 (the 3D view begins at y 110):
  their background (entry 1, near black) with the body figure (entry 55);
- the vitals bars right of them, rows y 20 (health) and 60 (energy): a
  full bar is a row of segments 16 pixels wide;
- the ten side icons, 30 x 30 pixel boxes at x 16-45 (left) and 1204-1233
  (right) from y 114, 223, 334, 444, 555: each one's outline closed;
- the biometric traces at x 16-556, y 2-100: drawn, and scrolling between
  the two pictures while the gauges, vitals and icons stay still;
- the 3D view shows through the frame as one rectangle, x 112-1158,
  y 112-692: no piece of the frame's fill reaches into it (a strip along the
  top of its left half, or a notch at its bottom left).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from glpicture_check import decode_png, decode_xwd  # noqa: E402

ICON_TOPS = (114, 223, 334, 444, 555)
ICON_LEFTS = (16, 1204)


def load(path):
    with open(path, "rb") as f:
        png = f.read(8) == b"\x89PNG\r\n\x1a\n"
    width, height, rows = decode_png(path) if png else decode_xwd(path)
    return width, height, [[tuple(p[:3]) for p in row] for row in rows]


def area(rows, x0, y0, x1, y1):
    return [rows[y][x] for y in range(y0, y1) for x in range(x0, x1)]


def segment_runs(row, x0, x1, background):
    runs, start = 0, None
    for x in range(x0, x1 + 1):
        inside = x < x1 and row[x] != background
        if inside and start is None:
            start = x
        elif not inside and start is not None:
            runs += 12 <= x - start <= 20
            start = None
    return runs


def main(first, second):
    width, height, a = load(first)
    _, _, b = load(second)
    problems = []
    if (width, height) != (1280, 1024):
        return ["the screen is %dx%d, not 1280x1024" % (width, height)]
    fill, outline = a[1000][640], a[0][0]
    if fill == outline:
        problems.append("no screen frame: its fill and outline are both %s" % (fill,))
    gauge = area(a, 565, 2, 740, 108)
    dark = sum(1 for p in gauge if max(p) < 40)
    if dark < 0.4 * len(gauge):
        problems.append("the gauges' background is missing (%d of %d pixels dark)" % (dark, len(gauge)))
    figure = sum(1 for p in area(a, 648, 2, 740, 112) if p == outline)
    if figure < 100:
        problems.append("no posture figure in the gauge (%d pixels of %s)" % (figure, outline))
    for y, name in ((20, "health"), (60, "energy")):
        runs = segment_runs(a[y], 740, 1170, fill)
        if runs < 15:
            problems.append("the %s bar shows %d segments" % (name, runs))
    for left in ICON_LEFTS:
        for top in ICON_TOPS:
            # Scaled by a little over 2, an outline is one or two pixels.
            edge = a[top + 15][left]
            sides = [a[top + 15][left + 29], [a[y][left + 15] for y in range(top - 1, top + 3)],
                     [a[y][left + 15] for y in range(top + 26, top + 32)]]
            closed = edge != fill and sides[0] == edge and edge in sides[1] and edge in sides[2]
            if not closed:
                problems.append("side icon at (%d, %d) has no closed outline" % (left, top))
    traces = area(a, 16, 2, 556, 100)
    drawn = sum(1 for p in traces if p != fill)
    if drawn < 300:
        problems.append("the biometric traces draw almost nothing (%d pixels)" % drawn)
    if traces == area(b, 16, 2, 556, 100):
        problems.append("the biometric traces do not move")
    # The view's corners, where frame pieces could reach into it: the frame's
    # fill is a flat colour, the view's walls and floor are not.
    for name, box in (("top left", (114, 114, 560, 136)), ("bottom left", (114, 574, 166, 690)),
                      ("top right", (700, 114, 1156, 136)), ("bottom right", (1100, 574, 1156, 690))):
        pixels = area(a, *box)
        framed = sum(1 for p in pixels if p == fill)
        if framed > len(pixels) // 4:
            problems.append("the frame covers the view's %s corner (%d of %d pixels)" % (name, framed, len(pixels)))
    for name, box in (("gauges", (565, 2, 740, 108)), ("vitals", (740, 2, 1170, 100)),
                      ("left icons", (16, 113, 46, 586)), ("right icons", (1204, 113, 1234, 586))):
        if area(a, *box) != area(b, *box):
            problems.append("the %s changed between the pictures" % name)
    return problems


if __name__ == "__main__":
    found = main(sys.argv[1], sys.argv[2])
    for p in found:
        print("hud_check: %s (%s)" % (p, sys.argv[1]))
    sys.exit(1 if found else 0)
