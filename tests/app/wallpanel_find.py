"""What a player looks for to use the panels on the wall beside the start
room's east doorway, in a part of an X screen picture (XWD), the game
view, given in the screen's pixels:

  wallpanel_find.py SCREEN.xwd x0 y0 x1 y1 doors
      where the doors' brown stands in a band across the view's upper
      middle (above the floor, whose brown tiles would mislead): "left"
      when it ends left of the view's middle, "middle" when it covers the
      middle, "right" when it lies right of it only, "none" when absent;
  wallpanel_find.py SCREEN.xwd x0 y0 x1 y1 panels
      the middles of the flat green pictures there (the panels' art), left
      to right, one "x y" a line, in the screen's pixels.
"""
import struct
import sys


class Screen:
    """The pixels of an XWD screen picture (24-bit ZPixmap, 32-bit pixels)
    read where they are asked for: a whole picture decoded in Python takes
    tens of seconds on a busy machine, and only a band or the view is
    needed."""

    def __init__(self, path):
        self.data = open(path, "rb").read()
        head = struct.unpack(">25I", self.data[:100])
        size, depth, self.width, self.height, self.order, bpp, self.line, colours = (
            head[0], head[3], head[4], head[5], head[7], head[11], head[12], head[19])
        if depth != 24 or bpp != 32:
            raise ValueError("unexpected XWD kind")
        self.pos = size + colours * 12

    def __getitem__(self, y):
        at = self.pos + y * self.line
        row = self.data[at:at + self.width * 4]
        if self.order == 0:  # LSBFirst: B, G, R, x
            return [(row[x + 2], row[x + 1], row[x]) for x in range(0, self.width * 4, 4)]
        return [(row[x + 1], row[x + 2], row[x + 3]) for x in range(0, self.width * 4, 4)]


def brown(p):
    r, g, b = p[:3]
    return r >= b + 12 and r >= g + 6 and r < 140


def green(p):
    r, g, b = p[:3]
    return g > r + 30 and g > b + 30


def doors(rows, x0, y0, x1, y1):
    # Every other row and every fourth column are enough for a door.
    band = [rows[y] for y in range(y0 + (y1 - y0) * 35 // 100, y0 + (y1 - y0) // 2, 2)]
    columns = [x for x in range(x0, x1, 4) if sum(brown(row[x]) for row in band) * 2 > len(band)]
    if len(columns) * 4 < (x1 - x0) // 20:
        return "none"
    mid = (x0 + x1) // 2
    if min(columns) <= mid <= max(columns):
        return "middle"
    return "left" if max(columns) < mid else "right"


def panels(rows, x0, y0, x1, y1, least=60):
    todo = set()
    for y in range(y0, y1):
        row = rows[y]
        todo.update((x, y) for x in range(x0, x1) if green(row[x]))
    found = []
    while todo:
        stack = [todo.pop()]
        patch = []
        while stack:
            x, y = stack.pop()
            patch.append((x, y))
            for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if n in todo:
                    todo.remove(n)
                    stack.append(n)
        xs = [p[0] for p in patch]
        ys = [p[1] for p in patch]
        found.append([min(xs), min(ys), max(xs), max(ys), len(patch)])
    # The view's cursor (a ring in the middle) may cut a panel in two: the
    # parts of one picture lie a few pixels apart.
    merged = True
    while merged:
        merged = False
        for a in found:
            for b in found:
                if a is not b and a[0] - 8 <= b[2] and b[0] - 8 <= a[2] and a[1] - 8 <= b[3] and b[1] - 8 <= a[3]:
                    a[:4] = [min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3])]
                    a[4] += b[4]
                    found.remove(b)
                    merged = True
                    break
            if merged:
                break
    for x0, y0, x1, y1, n in sorted(found):
        if n >= least:
            print((x0 + x1) // 2, (y0 + y1) // 2)


def main(path, x0, y0, x1, y1, what):
    rows = Screen(path)
    if what == "doors":
        print(doors(rows, x0, y0, x1, y1))
    else:
        panels(rows, x0, y0, x1, y1)


if __name__ == "__main__":
    main(sys.argv[1], *(int(v) for v in sys.argv[2:6]), sys.argv[6])
