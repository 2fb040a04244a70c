"""Exit status 0 when two X screen pictures agree in a part of the screen:
xwd_same.py A.xwd B.xwd LEFT TOP RIGHT BOTTOM (fractions of the screen).
Used to wait until the view has stopped changing: the pictures' rows in the
part are compared exactly, every second pixel."""
import sys

from glpicture_check import decode_xwd


def main(a_path, b_path, *box):
    left, top, right, bottom = (float(v) for v in box)
    wa, ha, _ = decode_xwd(a_path, 0, 0)
    y0, y1 = int(top * ha), int(bottom * ha)
    wa, ha, a = decode_xwd(a_path, y0, y1)
    wb, hb, b = decode_xwd(b_path, y0, y1)
    if (wa, ha) != (wb, hb):
        return 1
    x0, x1 = int(left * wa), int(right * wa)
    return 0 if all(ra[x0:x1:2] == rb[x0:x1:2] for ra, rb in zip(a, b)) else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
