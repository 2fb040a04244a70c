"""Checks a screenshot of the console over the title menu.

Decodes the PNG (8-bit RGB or RGBA, not interlaced), or the X screen as an
XWD file of Xvfb (a window that covers the screen), with the standard library
and compares regions with the picture the console draws, within a tolerance:
the panel over the top 68% of the height (a dark green of alpha 192 over the
menu), its bright green edge line, and red and yellow text at the top right of
the panel; and below the panel the title menu's own pixels: most of the area
drawn, with bright parts (its labels).
"""
import array
import struct
import sys
import zlib


def imaging():
    """The imaging package's Image module, or None where it is missing.
    Imported only when a PNG is decoded: its import takes a tenth of a
    second and more of processor time, and most helpers' calls read only
    X screens."""
    try:
        from PIL import Image
    except ImportError:
        return None
    return Image


def decode_png(path, y0=0, y1=None):
    """A PNG's width, height and rows of (r, g, b); with y0 and y1, only
    rows y0 to y1 are made pixels (a strip of a screenshot: those above are
    only unfiltered, for the rows below them, and those below not at all),
    and the list holds only them."""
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
    Image = imaging()
    if Image:
        # The imaging package's decoder where it is there: a large picture's
        # rows unfiltered here take a second or two.
        with Image.open(path) as picture:
            pixels = picture.convert("RGB").convert("RGBX").tobytes()
        pixel = rgbx_pixels()
        return width, height, [pixel.row(pixels, y * width * 4, width) for y in range(height)[y0:y1]]
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, i = [], bytes(stride), 0
    wanted = range(height)[y0:y1]
    for y in range(wanted.stop if wanted else 0):
        line = unfilter(raw[i], raw[i + 1:i + 1 + stride], prev, bpp)
        i += 1 + stride
        if y in wanted:
            rows.append(list(zip(line[0::bpp], line[1::bpp], line[2::bpp])))
        prev = line
    return width, height, rows


# Each byte's low seven bits and top bit, for adding all of a row's bytes
# at once (modulo 256 each) as one large number.
LOW7 = int.from_bytes(b"\x7f" * 65536, "big")
HIGH = int.from_bytes(b"\x80" * 65536, "big")


def add_bytes(a, b):
    """a + b byte by byte, each modulo 256."""
    n = len(a)
    x, y = int.from_bytes(a, "big"), int.from_bytes(b, "big")
    low, high = LOW7 >> 8 * (65536 - n), HIGH >> 8 * (65536 - n)
    return ((x & low) + (y & low) ^ (x ^ y) & high).to_bytes(n, "big")


def unfilter(kind, line, prev, bpp):
    """A PNG row's bytes with its filter undone (prev: the row above)."""
    if kind == 0:
        return bytes(line)
    if kind == 2:
        return add_bytes(line, prev) if len(line) <= 65536 else bytes((a + b) & 255 for a, b in zip(line, prev))
    line = bytearray(line)
    n = len(line)
    if kind == 1:
        for x in range(bpp, n):
            line[x] = (line[x] + line[x - bpp]) & 255
    elif kind == 3:
        for x in range(n):
            line[x] = (line[x] + ((line[x - bpp] if x >= bpp else 0) + prev[x]) // 2) & 255
    elif kind == 4:
        for x in range(bpp):
            line[x] = (line[x] + prev[x]) & 255
        for x in range(bpp, n):
            a, b, c = line[x - bpp], prev[x], prev[x - bpp]
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    return bytes(line)


def decode_xwd(path, y0=0, y1=None):
    """The X server's screen as Xvfb keeps it (-fbdir): a 24-bit ZPixmap of
    32-bit pixels, least significant byte blue. With y0 and y1, only rows
    y0 to y1 are decoded, and the list holds only them."""
    data = open(path, "rb").read()
    head = struct.unpack(">25I", data[:100])
    size, depth, width, height, order, bpp, line, colours = (
        head[0], head[3], head[4], head[5], head[7], head[11], head[12], head[19])
    if depth != 24 or bpp != 32:
        raise ValueError("unexpected XWD kind")
    pixel = xwd_pixels(order == 0)
    pos = size + colours * 12
    return width, height, [pixel.row(data, pos + y * line, width) for y in range(height)[y0:y1]]


class xwd_pixels(dict):
    """An XWD pixel's (r, g, b), looked up by its 32-bit word: a screen
    holds few colours, so each is unpacked once, and a row is decoded by
    one lookup a pixel (a tuple built per pixel in Python made a large
    screen's decoding take seconds)."""

    def __init__(self, lsb):
        super().__init__()
        self.lsb = lsb

    def __missing__(self, word):
        b = word.to_bytes(4, sys.byteorder)
        p = (b[2], b[1], b[0]) if self.lsb else (b[1], b[2], b[3])
        self[word] = p
        return p

    def row(self, data, start, width):
        words = array.array("I")
        words.frombytes(data[start:start + width * 4])
        return list(map(self.__getitem__, words))


class rgbx_pixels(xwd_pixels):
    """The same for the imaging package's RGBX pixels."""

    def __init__(self):
        super().__init__(True)

    def __missing__(self, word):
        b = word.to_bytes(4, sys.byteorder)
        p = self[word] = (b[0], b[1], b[2])
        return p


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
