"""What menuclicks.sh aims at and checks, read from pictures of the screen
(XWD as Xvfb keeps it), all in screen pixels:

  menuclicks_find.py word PICTURE WORD [NTH]
      the box "left top right bottom" of the NTH (1 by default) word OCR
      reads as WORD (case ignored) in the picture, top to bottom; exits 1
      when there is none.
  menuclicks_find.py edge PICTURE X Y
      the row of the top edge of the box (X, Y) lies in: going up from
      (X, Y), the first row whose colour differs from the box's fill.
  menuclicks_find.py right PICTURE X Y
      the column of the first pixel right of (X, Y) whose colour differs
      from that at (X, Y): the left edge of a box drawn there.
  menuclicks_find.py tip BEFORE AFTER X Y
      where the pointer drawn in AFTER (and not in BEFORE, taken with the
      pointer elsewhere) has its tip, near (X, Y): the top row and the left
      column of the pixels that changed there (the arrow's tip is its top
      left corner).
  menuclicks_find.py ink PICTURE "LEFT TOP RIGHT BOTTOM"
      the brightest channel of the brightest pixel in the box (a text's
      colour, on a dark page)."""
import hashlib
import os
import struct
import sys
import tempfile

from pictureaim_find import Screen
from pictureaim_words import load as picture
from pictureaim_words import tsv_words
from xwd_png import write_png


def size(data):
    """A picture's width and height, from its header: a PNG's and an XWD's
    both stand at bytes 16 to 24, big-endian."""
    return struct.unpack(">II", data[16:24])


def readings(path):
    """The words OCR reads in the picture, as (text, left, top, right,
    bottom), one reading after another: the picture as it is, in bands,
    twice its size (the menus' smallest font is a few pixels high on small
    windows), then at a given resolution (a picture carries none, and the one guessed from
    the letters' size misses words on some window sizes). A reading of the
    same picture made before (ZUL_OCR_CACHE) is not made again, and the
    picture is decoded only for a reading that is not kept."""
    data = open(path, "rb").read()
    digest = hashlib.sha1(data).digest()
    width, height = size(data)
    decoded = []

    def rows():
        if not decoded:
            decoded.append(picture(path)[2])
        return decoded[0]

    def doubled():
        big = []
        for r in rows():
            wide = [p for p in r for _ in (0, 1)]
            big += [wide, wide]
        return big

    # Bands of a quarter of the screen, each overlapping the next by half:
    # a row of boxed tabs over a page of small text is read apart from it.
    band = height // 4
    tries = [(1, [], 0, height)]
    tries += [(1, [], y, y + band) for y in range(0, height - band + 1, band // 2)]
    tries += [(2, [], 0, height), (1, ["--dpi", "150"], 0, height)]
    with tempfile.TemporaryDirectory() as tmp:
        for n, (k, options, y0, y1) in enumerate(tries):
            png = os.path.join(tmp, "page%d.png" % n)

            def write():
                pixels = doubled() if k == 2 else rows()[y0:y1]
                write_png(png, width * k, len(pixels), pixels)
                return png

            found = []
            key = digest + b" %d %d %d" % (k, y0, y1)
            for f in tsv_words(write, options, key):
                left, top, w, h = (int(v) // k for v in f[6:10])
                found.append((f[11].strip(), left, top + y0, left + w, top + y0 + h))
            yield found


def screen(path):
    """A picture's width, height and rows; an XWD's rows decoded as they
    are looked at: a look at a few of them need not decode it all."""
    if path.endswith(".png"):
        return picture(path)
    rows = Screen(path)
    return rows.width, rows.height, rows


def word(path, text, nth=1):
    read = []
    for found in readings(path):
        matches = sorted((m for m in found if m[0].lower() == text.lower()), key=lambda m: (m[2], m[1]))
        if len(matches) >= nth:
            print(*matches[nth - 1][1:])
            return 0
        read += [m[0] for m in found]
    print(f"no \"{text}\" ({nth}) in {os.path.basename(path)} (read: {' '.join(read)})")
    return 1


def differs(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) > 40


def edge(path, x, y):
    _, _, rows = screen(path)
    fill = rows[y][x]
    while y > 0 and not differs(rows[y - 1][x], fill):
        y -= 1
    print(y - 1)
    return 0


def right(path, x, y):
    width, _, rows = screen(path)
    start = rows[y][x]
    while x + 1 < width and not differs(rows[y][x + 1], start):
        x += 1
    if x + 1 >= width:
        print(f"nothing right of ({x}, {y})")
        return 1
    print(x + 1)
    return 0


def tip(before, after, x, y):
    width, height, a = screen(before)
    _, _, b = screen(after)
    # The arrow hangs down and to the right of its tip; a few pixels around
    # the expected place allow for a tip drawn off it. The tip a player sees
    # is its white's: the black rim does not show on the menus' dark blue.
    changed = [(px, py) for py in range(max(y - 16, 0), min(y + 40, height))
               for px in range(max(x - 16, 0), min(x + 30, width))
               if differs(a[py][px], b[py][px]) and min(b[py][px][:3]) >= 200]
    if not changed:
        print(f"no pointer drawn near ({x}, {y})")
        return 1
    top = min(p[1] for p in changed)
    print(min(p[0] for p in changed if p[1] == top), top)
    return 0


def ink(path, box):
    _, height, rows = screen(path)
    x0, y0, x1, y1 = (int(v) for v in box.split())
    print(max(max(p) for y in range(height)[y0:y1] for p in rows[y][x0:x1]))
    return 0


def main(argv):
    kind = argv[1]
    if kind == "word":
        return word(argv[2], argv[3], int(argv[4]) if len(argv) > 4 else 1)
    if kind == "edge":
        return edge(argv[2], int(argv[3]), int(argv[4]))
    if kind == "right":
        return right(argv[2], int(argv[3]), int(argv[4]))
    if kind == "tip":
        return tip(argv[2], argv[3], int(argv[4]), int(argv[5]))
    if kind == "ink":
        return ink(argv[2], argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
