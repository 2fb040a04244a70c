"""What an MFD game shows, found in an X screen picture (XWD) of it; the
part x0 y0 x1 y1 is the MFD's screen (screen pixels):

  mfdgames_find.py SCREEN close x0 y0 x1 y1
      the close box every game draws in its screen's top left corner (a
      small brown square framed in white): "x y", its middle;
  mfdgames_find.py SCREEN colour x0 y0 x1 y1 r g b
      the pixels of that part near that colour (a paddle, a lane's marker):
      "x y n", their middle and count; nothing when fewer than 4 are;
  mfdgames_find.py SCREEN tiles x0 y0 x1 y1
      the sliding tiles' board (the four by four cells inside its light
      grey frame) and its gap, the cell left black: "gx gy tx ty", the
      gap's middle and the middle of a tile beside it, which a click
      slides into the gap;
  mfdgames_find.py SCREEN grid x0 y0 x1 y1
      the three in a row grid (two upright and two level lines of the
      games' brown): "x y cx0 cy0 cx1 cy1", the middle cell's middle and
      its inside (short of the lines);
  mfdgames_find.py SCREEN ink x0 y0 x1 y1
      how many pixels of that part are not the screens' black.

Exits 1 when the thing is not there."""
import sys

from glpicture_check import decode_png
from pictureaim_find import Screen, near

BLACK = (8, 8, 8)
CLOSE_BROWN = (180, 136, 79)
FRAME_GREY = (188, 188, 203)
LINE_BROWN = (194, 148, 88)


def runs(counts, least):
    """The middles of the runs of indices whose count is at least LEAST."""
    found, start = [], None
    for i, c in enumerate(counts + [0]):
        if c >= least and start is None:
            start = i
        elif c < least and start is not None:
            found.append((start + i - 1) / 2)
            start = None
    return found


def main(path, what, *args):
    if path.endswith(".png"):
        _, _, rows = decode_png(path)
    else:
        rows = Screen(path)
    x0, y0, x1, y1 = (int(v) for v in args[:4])
    w, h = x1 - x0, y1 - y0
    if what == "close":
        # The corner: a tenth of the screen each way, from a little outside
        # (the box's frame may stand on the screen's edge).
        pts = [(x, y) for y in range(y0 - 3, y0 + h // 10) for x in range(x0 - 3, x0 + w // 10)
               if near(rows[y][x], CLOSE_BROWN, 14)]
        if len(pts) < 6:
            return 1
        # A filled square, not the strokes of a word of a brown near it.
        bw = max(p[0] for p in pts) - min(p[0] for p in pts) + 1
        bh = max(p[1] for p in pts) - min(p[1] for p in pts) + 1
        if len(pts) * 10 < bw * bh * 8 or not 2 * bh >= bw >= bh // 2:
            return 1
        print(sum(p[0] for p in pts) // len(pts), sum(p[1] for p in pts) // len(pts))
        return 0
    if what == "colour":
        want = tuple(int(v) for v in args[4:7])
        pts = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if near(rows[y][x], want, 30)]
        if len(pts) < 4:
            return 1
        print(sum(p[0] for p in pts) // len(pts), sum(p[1] for p in pts) // len(pts), len(pts))
        return 0
    if what == "ink":
        print(sum(1 for y in range(y0, y1) for x in range(x0, x1) if not near(rows[y][x], BLACK, 24)))
        return 0
    if what == "tiles":
        # The frame may reach the screen's edge: looked for a little beyond.
        pts = [(x, y) for y in range(y0 - 3, y1 + 3) for x in range(x0 - 3, x1 + 3)
               if near(rows[y][x], FRAME_GREY, 20)]
        if len(pts) < 20:
            return 1
        bx0, by0 = min(p[0] for p in pts), min(p[1] for p in pts)
        bx1, by1 = max(p[0] for p in pts) + 1, max(p[1] for p in pts) + 1
        # The frame's width across and down (the screen's pixels are not
        # square to the game's), from its left edge along the board's
        # middle row and from its top along the middle column.
        mid_y, mid_x = (by0 + by1) // 2, (bx0 + bx1) // 2
        t = 0
        while t < (bx1 - bx0) // 4 and near(rows[mid_y][bx0 + t], FRAME_GREY, 20):
            t += 1
        tv = 0
        while tv < (by1 - by0) // 4 and near(rows[by0 + tv][mid_x], FRAME_GREY, 20):
            tv += 1
        cx0, cy0 = bx0 + t, by0 + tv
        cw, ch = (bx1 - bx0 - 2 * t) / 4.0, (by1 - by0 - 2 * tv) / 4.0
        if cw < 4 or ch < 4:
            return 1

        def black_share(c, r):
            xs = range(int(cx0 + c * cw + 2), int(cx0 + (c + 1) * cw - 2))
            ys = range(int(cy0 + r * ch + 2), int(cy0 + (r + 1) * ch - 2))
            n = sum(1 for y in ys for x in xs if near(rows[y][x], BLACK, 12))
            return n / max(1, len(xs) * len(ys))

        share, gc, gr = max((black_share(c, r), c, r) for r in range(4) for c in range(4))
        if share < 0.8:
            return 1
        for dc, dr in ((-1, 0), (1, 0), (0, -1), (0, 1)):
            tc, tr = gc + dc, gr + dr
            if 0 <= tc < 4 and 0 <= tr < 4:
                break

        def middle(c, r):
            return int(cx0 + (c + 0.5) * cw), int(cy0 + (r + 0.5) * ch)

        print(*middle(gc, gr), *middle(tc, tr))
        return 0
    if what == "grid":
        cols = [sum(1 for y in range(y0, y1) if near(rows[y][x], LINE_BROWN, 30)) for x in range(x0, x1)]
        lines = [sum(1 for x in range(x0, x1) if near(rows[y][x], LINE_BROWN, 30)) for y in range(y0, y1)]
        # The lines run across most of the grid; the turn's words above it
        # in the same brown fill a row only here and there.
        xs, ys = runs(cols, h * 2 // 5), runs(lines, w * 3 // 5)
        if len(xs) != 2 or len(ys) != 2:
            return 1
        ax, bx = (int(x0 + v) for v in xs)
        ay, by = (int(y0 + v) for v in ys)
        m = max(2, (bx - ax) // 8)
        print((ax + bx) // 2, (ay + by) // 2, ax + m, ay + m, bx - m, by - m)
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], *sys.argv[3:]))
