"""Checks a picture of the demo's cyberspace room: its faces are drawn as
lines in the level's two flat colours, green (palette 120) and blue (90),
so both show across the view; a view that draws nothing (or looks away
from the tiles the view pass chose) is black but for the HUD."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from glpicture_check import decode_png, decode_xwd  # noqa: E402


def main(path):
    with open(path, "rb") as f:
        png = f.read(8) == b"\x89PNG\r\n\x1a\n"
    width, height, rows = decode_png(path) if png else decode_xwd(path)
    green = blue = 0
    # The HUD's bars and texts lie along the top and bottom edges and at
    # the left: the middle of the screen is the view alone.
    for y in range(height // 10, height * 9 // 10, 2):
        for r, g, b in rows[y][width // 5:width * 9 // 10]:
            if g > r + 40 and g > b + 20:
                green += 1
            elif b > r + 60 and b > g + 10:
                blue += 1
    if green < 100 or blue < 100:
        print(f"{path}: the room is not drawn: {green} green and {blue} blue pixels")
        return 1
    print(f"{path}: {green} green and {blue} blue pixels")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
