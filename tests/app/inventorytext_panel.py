"""Finds the inventory panel in an X screen picture (XWD) and writes it for
OCR: inventorytext_panel.py SCREEN.xwd OUT.png. The panel is the block of
the screens' black (palette colour 1, RGB 8 8 8) in the lower half of the
screen through its middle column, its rows at least a sixth of the screen
wide. Its text is taken back to the layout's own pixels (the panel is 292 of
them wide), made dark ink on white and enlarged three times with smooth
edges: the blocky letters of a scaled-up screen read badly. Prints the box
(x0 y0 x1 y1, screen pixels); exits 1 when no panel is seen."""
import sys

from glpicture_check import decode_xwd
from pictureaim_words import enlarge_ink
from xwd_png import write_png

BLACK = (8, 8, 8)


def near_black(p):
    return all(abs(a - b) <= 3 for a, b in zip(p, BLACK))


def longest_run(row):
    best, start = (0, 0, 0), None
    for x, p in enumerate(row + [(255, 255, 255)]):
        if near_black(p):
            if start is None:
                start = x
        elif start is not None:
            if x - start > best[0]:
                best = (x - start, start, x)
            start = None
    return best


def run_through(row, x):
    """The run of the black through column x: (length, start, end)."""
    if not near_black(row[x]):
        return (0, x, x)
    x0, x1 = x, x + 1
    while x0 > 0 and near_black(row[x0 - 1]):
        x0 -= 1
    while x1 < len(row) and near_black(row[x1]):
        x1 += 1
    return (x1 - x0, x0, x1)


def main(src, dst):
    width, height, rows = decode_xwd(src)
    box = None
    # The panel stands in the middle; the MFD screens beside it are of the
    # same black.
    for y in range(height // 2, height):
        n, x0, x1 = run_through(rows[y], width // 2)
        if n >= width // 6:
            if box is None:
                box = [x0, y, x1, y + 1]
            else:
                box = [min(box[0], x0), box[1], max(box[2], x1), y + 1]
    if box is None:
        print("no inventory panel (a block of colour 8 8 8) in the lower half")
        return 1
    x0, y0, x1, y1 = box
    scale = (x1 - x0) / 292.0
    w, h = int((x1 - x0) / scale), int((y1 - y0) / scale)
    # Ink where a list colour is (any channel well above the black).
    ink = [[max(rows[y0 + int((y + 0.5) * scale)][x0 + int((x + 0.5) * scale)]) > 60 for x in range(w)]
           for y in range(h)]
    out = enlarge_ink(ink, 3, 20)
    write_png(dst, len(out[0]), len(out), out)
    print(x0, y0, x1, y1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
