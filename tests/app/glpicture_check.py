"""Checks a screenshot of the console over the title menu.

Decodes the PNG (8-bit RGB or RGBA, not interlaced), or the X screen as an
XWD file of Xvfb (a window that covers the screen), with the standard library
and compares regions with the picture the console draws, within a tolerance:
the panel over the top 68% of the height (a dark green of alpha 192 over the
menu), its bright green edge line, and red and yellow text at the top right of
the panel; and below the panel the title menu's own pixels: most of the area
drawn, with bright parts (its labels).
"""
import struct
import sys
import zlib


def decode_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError("unexpected PNG kind")
            bpp = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        f, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b, c = prev[x], prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, bpp)])
        prev = line
    return width, height, rows


def decode_xwd(path):
    """The X server's screen as Xvfb keeps it (-fbdir): a 24-bit ZPixmap of
    32-bit pixels, least significant byte blue."""
    data = open(path, "rb").read()
    head = struct.unpack(">25I", data[:100])
    size, depth, width, height, order, bpp, line, colours = (
        head[0], head[3], head[4], head[5], head[7], head[11], head[12], head[19])
    if depth != 24 or bpp != 32:
        raise ValueError("unexpected XWD kind")
    pos = size + colours * 12
    rows = []
    for y in range(height):
        row = data[pos + y * line:pos + y * line + width * 4]
        if order == 0:  # LSBFirst: B, G, R, x
            rows.append([(row[x + 2], row[x + 1], row[x]) for x in range(0, width * 4, 4)])
        else:
            rows.append([(row[x + 1], row[x + 2], row[x + 3]) for x in range(0, width * 4, 4)])
    return width, height, rows


def near(p, q, tol):
    return all(abs(a - b) <= tol for a, b in zip(p, q))


def main(path):
    with open(path, "rb") as f:
        png = f.read(8) == b"\x89PNG\r\n\x1a\n"
    width, height, rows = decode_png(path) if png else decode_xwd(path)
    panel = height * 0.68
    problems = []
    # The edge line under the panel: opaque (32, 192, 64), one pixel high,
    # across the whole width.
    edge = int(panel + 4)
    line = [p for y in (edge - 1, edge, edge + 1) for p in rows[y]]
    if sum(near(p, (32, 192, 64), 24) for p in line) < 0.9 * width:
        problems.append("no green edge line at row %d" % edge)
    # The panel: (10, 16, 5) at alpha 192 darkens whatever is behind it to
    # at most a quarter of full brightness plus the tint.
    # Console text covers part of it (the start-up log fills many lines).
    top = [p for y in range(0, int(panel - 60), 4) for p in rows[y][::4]]
    dark = sum(p[0] <= 72 and p[1] <= 80 and p[2] <= 72 for p in top)
    if dark < 0.8 * len(top):
        problems.append("the panel is not drawn (%d of %d pixels dark)" % (dark, len(top)))
    # The title menu below the panel: an 8-bit canvas through the palette,
    # drawn over most of the window, its labels bright.
    below = [p for y in range(int(panel + 8), height, 2) for p in rows[y][::2]]
    drawn = sum(max(p) > 0 for p in below)
    bright = sum(max(p) >= 120 for p in below)
    if drawn < 0.5 * len(below) or bright < 0.01 * len(below):
        problems.append("no title menu below the panel (%d drawn, %d bright of %d)" % (drawn, bright, len(below)))
    # The version lines at the top right of the panel: red, then yellow.
    band = [p for y in range(int(panel - 62), int(panel - 20)) for p in rows[y][width // 2:]]
    if sum(near(p, (255, 0, 0), 64) for p in band) < 20:
        problems.append("no red version text")
    if sum(near(p, (255, 255, 0), 64) for p in band) < 20:
        problems.append("no yellow version text")
    # Text lines (the typed commands' echo and the stat list) in the panel.
    text = sum(min(p) >= 150 for y in range(0, int(panel), 2) for p in rows[y][: width // 2])
    if text < 50:
        problems.append("no console text")
    for p in problems:
        print("glpicture_check: %s (%s, %dx%d)" % (p, path, width, height))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
