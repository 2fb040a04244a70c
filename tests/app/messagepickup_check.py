"""The e-mail in the view, before and after it is taken: the pixel under the
pointer (X, Y in the screen's pixels) must have the e-mail's colour,
covering a square of at least 10 x 10 pixels around it; once taken, no pixel
of that colour may remain near it.

usage: messagepickup_check.py BEFORE.xwd AFTER.xwd X Y
"""
import sys

import glpicture_check as g


def main():
    w, h, before = g.decode_xwd(sys.argv[1])
    _, _, after = g.decode_xwd(sys.argv[2])
    px, py = int(sys.argv[3]), int(sys.argv[4])
    colour = tuple(before[py][px][:3])
    box = [(x, y) for y in range(max(0, py - 40), min(h, py + 40)) for x in range(max(0, px - 40), min(w, px + 40))]
    was = sum(1 for x, y in box if tuple(before[y][x][:3]) == colour)
    left = sum(1 for x, y in box if tuple(after[y][x][:3]) == colour)
    print(f"e-mail colour {colour} at ({px}, {py}): {was} pixels before, {left} after")
    if was < 100 or left != 0:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
