"""Checks the screens of the automap run (automap.sh).

Arguments: the automap canvas's width and height, and the run's folder with
the X screens (XWD) view (the game view), map (the automap after the walk,
zoom 3), zoomin (zoom 4), note (a note "Lab" typed two tiles west of the
player), scan (the Scan button clicked) and zoomout (zoom 2).

The automap replaces the game screen and fills the whole window: its outer
frame runs along the window's four edges. The map's background picture sits
centred in the map area at twice its size, with nothing of it elsewhere. The
walls of the tiles the player walked stand out from it, along the walk (five
tiles and more, east of the player's arrow), and their drawn length follows
the zoom: twice as long at zoom 4, half at zoom 2. Every label of the button
panel is bright enough to read on black. The note line shows the long help
text first, then the short note the player typed, whose mark lies where the
map was clicked; Scan draws the scan ring and leaves the note line as it was
(no new note begun).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from glpicture_check import decode_xwd  # noqa: E402


class Screen:
    """An X screen with the automap canvas stretched over it."""

    def __init__(self, path, cw, ch):
        self.w, self.h, self.rows = decode_xwd(path)
        self.cw, self.ch = cw, ch
        self.sx, self.sy = self.w / float(cw), self.h / float(ch)

    def at(self, cx, cy):
        """The colour of canvas pixel (cx, cy), taken at its middle."""
        x = min(self.w - 1, int((cx + 0.5) * self.sx))
        y = min(self.h - 1, int((cy + 0.5) * self.sy))
        return self.rows[y][x]


def changed(a, b):
    """The share of sampled pixels that differ between two screens."""
    if (a.w, a.h) != (b.w, b.h):
        return 1.0
    samples = [(x, y) for y in range(0, a.h, 4) for x in range(0, a.w, 4)]
    return sum(1 for x, y in samples if a.rows[y][x] != b.rows[y][x]) / float(len(samples))


def check_fills_window(s, problems):
    """The canvas's outer frame lies on the window's edges, all round."""
    edges = {
        "top": [(x, 0) for x in range(s.w // 8, s.w, s.w // 8)],
        "bottom": [(x, s.h - 1) for x in range(s.w // 8, s.w, s.w // 8)],
        "left": [(0, y) for y in range(s.h // 8, s.h, s.h // 8)],
        "right": [(s.w - 1, y) for y in range(s.h // 8, s.h, s.h // 8)],
    }
    frame = s.rows[0][s.w // 2]
    if frame == (0, 0, 0):
        problems.append("no frame on the window's top edge")
        return
    for name, points in edges.items():
        off = [p for p in points if s.rows[p[1]][p[0]] != frame]
        if off:
            problems.append("the map's frame is not on the window's %s edge at %s" % (name, off[:3]))


def map_area(s):
    return 4, 15, s.cw - 101, s.ch - 31


def check_background(s, problems):
    mx, my, mw, mh = map_area(s)
    pw, ph = 528, 424
    px, py = mx + (mw - pw) // 2, my + (mh - ph) // 2
    # The picture's fill, a little inside its own frame, left of the map's
    # middle where the walked tiles do not reach.
    fill = s.at(px + 12, my + mh // 2)
    if fill == (0, 0, 0):
        problems.append("no background picture in the middle of the map")
        return None
    inside = outside = 0
    for cy in range(my + 2, my + mh - 2, 3):
        for cx in range(mx + 2, mx + mw - 2, 3):
            if s.at(cx, cy) != fill:
                continue
            if px - 2 <= cx < px + pw + 2 and py - 2 <= cy < py + ph + 2:
                inside += 1
            else:
                outside += 1
    if outside:
        problems.append("%d samples of the background's colour outside its centred place" % outside)
    seen_h = min(ph, mh)
    if inside < (pw // 3) * (seen_h // 3) // 2:
        problems.append("the background picture covers too little of its centred place (%d samples)" % inside)
    return fill


def wall_extent(s, fill):
    """Canvas columns of the wall lines within three rows of tiles (at
    zoom 4) of the map's middle: (first, last) or None."""
    mx, my, mw, mh = map_area(s)
    cols = []
    for cy in range(my + mh // 2 - 48, my + mh // 2 + 48):
        for cx in range(mx + 2, mx + mw - 2):
            p = s.at(cx, cy)
            if p[2] > p[0] + 60 and sum(abs(a - b) for a, b in zip(p, fill)) > 200:
                cols.append(cx)
    return (min(cols), max(cols)) if len(cols) >= 8 else None


def check_walls_and_zoom(shots, fill, problems):
    mid = 4 + (shots["map"].cw - 101) // 2
    extents = {}
    for name, zoom in (("map", 3), ("zoomin", 4), ("zoomout", 2)):
        e = wall_extent(shots[name], fill)
        if e is None:
            problems.append("no walls stand out on the map at zoom %d" % zoom)
            return
        extents[name] = e
    first, last = extents["map"]
    # The walk went west five tiles and more from the start: the walls of
    # the tiles beside it reach that far east of the player (8 pixels a
    # tile), whom the map follows.
    if last - mid < 5 * 8:
        problems.append("the walls drawn reach only %d pixels east of the player" % (last - mid))
    length = float(last - first)
    for name, want in (("zoomin", 2.0), ("zoomout", 0.5)):
        a, b = extents[name]
        ratio = (b - a) / length
        if not want * 0.8 <= ratio <= want * 1.2:
            problems.append("%s draws the walls %.2f times as long as zoom 3, not %.1f" % (name, ratio, want))


def check_labels(s, problems):
    """Every drawn pixel of the button panel reads on its black."""
    dim = set()
    for cy in range(15, s.ch - 16):
        for cx in range(s.cw - 93, s.cw - 9):
            p = s.at(cx, cy)
            if p != (0, 0, 0) and max(p) < 100:
                dim.add(p)
    if dim:
        problems.append("the button panel draws in colours too dark to read on black: %s" % sorted(dim))


def note_line(s):
    """The canvas pixels of the note line (rows H - 13 to H - 3)."""
    return [[s.at(cx, cy) for cx in range(4, s.cw - 2)] for cy in range(s.ch - 13, s.ch - 2)]


def note_line_extent(s):
    cols = set()
    for row in note_line(s):
        cols.update(4 + i for i, p in enumerate(row) if p != (0, 0, 0))
    return (min(cols), max(cols)) if cols else None


def check_note(shots, problems):
    help_line, typed = note_line_extent(shots["map"]), note_line_extent(shots["note"])
    if help_line is None or help_line[1] < 150:
        problems.append("no help text on the note line before the note (%s)" % (help_line,))
    if typed is None:
        problems.append("the note line is empty after typing the note")
    elif typed[0] > 6 or not 8 <= typed[1] - typed[0] <= 40:
        problems.append("the note line does not show the short typed note (columns %d to %d)" % typed)
    # The note's mark, where the map was clicked (two tiles west of the
    # player at zoom 4).
    s, before = shots["note"], shots["zoomin"]
    x0, y0 = 4 + (s.cw - 101) // 2 - 32, 15 + (s.ch - 31) // 2
    marked = 0
    for cy in range(y0 - 12, y0 + 13):
        for cx in range(x0 - 12, x0 + 13):
            p = s.at(cx, cy)
            marked += p != before.at(cx, cy) and p[1] > p[0] + 20 and p[1] > p[2] + 20
    if marked < 20:
        problems.append("no note mark where the map was clicked (%d pixels)" % marked)


def check_scan(shots, problems):
    s, before = shots["scan"], shots["note"]
    mx, my, mw, mh = map_area(s)
    ring = 0
    for cy in range(my, my + mh, 2):
        for cx in range(mx, mx + mw, 2):
            # Away from the player and the note: the ring alone.
            if abs(cx - (mx + mw // 2)) + abs(cy - (my + mh // 2)) > 80 and s.at(cx, cy) != before.at(cx, cy):
                ring += 1
    if ring < 50:
        problems.append("Scan drew no scan ring (%d changed samples)" % ring)
    if note_line(s) != note_line(before):
        problems.append("Scan changed the note line (a note begun?)")


def main(cw, ch, folder):
    cw, ch = int(cw), int(ch)
    names = ("view", "map", "zoomin", "note", "scan", "zoomout")
    shots = {n: Screen(os.path.join(folder, n + ".xwd"), cw, ch) for n in names}
    problems = []
    share = changed(shots["view"], shots["map"])
    if share < 0.2:
        problems.append("the automap did not replace the game view (%.0f%% changed)" % (share * 100))
    check_fills_window(shots["map"], problems)
    fill = check_background(shots["map"], problems)
    if fill is not None:
        check_walls_and_zoom(shots, fill, problems)
    check_labels(shots["map"], problems)
    check_note(shots, problems)
    check_scan(shots, problems)
    for p in problems:
        print("automap_check: %s" % p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
