"""The keypad panel in an MFD: between the picture before the keypad was
used and the one after, at least a tenth of the pixels of one MFD's pad
area (the window's layout units (50, 395) to (135, 480) on the left, the
mirror image on the right) must have changed. Which MFD takes the panel
follows the priorities of what the two show.

usage: keypad_check.py BEFORE.xwd OPEN.xwd
"""
import sys

import glpicture_check as g


def main():
    w, h, before = g.decode_xwd(sys.argv[1])
    _, _, after = g.decode_xwd(sys.argv[2])
    # The 640 x 480 layout fills the screen's width, 32 rows below its top.
    scale = w / 640
    y0, y1 = int(32 + 395 * scale), min(h, int(32 + 475 * scale))
    best = 0
    for side, (l, r) in (("left", (50, 135)), ("right", (505, 590))):
        x0, x1 = int(l * scale), int(r * scale)
        box = [(x, y) for y in range(y0, y1) for x in range(x0, x1)]
        changed = sum(1 for x, y in box if tuple(before[y][x][:3]) != tuple(after[y][x][:3]))
        print(f"keypad area, {side} MFD: {changed} of {len(box)} pixels changed")
        best = max(best, changed * 10 >= len(box))
    return 0 if best else 1


if __name__ == "__main__":
    sys.exit(main())
