"""The wire puzzle's board on the right MFD, on the screens' black: in the
right MFD's pad area (the window's layout units (505, 395) to (590, 480), as
keypad_check.py takes it) most pixels must be black, not the HUD frame
showing through, and the board's terminal boxes (colour 67, a clear blue)
must be there, not the instructions' text.

usage: wirepuzzle_check.py OPEN.xwd
"""
import sys

import glpicture_check as g


def main():
    w, h, rows = g.decode_xwd(sys.argv[1])
    # The 640 x 480 layout fills the screen's width, 32 rows below its top.
    scale = w / 640
    y0, y1 = int(32 + 395 * scale), min(h, int(32 + 475 * scale))
    x0, x1 = int(505 * scale), int(590 * scale)
    box = [rows[y][x][:3] for y in range(y0, y1) for x in range(x0, x1)]
    black = sum(1 for p in box if max(p) < 40)
    boxes = sum(1 for p in box if g.near(p, (120, 190, 245), 30))
    print(f"right MFD: {black} of {len(box)} pixels black, {boxes} of the terminal boxes' blue")
    return 0 if black * 2 >= len(box) and boxes * 100 >= len(box) else 1


if __name__ == "__main__":
    sys.exit(main())
