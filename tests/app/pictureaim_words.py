"""Where a word or a phrase is drawn on the screen, read with OCR from a
picture of it, for a click aimed at what a player reads:
pictureaim_words.py PICTURE x0 y0 x1 y1 PHRASE [K]. PICTURE is an X screen
picture (XWD) or the program's own screenshot (PNG); the box, in screen
pixels, is the part searched. With K (2 or more) the part is made dark ink
on white (ink: what differs well from the commonest colour) and enlarged K
times with smooth edges, which the small HUD letters need. Prints the
middle of the first line that holds the phrase's words in a row (case and
punctuation ignored; a word read longer than the one asked for, "Optia" for
"Opti", counts, and so do words with lookalike letters or a long word
with a letter or two misread) and the box of those words: "x y x0 y0 x1
y1", in screen pixels. Exits 1, printing what was read, when the phrase is not there. With
the phrase "-", prints all the words read (lower case, letters and digits).
With ZUL_OCR_CACHE naming a folder, what OCR read of a part is kept there
by the part's pixels: a part read before (a second lookup in one picture,
or a wait's pictures of a screen that has not changed yet) is not read
again.
pictureaim_words.py --says TEXT PHRASE: true when words already read (a
message line's) hold the phrase, compared as above."""
import difflib
import re
import sys

# The modules only a reading of a picture needs are imported where one is
# read: a comparison of words already read (--says) runs after most of a
# play's actions, and their import took it three times Python's own start.

PAD = 20
# Letters this OCR takes for each other in the game's fonts ("Ott" for
# "Off", "an" for "on", "cantrals" for "controls"): compared as one.
LOOKALIKE = str.maketrans("t0ai1|5", "fooills")


def load(path):
    from glpicture_check import decode_png, decode_xwd

    return decode_png(path) if path.endswith(".png") else decode_xwd(path)


def part_pixels(path, x0, y0, x1, y1):
    """The part x0 y0 x1 y1 of the picture: its pixels' bytes (what tells
    one part from another) and a function that gives its rows of (r, g,
    b). Of a screen's XWD only the part's rows are decoded, and only when
    asked for."""
    import itertools
    import struct

    from glpicture_check import decode_png, xwd_pixels

    if path.endswith(".png"):
        _, _, rows = decode_png(path, y0, y1)
        rows = [r[x0:x1] for r in rows]
        return b"".join(bytes(itertools.chain.from_iterable(r)) for r in rows), lambda: rows
    data = open(path, "rb").read()
    head = struct.unpack(">25I", data[:100])
    if head[3] != 24 or head[11] != 32:
        raise ValueError("unexpected XWD kind")
    width, height, line, pos = head[4], head[5], head[12], head[0] + head[19] * 12
    starts = [pos + y * line for y in range(height)[y0:y1]]
    x0, x1, _ = slice(x0, x1).indices(width)
    raw = b"".join(data[s + 4 * x0:s + 4 * x1] for s in starts)

    def rows():
        pixel = xwd_pixels(head[7] == 0)
        return [pixel.row(data, s, width)[x0:x1] for s in starts]
    return raw, rows


def enlarge(rows, k):
    """The part as dark ink on white, k times larger, with smooth edges."""
    import collections
    import itertools

    # Ink is what stands well apart from the part's commonest colour (the
    # background: the HUD's or a panel's).
    count = collections.Counter(itertools.chain.from_iterable(rows))
    base = max(count, key=count.get)
    ink = {p: max(abs(a - b) for a, b in zip(p, base)) > 60 for p in count}
    return enlarge_ink([list(map(ink.__getitem__, r)) for r in rows], k)


def enlarge_ink(ink, k, pad=PAD):
    """Rows of ink flags (true: ink) as grey pixels, dark ink on white, k
    times larger with bilinear edges and a white margin of pad pixels."""
    import math

    h, w = len(ink), len(ink[0]) if ink else 0
    # A pixel's grey is a bilinear mix of the 2 by 2 ink flags around its
    # place in the part: its column's place and weight, its row's, and
    # which of the four are ink. Columns of one weight share a table of the
    # 16 mixes, so each pixel is two lookups, not the mix's arithmetic.
    cols, weights = [], {}
    for x in range(w * k + 2 * pad):
        sx = (x - pad) / k - 0.5
        ix = math.floor(sx)
        # Beyond the part's edges all four are white: the mask's last entry.
        cols.append((weights.setdefault(sx - ix, len(weights)), ix + 1 if -1 <= ix < w else w + 1))
    fxs = sorted(weights, key=weights.get)
    blank = (False,) * (w + 2)
    grey = [(v, v, v) for v in range(256)]
    # Flags of a part's row with a blank column either side (index ix + 1).
    flags = [(False, *r, False) for r in ink]
    done = {}
    out = []
    for y in range(h * k + 2 * pad):
        sy = (y - pad) / k - 0.5
        iy = math.floor(sy)
        fy = sy - iy
        a = flags[iy] if 0 <= iy < h else blank
        b = flags[iy + 1] if 0 <= iy + 1 < h else blank
        key = (a, b, fy)
        line = done.get(key)
        if line is None:
            mask = [a[j] | a[j + 1] << 1 | b[j] << 2 | b[j + 1] << 3 for j in range(w + 1)]
            mask.append(0)
            mixes = [[grey[mix(m, fx, fy)] for m in range(16)] for fx in fxs]
            line = done[key] = [mixes[f][mask[j]] for f, j in cols]
        out.append(line)
    return out


def mix(m, fx, fy):
    """The grey of the bilinear mix of four flags (bits of m: top left, top
    right, bottom left, bottom right; set: ink, 0) of white 255."""
    def at(bit):
        return 0.0 if m >> bit & 1 else 255.0
    return int(at(0) * (1 - fx) * (1 - fy) + at(1) * fx * (1 - fy) +
               at(2) * (1 - fx) * fy + at(3) * fx * fy)


def tsv_words(png, options, key=None):
    """OCR's words in a picture: the fields of each row of its TSV output
    that holds a word (12 fields: level, page, block, paragraph, line, word,
    left, top, width, height, confidence, text). png is the picture's file,
    or a function that writes it and gives its name, called only when OCR
    has to read it: with a key (bytes that tell the picture from any other:
    its pixels and size) and a cache folder (ZUL_OCR_CACHE), a reading kept
    there is used."""
    import hashlib
    import os
    import subprocess
    import tempfile

    folder = os.environ.get("ZUL_OCR_CACHE") if key is not None else None
    kept = None
    if folder:
        digest = hashlib.sha1(key)
        digest.update(repr(options).encode())
        kept = os.path.join(folder, digest.hexdigest() + ".tsv")
    try:
        with open(kept) as f:
            tsv = f.read()
    except (TypeError, OSError):
        # One thread: on a busy machine its worker threads wait on each
        # other for minutes.
        env = dict(os.environ, OMP_THREAD_LIMIT="1")
        out = subprocess.run(["tesseract", png if isinstance(png, str) else png(), "-", *options, "tsv"],
                             capture_output=True, text=True, env=env)
        tsv = out.stdout
        if kept and out.returncode == 0:
            os.makedirs(folder, exist_ok=True)
            # Whole or not at all: another run's reader may look at once.
            with tempfile.NamedTemporaryFile("w", dir=folder, delete=False) as f:
                f.write(tsv)
            os.replace(f.name, kept)
    found = []
    for row in tsv.splitlines()[1:]:
        f = row.split("\t")
        if len(f) >= 12 and f[11].strip():
            found.append(f)
    return found


def words(png, options, key=None):
    found = []
    for f in tsv_words(png, options, key):
        text = re.sub(r"[^0-9a-z]", "", f[11].lower())
        if text:
            found.append(((int(f[2]), int(f[3]), int(f[4])), text, [int(v) for v in f[6:10]]))
    return found


def same(read, want):
    """A word read as the one wanted: the same, or longer ("Optia" for
    "Opti"), or a long word with a letter or two misread ("freekook")."""
    if read.startswith(want) or read.translate(LOOKALIKE).startswith(want.translate(LOOKALIKE)):
        return True
    return len(want) >= 5 and difflib.SequenceMatcher(None, read[:len(want) + 1], want).ratio() >= 0.8


def find(found, phrase):
    want = [w for w in (re.sub(r"[^0-9a-z]", "", w.lower()) for w in phrase.split()) if w]
    for i in range(len(found) - len(want) + 1):
        run = found[i:i + len(want)]
        if all(r[0] == run[0][0] for r in run) and all(same(r[1], w) for r, w in zip(run, want)):
            return [r[2] for r in run]
    return None


def main(path, x0, y0, x1, y1, phrase, k=1):
    import os
    import tempfile

    from xwd_png import write_png

    raw, rows = part_pixels(path, x0, y0, x1, y1)
    key = b"%d %d %d " % (x1 - x0, y1 - y0, k) + raw
    pad = PAD if k > 1 else 0
    with tempfile.TemporaryDirectory() as tmp:
        png = os.path.join(tmp, "part.png")

        def write():
            # Made once, for the first reading not kept from before.
            if not os.path.exists(png):
                part = rows()
                if k > 1:
                    part = enlarge(part, k)
                write_png(png, len(part[0]), len(part), part)
            return png

        # A picture carries no resolution, and the one OCR guesses from the
        # letters' size misses some sizes' words: a second reading at a
        # given one.
        read = []
        for options in ([], ["--dpi", "150"], ["--psm", "11"]):
            found = words(write, options, key)
            read.append(" ".join(f[1] for f in found))
            if phrase == "-":
                break
            boxes = find(found, phrase)
            if boxes:
                break
    if phrase == "-":
        print(read[0])
        return 0
    if not boxes:
        print(f"no \"{phrase}\" (read: {' | '.join(read)})")
        return 1
    bx0 = min(b[0] for b in boxes)
    by0 = min(b[1] for b in boxes)
    bx1 = max(b[0] + b[2] for b in boxes)
    by1 = max(b[1] + b[3] for b in boxes)
    box = [x0 + (bx0 - pad) / k, y0 + (by0 - pad) / k, x0 + (bx1 - pad) / k, y0 + (by1 - pad) / k]
    box = [int(round(v)) for v in box]
    print((box[0] + box[2]) // 2, (box[1] + box[3]) // 2, *box)
    return 0


if __name__ == "__main__":
    a = sys.argv
    if a[1] == "--says":
        read = [((0, 0, 0), w, None) for w in re.sub(r"[^0-9a-z ]", "", a[2].lower()).split()]
        sys.exit(0 if find(read, a[3]) else 1)
    sys.exit(main(a[1], *(int(v) for v in a[2:6]), a[6], int(a[7]) if len(a) > 7 else 1))
