"""The keypad panel in the left MFD: between the picture before the keypad
was used and the one after, at least a tenth of the pixels of the MFD's
pad area (the window's layout units (50, 395) to (135, 480)) must have
changed.

usage: keypad_check.py BEFORE.xwd OPEN.xwd
"""
import sys

import glpicture_check as g


def main():
    w, h, before = g.decode_xwd(sys.argv[1])
    _, _, after = g.decode_xwd(sys.argv[2])
    # The 640 x 480 layout fills the screen's width, 32 rows below its top.
    scale = w / 640
    x0, x1 = int(50 * scale), int(135 * scale)
    y0, y1 = int(32 + 395 * scale), min(h, int(32 + 475 * scale))
    box = [(x, y) for y in range(y0, y1) for x in range(x0, x1)]
    changed = sum(1 for x, y in box if tuple(before[y][x][:3]) != tuple(after[y][x][:3]))
    print(f"keypad area: {changed} of {len(box)} pixels changed")
    return 0 if changed * 10 >= len(box) else 1


if __name__ == "__main__":
    sys.exit(main())
