"""Finds the exit in a picture of the demo's cyberspace room: the one red
box (its faces in the red ramp, apart from the room's green and blue
outlines and the grey of the other boxes). Prints the centre of its red
pixels, "x y" in screen pixels, or fails when the picture shows none."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from glpicture_check import decode_png, decode_xwd  # noqa: E402


def main(path):
    with open(path, "rb") as f:
        png = f.read(8) == b"\x89PNG\r\n\x1a\n"
    width, height, rows = decode_png(path) if png else decode_xwd(path)
    xs, ys = [], []
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            r, g, b = rows[y][x][:3]
            if r > 120 and r > g + 70 and r > b + 70:
                xs.append(x)
                ys.append(y)
    # A box seen from its arrival is some hundreds of pixels; a few red
    # pixels elsewhere (the HUD's bars) are not it.
    if len(xs) < 200:
        print(f"{path}: no red exit in the view ({len(xs)} red pixels)", file=sys.stderr)
        return 1
    xs.sort()
    ys.sort()
    print(xs[len(xs) // 2], ys[len(ys) // 2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
