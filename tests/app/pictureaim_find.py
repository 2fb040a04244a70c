"""What a player sees in the game view, found in an X screen picture (XWD):

  pictureaim_find.py SCREEN view
      the game view's box (x0 y0 x1 y1): the part around the screen's
      middle that the HUD's frame colour bounds;
  pictureaim_find.py SCREEN things x0 y0 x1 y1
      the things standing in that part, one a line, largest first:
      "x y w h n r g b" (the middle of the patch's box, its size, its pixel
      count and its mean colour). The demo's things are drawn as flat
      patches of one colour (a cube's faces in two shades of it), while
      walls, floors and ceilings are greys: a thing is a patch of touching
      coloured pixels of about one colour that fills most of a box of
      about square shape. What stands on the part's bottom edge (the armed
      weapon's hand, the on-line help's line) is not a thing;
  pictureaim_find.py SCREEN like x0 y0 x1 y1 r g b x y
      the thing of that part most like one seen before (colour r g b, last
      at x y): the nearest in colour, then in place; nothing when none is
      near in colour;
  pictureaim_find.py SCREEN boxes x0 y0 x1 y1
      the framed boxes of that part (a menu page's slots: a thin frame of
      one colour around a plain inside), one a line, top first:
      "x y x0 y0 x1 y1 n" (the middle, the frame's box and how many pixels
      of ink the inside holds: 0 for an empty slot). A box is found by its
      top and bottom edges crossing the part's middle column, wide lines of
      ink, and its sides at both ends of them.
  pictureaim_find.py SCREEN arrow x0 y0 x1 y1 r g b
      the player's arrow on the map (its outline in that colour, the
      cluster of it nearest the part's middle): which way it points, as
      thousandths of a whole turn clockwise from the screen's left (the
      map's west), and its length in pixels. The outline is symmetric
      about the way it points: its long axis, towards its farthest pixel
      (the tip);
  pictureaim_find.py SCREEN colour x0 y0 x1 y1 r g b [x y]
      the patches of that part of about one colour (r g b, and a lit
      thing's shades of it), of any shape (a pistol's outline, a slanted
      bar), one a line as with things, largest first, or nearest to x y
      first when given; the line's x y is a pixel of the patch (the middle
      of an L or of a slanted bar may be floor), the one nearest its
      centre;
  pictureaim_find.py SCREEN aim x0 y0 x1 y1 r g b [TAPER]
      what a shot at a thing of that colour may aim at: the largest patch
      as colour finds them, of 30 pixels at least and of a mean colour
      within 40 of r g b in each part (the patches' own test takes the
      colour at any brightness), with the armed weapon's hand (a
      framed box on the bottom edge of the view's middle, drawn in a blue
      like the crawler's) left out; one line as with colour, nothing when
      none is. With TAPER after the colour, only a patch that narrows
      upwards: its top third holds at most TAPER hundredths of the pixels
      its bottom third holds (the crawler, a pyramid on its base, about
      a fifth; a square ware on the floor or a panel on a wall about as
      much on top as below) of 60 pixels at least;
  pictureaim_find.py SCREEN cut x0 y0 x1 y1 r g b
      as aim without a taper, but only a patch of 60 pixels at least that
      the part's top edge cuts off (a thing far ahead in a view tilted
      down, of which only the lower part shows); nothing when none is;
  pictureaim_find.py SCREEN span x0 y0 x1 y1 r g b
      where that part shows that very colour (a door's flat brown): "x0 x1
      n", its leftmost and rightmost columns and how many pixels (one in
      four) show it; nothing when none does;
  pictureaim_find.py SCREEN slid x0 y0 x1 y1 SCREEN2
      as changed, with the second picture first moved sideways as far as
      makes them most alike (found from the columns' mean brightness): a
      walk that slides along a wall only moves the view sideways;
  pictureaim_find.py SCREEN red x0 y0 x1 y1
      where that part is red (any shade of a red ramp: cyberspace's exit
      box among green and blue outlines and grey boxes): "x y n", the
      middle of its red pixels and their count (a pixel in four); nothing
      when fewer than 50 are;
  pictureaim_find.py SCREEN line x0 y0 x1 y1 px0 px1
      the message line's part of that strip between the view and the
      panel (whose columns are px0 px1): from the panel's columns out to
      the strip's ends, but short of the first column with a screen's
      dark in it (at about 4 : 3 the MFDs beside the panel reach up into
      the strip, and OCR reads their black as letters): "x0 y0 x1 y1";
  pictureaim_find.py SCREEN changed x0 y0 x1 y1 SCREEN2
      how much of that part differs between the two pictures: the share
      of its pixels (one in sixteen looked at) changed by more than a
      shade, in thousandths (a walk into a wall changes nothing).

All places are in the screen's pixels."""
import struct
import math
import sys

from glpicture_check import xwd_pixels

# The HUD's frame around the view.
FRAME = (88, 150, 196)


class Screen:
    """The X server's screen as Xvfb keeps it (-fbdir: a 24-bit ZPixmap of
    32-bit pixels), a row decoded when first looked at: a look at a few
    parts of a large screen need not decode all of it."""

    def __init__(self, path):
        self.data = open(path, "rb").read()
        head = struct.unpack(">25I", self.data[:100])
        if head[3] != 24 or head[11] != 32:
            raise ValueError("unexpected XWD kind")
        self.width, self.height, self.line = head[4], head[5], head[12]
        self.pos = head[0] + head[19] * 12
        self.pixel = xwd_pixels(head[7] == 0)
        self.rows = {}

    def __getitem__(self, y):
        return self.rows.get(y) or self.decode(y)

    def decode(self, y):
        row = self.rows[y] = self.pixel.row(self.data, self.pos + y * self.line, self.width)
        return row


def near(p, q, tol):
    return all(abs(a - b) <= tol for a, b in zip(p, q))


def view_box(width, height, rows):
    """The box around the screen's middle up to the frame colour; the middle
    of a thing or a line may stand on it, so the edges are looked for along
    the row and column through it, from the middle out."""
    cx, cy = width // 2, height // 2

    def run(points):
        for i, (x, y) in enumerate(points):
            # Three frame pixels in a row: the frame, not a thing of its colour.
            if all(near(rows[y2][x2], FRAME, 3) for x2, y2 in points[i:i + 3]) and len(points[i:i + 3]) == 3:
                return i
        return len(points)

    left = cx - run([(x, cy) for x in range(cx, -1, -1)]) + 1
    right = cx + run([(x, cy) for x in range(cx, width)])
    top = cy - run([(cx, y) for y in range(cy, -1, -1)]) + 1
    bottom = cy + run([(cx, y) for y in range(cy, height)])
    return left, top, right, bottom


def coloured(p):
    return max(p) - min(p) >= 30


def things(rows, x0, y0, x1, y1):
    seen = set()
    found = []
    # Seeds a few pixels apart: a thing worth a look is larger than that.
    for sy in range(y0, y1, 3):
        row = rows[sy]
        for sx in range(x0, x1, 3):
            if (sx, sy) in seen or not coloured(row[sx]):
                continue
            # The patch of touching pixels of about the first one's colour.
            seed = row[sx]
            todo = [(sx, sy)]
            seen.add((sx, sy))
            patch = []
            while todo:
                x, y = todo.pop()
                patch.append((x, y))
                for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                    nx, ny = n
                    if x0 <= nx < x1 and y0 <= ny < y1 and n not in seen:
                        p = rows[ny][nx]
                        if coloured(p) and near(p, seed, 40):
                            seen.add(n)
                            todo.append(n)
            # (The on-line help's letters are smaller.)
            if len(patch) < 40:
                continue
            xs = [p[0] for p in patch]
            ys = [p[1] for p in patch]
            w = max(xs) - min(xs) + 1
            h = max(ys) - min(ys) + 1
            # A thing's flat art fills its box, a model at least about half
            # of it (the crawler's pyramid from the side), and is about
            # square; a lit floor's or a texture's colour is not.
            if len(patch) < 0.45 * w * h or not 0.4 <= w / h <= 2.5:
                continue
            if max(ys) >= y1 - 12:
                continue
            mean = [sum(rows[y][x][k] for x, y in patch) // len(patch) for k in range(3)]
            found.append(((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2, w, h, len(patch), *mean))
    found.sort(key=lambda f: -f[4])
    return found


def boxes(rows, x0, y0, x1, y1):
    # The background: the commonest colour of a sparse sample of the part.
    count = {}
    for y in range(y0, y1, 7):
        for x in range(x0, x1, 7):
            p = rows[y][x]
            count[p] = count.get(p, 0) + 1
    base = max(count, key=count.get)

    def ink(x, y):
        return max(abs(a - b) for a, b in zip(rows[y][x], base)) > 60

    mid = (x0 + x1) // 2
    # Edges: rows where the middle column's ink runs wide both ways (text
    # crossing the column does not); touching rows are one thick edge.
    edges = []
    for y in range(y0, y1):
        if not ink(mid, y):
            continue
        left = mid
        while left > x0 and ink(left - 1, y):
            left -= 1
        right = mid
        while right < x1 - 1 and ink(right + 1, y):
            right += 1
        if right - left < (x1 - x0) // 5:
            continue
        if edges and edges[-1][1] == y - 1 and abs(edges[-1][2] - left) <= 3:
            edges[-1][1] = y
        else:
            edges.append([y, y, left, right])
    found = []
    i = 0
    while i + 1 < len(edges):
        top, bottom = edges[i], edges[i + 1]
        ym = (top[1] + bottom[0]) // 2
        lx, rx = min(top[2], bottom[2]), max(top[3], bottom[3])
        if (bottom[0] - top[1] >= 8 and abs(top[2] - bottom[2]) <= 3 and abs(top[3] - bottom[3]) <= 3 and
                any(ink(x, ym) for x in range(lx, lx + 3)) and any(ink(x, ym) for x in range(rx - 2, rx + 1))):
            n = sum(1 for y in range(top[1] + 3, bottom[0] - 2) for x in range(lx + 3, rx - 2) if ink(x, y))
            found.append(((lx + rx) // 2, ym, lx, top[0], rx, bottom[1], n))
            i += 2
        else:
            i += 1
    return found


def patches(rows, x0, y0, x1, y1, want, with_taper=False):
    """Patches of touching pixels of the wanted colour, of any shape."""
    seen = set()
    found = []
    total = sum(want)

    def fits(p):
        # The light dims or brightens all three parts alike: the pixel is
        # compared with the wanted colour at its own brightness, closely
        # (the demo's tan and orange differ by little more than a shade).
        k = sum(p) / total
        return coloured(p) and 0.4 <= k <= 1.6 and near(p, [k * c for c in want], 16)

    for sy in range(y0, y1, 2):
        row = rows[sy]
        for sx in range(x0, x1, 2):
            if (sx, sy) in seen or not fits(row[sx]):
                continue
            todo = [(sx, sy)]
            seen.add((sx, sy))
            patch = []
            while todo:
                x, y = todo.pop()
                patch.append((x, y))
                for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                    if x0 <= nx < x1 and y0 <= ny < y1 and (nx, ny) not in seen and fits(rows[ny][nx]):
                        seen.add((nx, ny))
                        todo.append((nx, ny))
            if len(patch) < 6:
                continue
            xs = [p[0] for p in patch]
            ys = [p[1] for p in patch]
            cx, cy = sum(xs) / len(xs), sum(ys) / len(ys)
            px, py = min(patch, key=lambda p: (p[0] - cx) ** 2 + (p[1] - cy) ** 2)
            mean = [sum(rows[y][x][k] for x, y in patch) // len(patch) for k in range(3)]
            found.append((px, py, max(xs) - min(xs) + 1, max(ys) - min(ys) + 1, len(patch), *mean,
                          taper(ys), min(ys)))
    found.sort(key=lambda f: -f[4])
    return [f[:8] for f in found] if not with_taper else found


def taper(ys):
    """How a patch narrows upwards: its top third's pixels per its bottom
    third's, in hundredths. A pyramid standing on its base, whole or cut
    off below, holds about a fifth as much on top; a flat square or a
    panel on a wall about as much (a perspective's slant, the pointer's
    ring over it and its message line cut little of that)."""
    top, bottom = min(ys), max(ys)
    third = (bottom - top + 1) / 3
    upper = sum(1 for y in ys if y < top + third)
    lower = sum(1 for y in ys if y > bottom - third)
    return 100 * upper // max(lower, 1)


def hand_box(rows, x0, y0, x1, y1):
    """The armed weapon's hand: a box framed in the screens' black standing
    on the view's bottom edge about its middle; None when none is."""
    mid, h, w = (x0 + x1) // 2, y1 - y0, x1 - x0
    y = y1 - max(3, h // 30)

    def dark(p):
        return near(p, (8, 8, 8), 6)

    left = next((x for x in range(mid, max(x0, mid - w // 10), -1) if dark(rows[y][x])), None)
    right = next((x for x in range(mid, min(x1, mid + w // 10)) if dark(rows[y][x])), None)
    if left is None or right is None:
        return None
    top = next((yy for yy in range(y, max(y0, y - h * 3 // 10), -1) if dark(rows[yy][(left + right) // 2])), None)
    return None if top is None else (left, top, right + 1, y1)


class Masked:
    """The rows of a picture with a box painted over in grey."""

    def __init__(self, rows, box):
        self.rows, self.box = rows, box

    def __getitem__(self, y):
        row, (bx0, by0, bx1, by1) = self.rows[y], self.box
        if not by0 <= y < by1:
            return row

        class MaskedRow:
            def __getitem__(self, x):
                return (60, 60, 60) if bx0 <= x < bx1 else row[x]

        return MaskedRow()


def line_box(rows, x0, y0, x1, y1, px0, px1):
    def dark(x):
        return any(max(rows[y][x]) < 48 for y in range(y0, y1))

    left = next((x + 1 for x in range(px0, x0 - 1, -1) if dark(x)), x0)
    right = next((x for x in range(px1 - 1, x1) if dark(x)), x1)
    return left, y0, right, y1


def main(path, what, *args):
    if path.endswith(".png"):
        # A kept picture of a run (the failed folder's), for a look again.
        from glpicture_check import decode_png
        width, height, rows = decode_png(path)
    else:
        rows = Screen(path)
        width, height = rows.width, rows.height
    if what == "view":
        print(*view_box(width, height, rows))
        return 0
    x0, y0, x1, y1 = (int(v) for v in args[:4])
    if what == "boxes":
        for f in boxes(rows, x0, y0, x1, y1):
            print(*f)
        return 0
    if what == "line":
        print(*line_box(rows, x0, y0, x1, y1, int(args[4]), int(args[5])))
        return 0
    if what == "changed":
        other = Screen(args[4])
        n = moved = 0
        for y in range(y0, y1, 4):
            row, row2 = rows[y], other[y]
            for x in range(x0, x1, 4):
                n += 1
                moved += not near(row[x], row2[x], 24)
        print(1000 * moved // max(n, 1))
        return 0
    if what == "red":
        xs, ys = [], []
        for y in range(y0, y1, 2):
            row = rows[y]
            for x in range(x0, x1, 2):
                r, g, b = row[x]
                if r > 120 and r > g + 70 and r > b + 70:
                    xs.append(x)
                    ys.append(y)
        if len(xs) >= 50:
            xs.sort()
            ys.sort()
            print(xs[len(xs) // 2], ys[len(ys) // 2], len(xs))
        return 0
    if what == "slid":
        other = Screen(args[4])
        xs = list(range(x0, x1, 4))
        ys = list(range(y0, y1, 4))

        def profile(pic):
            cols = [0] * len(xs)
            for y in ys:
                row = pic[y]
                for i, x in enumerate(xs):
                    cols[i] += sum(row[x])
            return cols

        a, b = profile(rows), profile(other)
        reach = len(xs) // 6

        def misfit(d):
            pairs = [(a[i], b[i + d]) for i in range(max(0, -d), min(len(xs), len(xs) - d))]
            return sum(abs(p - q) for p, q in pairs) / max(len(pairs), 1)

        d = min(range(-reach, reach + 1), key=misfit)
        n = moved = 0
        for y in ys:
            row, row2 = rows[y], other[y]
            for i in range(max(0, -d), min(len(xs), len(xs) - d)):
                n += 1
                moved += not near(row[xs[i]], row2[xs[i + d]], 24)
        print(1000 * moved // max(n, 1), 4 * d)
        return 0
    if what == "span":
        want = tuple(int(v) for v in args[4:7])
        xs = [x for y in range(y0, y1, 2) for x in range(x0, x1, 2) if near(rows[y][x], want, 6)]
        if xs:
            print(min(xs), max(xs), len(xs))
        return 0
    if what in ("aim", "cut"):
        hand = hand_box(rows, x0, y0, x1, y1)
        if hand:
            rows = Masked(rows, hand)
        want = tuple(int(v) for v in args[4:7])
        most = int(args[7]) if what == "aim" and len(args) > 7 else None

        def wanted(f):
            if not near(f[5:8], want, 40):
                return False
            if what == "cut":
                return f[4] >= 60 and f[9] <= y0 + 1
            # (A tapered look asks for more than the on-line help's
            # letters, which come in a blue like the crawler's.)
            return f[4] >= (30 if most is None else 60) and (most is None or f[8] <= most)

        for f in patches(rows, x0, y0, x1, y1, want, with_taper=True):
            if wanted(f):
                print(*f[:8])
                break
        return 0
    if what == "arrow":
        want = tuple(int(v) for v in args[4:7])
        pts = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if near(rows[y][x], want, 6)]
        # Clusters of pixels at most 3 apart: the outline's lines are drawn
        # with gaps where the map's pixels are stretched over the screen's.
        left, clusters = set(pts), []
        while left:
            todo, cluster = [left.pop()], []
            while todo:
                x, y = todo.pop()
                cluster.append((x, y))
                for dy in range(-3, 4):
                    for dx in range(-3, 4):
                        q = (x + dx, y + dy)
                        if q in left:
                            left.remove(q)
                            todo.append(q)
            clusters.append(cluster)
        mx, my = (x0 + x1) / 2, (y0 + y1) / 2

        def middle(c):
            return sum(p[0] for p in c) / len(c), sum(p[1] for p in c) / len(c)

        clusters = [c for c in clusters if len(c) >= 8]
        if clusters:
            best = min(clusters, key=lambda c: (middle(c)[0] - mx) ** 2 + (middle(c)[1] - my) ** 2)
            cx, cy = middle(best)
            tx, ty = max(best, key=lambda p: (p[0] - cx) ** 2 + (p[1] - cy) ** 2)
            # The way is the outline's long axis (its pixels' spread, which
            # a single tip pixel cannot skew), towards the tip.
            sxx = sum((p[0] - cx) ** 2 for p in best)
            syy = sum((p[1] - cy) ** 2 for p in best)
            sxy = sum((p[0] - cx) * (p[1] - cy) for p in best)
            axis = 0.5 * math.atan2(2 * sxy, sxx - syy)
            if math.cos(axis) * (tx - cx) + math.sin(axis) * (ty - cy) < 0:
                axis += math.pi
            # Clockwise on a screen whose y points down is the angle's rise;
            # the left of the screen is half a turn.
            turn = (axis - math.pi) / (2 * math.pi) % 1.0
            print(round(1000 * turn) % 1000, round(2 * math.hypot(tx - cx, ty - cy)))
        return 0
    if what == "colour":
        found = patches(rows, x0, y0, x1, y1, tuple(int(v) for v in args[4:7]))
        if len(args) >= 9:
            x, y = int(args[7]), int(args[8])
            found.sort(key=lambda f: (f[0] - x) ** 2 + (f[1] - y) ** 2)
        for f in found:
            print(*f)
        return 0
    found = things(rows, x0, y0, x1, y1)
    if what == "things":
        for f in found:
            print(*f)
        return 0
    r, g, b, x, y = (int(v) for v in args[4:9])

    def colour_off(f):
        return max(abs(f[5] - r), abs(f[6] - g), abs(f[7] - b))

    # A walk up to a thing lights it differently: its colour drifts a little.
    like = [f for f in found if colour_off(f) <= 40]
    if like:
        best = min(like, key=lambda f: colour_off(f) + 0.05 * ((f[0] - x) ** 2 + (f[1] - y) ** 2) ** 0.5)
        print(*best)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], *sys.argv[3:]))
