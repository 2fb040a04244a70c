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
from menupicture_check import edges, found, read_text, tesseract_words  # noqa: E402

PAGES = {
    "title": ("Missions and mods", "New game", "Load game", "Options", "Credits", "Quit"),
    "controls": ("Controls", "Video", "Audio", "General", "Back", "Key bindings", "Popup cursors",
                 "Mouse sensitivity"),
    "bindings": ("Controls", "Classic layout", "Enhanced layout", "Moving", "Cyberspace", "Stand", "Crouch",
                 "Enter binds, Delete clears"),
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


def read_title(width, height, rows):
    """The title picture's line by OCR: the page's top 108 rows (the page is
    scaled to the window's height) as black on white, at 3 screen rows a
    picture row at most. Its letters are taller than the frames that
    read_text erases, so the band is read whole."""
    scale = min(height / 480, width / 640)
    x0 = int((width - 640 * scale) / 2)
    y0 = int((height - 480 * scale) / 2)
    band = [r[x0:x0 + int(640 * scale)] for r in rows[y0:y0 + int(108 * scale)]]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "title.pgm")
        with open(path, "wb") as f:
            f.write(b"P5 %d %d 255\n" % (len(band[0]), len(band)))
            for r in band:
                f.write(bytes(0 if sum(p) > 180 else 255 for p in r))
        return tesseract_words(path, 7)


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


def check(path, width, height, words):
    w, h, rows = decode_xwd(path)
    if (w, h) != (width, height):
        return ["the screen is %dx%d, not %dx%d" % (w, h, width, height)]
    # The credits have no background: their own page is the picture.
    problems = [] if os.path.basename(path) == "credits.xwd" else edges(w, h, rows)
    if os.path.basename(path)[:-4] in OPTIONS:
        problems += page_inside(w, h, rows)
    tokens = read_text(w, h, rows)
    missing = [word for word in words if not found(word, tokens)]
    if os.path.basename(path)[:-4] in TITLED:
        title = read_title(w, h, rows)
        if not found(TITLE, title):
            problems.append("the title picture reads %r, not %r" % (" ".join(title), TITLE))
    if missing:
        problems.append("OCR does not find %s in %r" % (missing, " ".join(tokens)))
    return problems


def main(width, height, folder):
    problems = []
    for page, words in PAGES.items():
        path = os.path.join(folder, page + ".xwd")
        if not os.path.exists(path):
            problems.append("%s: no picture" % page)
            continue
        problems += ["%s: %s" % (page, p) for p in check(path, width, height, words)]
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]))
