"""Finds an MFD screen in an X screen picture (XWD) and writes it for OCR:
mfdtext_screen.py SCREEN.xwd left|right OUT.png. In the normal view the
screen is a block of the screens' black (palette colour 1, RGB 8 8 8) in
the lower half, in the screen's left or right third. Its text is taken back
to the layout's own pixels (the screen is 148 of them wide), made dark ink
on white and enlarged three times with smooth edges, as
inventorytext_panel.py does. Prints the box (x0 y0 x1 y1, screen pixels);
exits 1 when no screen is seen."""
import sys

from glpicture_check import decode_xwd
from inventorytext_panel import longest_run
from pictureaim_words import enlarge_ink
from xwd_png import write_png

LAYOUT_WIDTH = 148


def find_screen(width, height, rows, side):
    lo, hi = (0, width // 3) if side == "left" else (width - width // 3, width)
    box = None
    for y in range(height // 2, height):
        n, x0, x1 = longest_run(rows[y][lo:hi])
        if n >= width // 12:
            x0, x1 = x0 + lo, x1 + lo
            box = [x0, y, x1, y + 1] if box is None else [min(box[0], x0), box[1], max(box[2], x1), y + 1]
    return box


def enlarge(rows, box, k=3, pad=20):
    """The box's ink (any channel well above the black) at layout scale,
    enlarged k times with bilinear edges, dark on white."""
    x0, y0, x1, y1 = box
    scale = (x1 - x0) / float(LAYOUT_WIDTH)
    w, h = int((x1 - x0) / scale), int((y1 - y0) / scale)
    ink = [[max(rows[min(y1 - 1, y0 + int((y + 0.5) * scale))][min(x1 - 1, x0 + int((x + 0.5) * scale))]) > 60
            for x in range(w)] for y in range(h)]
    return enlarge_ink(ink, k, pad)


def main(src, side, dst):
    width, height, rows = decode_xwd(src)
    box = find_screen(width, height, rows, side)
    if box is None:
        print("no %s MFD screen (a block of colour 8 8 8) in the lower half" % side)
        return 1
    out = enlarge(rows, box)
    write_png(dst, len(out[0]), len(out), out)
    print(*box)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
