"""Reads every front-end page that menupages.sh took back by OCR.

Each picture (DIR/<page>.xwd, a WIDTH x HEIGHT X screen) must cover the
window and show its labels as letters: the page's buttons, tabs and row
labels, and the texts drawn in the selected colour (the shown tab, the
chosen binding group and mission) and in the hint colour, which a palette
that makes them dark would hide.
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from glpicture_check import decode_xwd  # noqa: E402
from menupicture_check import edges, found, tesseract_pages, text_picture  # noqa: E402

PAGES = {
    "title": ("Missions and mods", "New game", "Load game", "Options", "Credits", "Quit"),
    "controls": ("Controls", "Video", "Audio", "General", "Back", "Key bindings", "Popup cursors",
                 "Mouse sensitivity"),
    "bindings": ("Controls", "Classic layout", "Enhanced layout", "Moving", "Cyberspace", "Stand", "Crouch",
                 "Click or Enter, then the key to bind; Delete clears"),
    "video": ("Video", "Controls", "Display", "Field of view", "Renderer", "Texture filter"),
    "display": ("Video", "Graphics API", "Vertical sync", "Borderless"),
    "audio": ("Audio", "MIDI device", "Effects volume", "Audio log volume"),
    "general": ("General", "Texts", "Language", "English"),
    "missions": ("Missions", "Mods", "The station, as it was left.", "Vantor Deep", "Play", "Back"),
    "load": ("Load game",),
    "credits": ("Station design", "Machines", "The archive team"),
    "newgame": ("New game", "Name", "Combat", "Mission", "Puzzle", "Cyber", "Start", "Intro"),
    "ingame": ("Return to game", "Options", "Save game", "Load game", "Title menu"),
    "save": ("Save game",),
    "ingameload": ("Load game",),
}


# The pages whose title label shows the game's title picture.
TITLED = ("title", "ingame")
TITLE = "Vantor Deep"


def title_picture(width, height, rows, path):
    """Writes the title picture's line for OCR (a PGM at path, read as one
    line): the page's top 108 rows (the page is scaled to the window's
    height) as black on white, at 3 screen rows a picture row at most. Its
    letters are taller than the frames that text_picture erases, so the
    band is read whole."""
    scale = min(height / 480, width / 640)
    x0 = int((width - 640 * scale) / 2)
    y0 = int((height - 480 * scale) / 2)
    band = [r[x0:x0 + int(640 * scale)] for r in rows[y0:y0 + int(108 * scale)]]
    with open(path, "wb") as f:
        f.write(b"P5 %d %d 255\n" % (len(band[0]), len(band)))
        for r in band:
            f.write(bytes(0 if sum(p) > 180 else 255 for p in r))


# The options pages: the tabs (y 16-70 of the page) and the rows' value
# boxes (y 92-305) end inside the page, so on any window the outermost
# columns beside them show only the background.
OPTIONS = ("controls", "video", "audio", "general")


def page_inside(width, height, rows):
    scale = min(height / 480, width / 640)
    oy = (height - 480 * scale) / 2
    problems = []
    for name, top, bottom in (("tabs", 16, 70), ("value boxes", 92, 305)):
        y0, y1 = int(oy + top * scale), int(oy + bottom * scale)
        for side, x in (("left", 0), ("right", width - 1)):
            ground = rows[int(oy + 8 * scale)][x]
            touched = sum(1 for y in range(y0, y1) if rows[y][x] != ground)
            if touched:
                problems.append("the %s reach the window's %s edge (%d pixels)" % (name, side, touched))
    return problems


def prepare(path, width, height, tmp):
    """A page's picture checked for what needs no OCR, and its text (and
    the title picture's line on a titled page) written into the folder tmp
    for OCR: (problems, text's picture, title's picture or None)."""
    w, h, rows = decode_xwd(path)
    if (w, h) != (width, height):
        return ["the screen is %dx%d, not %dx%d" % (w, h, width, height)], None, None
    name = os.path.basename(path)[:-4]
    # The credits have no background: their own page is the picture.
    problems = [] if name == "credits" else edges(w, h, rows)
    if name in OPTIONS:
        problems += page_inside(w, h, rows)
    text = os.path.join(tmp, name + ".pgm")
    text_picture(w, h, rows, text)
    title = None
    if name in TITLED:
        title = os.path.join(tmp, name + "-title.pgm")
        title_picture(w, h, rows, title)
    return problems, text, title


def main(width, height, folder):
    problems = {}
    shown = {}
    with tempfile.TemporaryDirectory() as tmp:
        for page in PAGES:
            path = os.path.join(folder, page + ".xwd")
            if not os.path.exists(path):
                problems[page] = ["no picture"]
                continue
            problems[page], text, title = prepare(path, width, height, tmp)
            if text:
                shown[page] = text, title
        # All pages read in one run of OCR, all titles in another.
        texts = dict(zip(shown, tesseract_pages([shown[p][0] for p in shown], 11)))
        titled = [p for p in shown if shown[p][1]]
        titles = dict(zip(titled, tesseract_pages([shown[p][1] for p in titled], 7)))
    for page, tokens in texts.items():
        if page in titles and not found(TITLE, titles[page]):
            problems[page].append("the title picture reads %r, not %r" % (" ".join(titles[page]), TITLE))
        missing = [word for word in PAGES[page] if not found(word, tokens)]
        if missing:
            problems[page].append("OCR does not find %s in %r" % (missing, " ".join(tokens)))
    lines = ["%s: %s" % (page, p) for page in PAGES for p in problems[page]]
    for line in lines:
        print(line)
    return 1 if lines else 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]))
