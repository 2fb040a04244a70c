"""Whether the bottom line of an MFD screen (the map page's labels, 7 of the
screen's 58 units) shows text on the screens' black: mfdlabel_check.py
SCREEN.xwd left|right. Counts the pixels there with any channel well above
the black (as mfdtext_screen.py takes ink); prints the count and exits 1
when there are too few for a line of text (a label in a colour too dark to
read leaves none)."""
import sys

from glpicture_check import decode_xwd
from mfdtext_screen import find_screen

SCREEN_UNITS = 58
LABEL_UNITS = 7
LEAST = 60


def main(src, side):
    width, height, rows = decode_xwd(src)
    box = find_screen(width, height, rows, side)
    if box is None:
        print("no %s MFD screen (a block of colour 8 8 8) in the lower half" % side)
        return 1
    x0, y0, x1, y1 = box
    top = y1 - (y1 - y0) * LABEL_UNITS // SCREEN_UNITS
    ink = sum(1 for y in range(top, y1) for x in range(x0, x1) if max(rows[y][x][:3]) > 60)
    print(ink)
    return 0 if ink >= LEAST else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
