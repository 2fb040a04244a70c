"""Writes a PNG of an X screen picture (XWD, as Xvfb keeps it, or the
program's own screenshot, a PNG) for a look or for OCR:
xwd_png.py SCREEN.xwd|SHOT.png OUT.png [x0 y0 x1 y1 [blue]] (a crop, in
screen pixels; "blue" keeps only the light blue of the HUD's text, as black
on white, so that the view's lines behind a label do not confuse OCR)."""
import itertools
import struct
import sys
import zlib

from glpicture_check import decode_png, decode_xwd


def write_png(path, width, height, rows):
    raw = b"".join(b"\0" + bytes(itertools.chain.from_iterable(row)) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def blue_ink(p):
    return (0, 0, 0) if p[2] >= 150 and p[2] - p[0] >= 40 else (255, 255, 255)


def main(src, dst, box=None, ink=None):
    # Of a crop only its rows are decoded.
    x0, y0, x1, y1 = (int(v) for v in box) if box else (0, 0, None, None)
    width, height, rows = (decode_png if src.endswith(".png") else decode_xwd)(src, y0, y1)
    if box:
        rows = [r[x0:x1] for r in rows]
        width, height = x1 - x0, y1 - y0
    if ink == "blue":
        rows = [[blue_ink(p) for p in r] for r in rows]
    write_png(dst, width, height, rows)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3:7] if len(sys.argv) >= 7 else None,
         sys.argv[7] if len(sys.argv) >= 8 else None)
