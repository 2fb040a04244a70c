"""Checks that the pointer is drawn where it stands: hudpointer_check.py
A.xwd B.xwd AX AY BX BY. The two pictures differ only in where the pointer
stands (A at AX AY, B at BX BY, screen pixels, both on the still inventory
panel): around each place the picture with the pointer there must differ
from the other one in enough pixels for an arrow. Exits 1 with the counts
otherwise."""
import sys

from glpicture_check import decode_xwd


def differing(a, b, x0, y0, x1, y1):
    n = 0
    for y in range(max(y0, 0), min(y1, len(a))):
        for x in range(max(x0, 0), min(x1, len(a[y]))):
            n += a[y][x] != b[y][x]
    return n


def main(pa, pb, ax, ay, bx, by):
    wa, ha, a = decode_xwd(pa)
    wb, hb, b = decode_xwd(pb)
    if (wa, ha) != (wb, hb):
        print("the pictures differ in size")
        return 1
    # The arrow is 12 x 17 layout units from its tip at the hot spot.
    sx, sy = max(wa * 12 // 640, 6), max(ha * 17 // 480, 8)
    at_a = differing(a, b, ax - 2, ay - 2, ax + sx + 2, ay + sy + 2)
    at_b = differing(a, b, bx - 2, by - 2, bx + sx + 2, by + sy + 2)
    need = sx * sy // 6
    print(f"pixels differing around A: {at_a}, around B: {at_b} (at least {need} each)")
    return 0 if at_a >= need and at_b >= need else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], *map(int, sys.argv[3:7])))
