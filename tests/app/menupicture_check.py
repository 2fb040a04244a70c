"""Checks the title menu and the options page on a WIDTH x HEIGHT screen.

Reads two XWD pictures of the X screen (Xvfb's -fbdir file):

- both cover the window: the menu background is scaled to the window's
  height around the 640 x 480 page and must reach every edge, so no pixel
  of the outermost rows and columns is the cleared black of an undrawn
  window;
- no line crosses the page from edge to edge: a column of one bright
  colour over nearly the whole height is the outline of a background drawn
  in the wrong box;
- the texts are letters: OCR (tesseract) reads the buttons' words.
"""
import difflib
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from glpicture_check import decode_xwd  # noqa: E402

TITLE_WORDS = ("New game", "Load game", "Options", "Quit")
OPTIONS_WORDS = ("Video", "Audio", "General", "Key bindings", "Mouse sensitivity")
UNDRAWN = (0, 0, 0)



def tesseract_words(path, psm):
    """The words tesseract reads in a picture."""
    return tesseract_pages([path], psm)[0]


def tesseract_pages(paths, psm):
    """The words tesseract reads in each of the pictures, in one run: its
    model is loaded once for all (half a second and more a picture). One
    thread: on a busy machine its worker threads wait on each other for
    minutes."""
    if not paths:
        return []
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    source = paths[0]
    if len(paths) > 1:
        source = os.path.join(os.path.dirname(paths[0]), "pages.txt")
        with open(source, "w") as f:
            f.write("".join(p + "\n" for p in paths))
    out = subprocess.run(["tesseract", source, "-", "--psm", str(psm)], capture_output=True, text=True, env=env)
    if len(paths) == 1:
        return [out.stdout.split()]
    # A form feed between one picture's text and the next; when they do not
    # tell the pictures apart, each is read on its own.
    texts = out.stdout.split("\f")
    if len(texts) != len(paths):
        return [tesseract_words(p, psm) for p in paths]
    return [t.split() for t in texts]

def edges(width, height, rows):
    problems = []
    for name, pixels in (("top", rows[0]), ("bottom", rows[height - 1]),
                         ("left", [r[0] for r in rows]), ("right", [r[width - 1] for r in rows])):
        bare = sum(1 for p in pixels if p == UNDRAWN)
        if bare:
            problems.append("%d undrawn pixels on the %s edge" % (bare, name))
    return problems


def edge_lines(width, height, rows):
    problems = []
    for x in range(width):
        column = [rows[y][x] for y in range(height)]
        top = max(set(column), key=column.count)
        if sum(top) > 120 and column.count(top) >= height * 95 // 100:
            problems.append("a line of %s runs down column %d" % (top, x))
            break
    return problems


def runs(line, longest=60):
    """Runs of ink longer than any letter: (start, end) pairs."""
    found, start = [], None
    for i, v in enumerate(line + [False]):
        if v and start is None:
            start = i
        elif not v and start is not None:
            if i - start > longest:
                found.append((start, i))
            start = None
    return found


def read_text(width, height, rows):
    """The picture's text by OCR (text_picture)."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "page.pgm")
        text_picture(width, height, rows, path)
        return tesseract_words(path, 11)


def text_picture(width, height, rows, path):
    """Writes the picture's text for OCR (a PGM at path, read with page
    segmentation mode 11): the bright letters over the dark menu art as
    black on white, resampled to 960 rows so that the page's text has about
    one size at every window size; a taller picture keeps its rows, since
    dropping rows of pixel letters makes them misread."""
    out_h = max(960, height)
    out_w = width * out_h // height
    xs = [x * width // out_w for x in range(out_w)]
    ink = [[sum(rows[y * height // out_h][x]) > 180 for x in xs] for y in range(out_h)]
    # The buttons' frames read as a table: long straight runs are erased.
    erase = [[False] * out_w for _ in range(out_h)]
    for y in range(out_h):
        for x0, x1 in runs(ink[y]):
            for x in range(x0, x1):
                erase[y][x] = True
    for x in range(out_w):
        for y0, y1 in runs([ink[y][x] for y in range(out_h)]):
            for y in range(y0, y1):
                erase[y][x] = True
    with open(path, "wb") as f:
        f.write(b"P5 %d %d 255\n" % (out_w, out_h))
        for y in range(out_h):
            f.write(bytes(0 if ink[y][x] and not erase[y][x] else 255 for x in range(out_w)))


def found(word, tokens):
    """A word (one or more tokens) read back, whatever the letters' case and
    allowing one misread letter in five, as OCR of pixel text makes them."""
    n = len(word.split())
    for i in range(len(tokens) - n + 1):
        if difflib.SequenceMatcher(None, word.lower(), " ".join(tokens[i:i + n]).lower()).ratio() >= 0.8:
            return True
    return False


def check(path, width, height, words):
    w, h, rows = decode_xwd(path)
    if (w, h) != (width, height):
        return ["%s: the screen is %dx%d, not %dx%d" % (path, w, h, width, height)]
    problems = edges(w, h, rows) + edge_lines(w, h, rows)
    tokens = read_text(w, h, rows)
    missing = [word for word in words if not found(word, tokens)]
    if missing:
        problems.append("OCR does not find %s in %r" % (missing, " ".join(tokens)))
    return ["%s: %s" % (os.path.basename(path), p) for p in problems]


def main(width, height, title, options):
    problems = check(title, width, height, TITLE_WORDS) + check(options, width, height, OPTIONS_WORDS)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]))
