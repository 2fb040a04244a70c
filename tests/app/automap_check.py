"""Checks the screens of the automap run (automap.sh).

Arguments: the X screens (XWD) of the game view, of the automap and of the
automap after a note "Lab" was typed. The
automap replaces the game screen, so a good part of the window must change
between the two. On the automap screen the canvas is found by its outer
frame (the first drawn row from the top, across the window's middle column),
and the map's background picture must sit centred in the map area at twice
its size (528x424 canvas pixels), with nothing of it elsewhere: drawn through
the interface's 320x200 scale it landed, stretched, in the map's lower right
corner. The map's walls must stand out from that picture, and every label of
the button panel (its switched-off buttons and the compass included) must be
bright enough to read on black. The note line shows the long help text
first, then the short note the player typed (drawn from x 4, about 12 canvas
pixels wide).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from glpicture_check import decode_xwd  # noqa: E402

# The automap canvas (640x480): the map area at (4, 15), 539x449; the
# background picture 264x212 drawn at twice its size in the middle; the
# button panel at (547, 15), 84x449.
CANVAS = (640, 480)
MAP = (4, 15, 539, 449)
PICTURE = (MAP[0] + (MAP[2] - 528) // 2, MAP[1] + (MAP[3] - 424) // 2, 528, 424)
PANEL = (547, 15, 84, 449)


def changed(a, b):
    """The share of sampled pixels that differ between two screens."""
    wa, ha, ra = a
    wb, hb, rb = b
    if (wa, ha) != (wb, hb):
        return 1.0
    samples = [(x, y) for y in range(0, ha, 4) for x in range(0, wa, 4)]
    return sum(1 for x, y in samples if ra[y][x] != rb[y][x]) / float(len(samples))


def canvas_box(screen):
    """The canvas's place on the screen: the box of its outer frame."""
    w, h, rows = screen
    mid = w // 2
    top = next((y for y in range(h) if rows[y][mid] != (0, 0, 0)), None)
    if top is None:
        return None
    colour = rows[top][mid]
    xs = [x for x in range(w) if rows[top][x] == colour]
    ys = [y for y in range(h) if rows[y][xs[0]] == colour]
    return xs[0], ys[0], xs[-1] + 1, ys[-1] + 1


def check_background(screen, problems):
    w, h, rows = screen
    box = canvas_box(screen)
    if box is None:
        problems.append("no automap frame on the screen")
        return
    x0, y0, x1, y1 = box
    sx, sy = (x1 - x0) / float(CANVAS[0]), (y1 - y0) / float(CANVAS[1])

    def at(cx, cy):
        return rows[min(h - 1, int(y0 + (cy + 0.5) * sy))][min(w - 1, int(x0 + (cx + 0.5) * sx))]

    px, py, pw, ph = PICTURE
    # The picture's fill, a little inside its own frame, left of the map's
    # middle where the explored tiles do not reach.
    fill = at(px + 12, py + ph // 2)
    if fill == (0, 0, 0):
        problems.append("no background picture in the middle of the map")
        return
    inside = outside = 0
    for cy in range(MAP[1] + 2, MAP[1] + MAP[3] - 2, 3):
        for cx in range(MAP[0] + 2, MAP[0] + MAP[2] - 2, 3):
            if at(cx, cy) != fill:
                continue
            if px - 2 <= cx < px + pw + 2 and py - 2 <= cy < py + ph + 2:
                inside += 1
            else:
                outside += 1
    if outside:
        problems.append("%d samples of the background's colour outside its centred place" % outside)
    if inside < (pw // 3) * (ph // 3) // 2:
        problems.append("the background picture covers too little of its centred place (%d samples)" % inside)
    # The walls near the player, in the middle of the map, against the
    # picture: light lines on it, not a shade of its own colour.
    walls = 0
    for cy in range(MAP[1] + MAP[3] // 2 - 40, MAP[1] + MAP[3] // 2 + 40):
        for cx in range(MAP[0] + MAP[2] // 2 - 40, MAP[0] + MAP[2] // 2 + 40):
            p = at(cx, cy)
            walls += p[2] > p[0] + 60 and sum(abs(a - b) for a, b in zip(p, fill)) > 200
    if walls < 8:
        problems.append("the map's walls do not stand out from its background (%d canvas pixels)" % walls)


def check_labels(screen, problems):
    """Every drawn pixel of the button panel reads on its black."""
    w, h, rows = screen
    box = canvas_box(screen)
    if box is None:
        return
    x0, y0, x1, y1 = box
    sx, sy = (x1 - x0) / float(CANVAS[0]), (y1 - y0) / float(CANVAS[1])
    px, py, pw, ph = PANEL
    dim = set()
    for y in range(int(y0 + py * sy), int(y0 + (py + ph) * sy)):
        for x in range(int(x0 + px * sx), int(x0 + (px + pw) * sx)):
            p = rows[y][x]
            if p != (0, 0, 0) and max(p) < 100:
                dim.add(p)
    if dim:
        problems.append("the button panel draws in colours too dark to read on black: %s" % sorted(dim))


def note_line_extent(screen):
    """The canvas columns drawn on the note line (rows H - 13 to H - 3)."""
    w, h, rows = screen
    box = canvas_box(screen)
    if box is None:
        return None
    x0, y0, x1, y1 = box
    sx, sy = (x1 - x0) / float(CANVAS[0]), (y1 - y0) / float(CANVAS[1])
    cols = set()
    for cy in range(CANVAS[1] - 13, CANVAS[1] - 2):
        for cx in range(4, CANVAS[0] - 2):
            if rows[int(y0 + (cy + 0.5) * sy)][int(x0 + (cx + 0.5) * sx)] != (0, 0, 0):
                cols.add(cx)
    return (min(cols), max(cols)) if cols else None


def check_note(amap, note, problems):
    help_line, note_line = note_line_extent(amap), note_line_extent(note)
    if help_line is None or help_line[1] < 150:
        problems.append("no help text on the note line before the note (%s)" % (help_line,))
    if note_line is None:
        problems.append("the note line is empty after typing the note")
    elif note_line[0] > 6 or not 8 <= note_line[1] - note_line[0] <= 40:
        problems.append("the note line does not show the short typed note (columns %d to %d)" % note_line)


def main(view_path, map_path, note_path):
    view, amap, note = (decode_xwd(p) for p in (view_path, map_path, note_path))
    problems = []
    share = changed(view, amap)
    if share < 0.2:
        problems.append("the automap did not replace the game view (%.0f%% changed)" % (share * 100))
    check_background(amap, problems)
    check_labels(amap, problems)
    check_note(amap, note, problems)
    for p in problems:
        print("automap_check: %s" % p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
