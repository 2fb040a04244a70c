"""No plain black region in the 3D view: a wall must be told from an opening.

usage: lookround_check.py LEFT TOP RIGHT BOTTOM PICTURE.xwd...
    LEFT..BOTTOM is the 3D view in the screen's pixels. The view is cut into
    cells of 8 x 8 pixels; a cell is black when every pixel of it is (no
    channel above 12). The largest 4-connected patch of black cells in each
    picture must cover at most 1/200 of the view's cells: the dark faces of
    small objects and the soft shadows stay below that, a wall or room left
    undrawn (a strip one tile wide at the far side of the room) does not.
"""
import sys

import glpicture_check as g

CELL = 8


def largest_black_patch(rows, left, top, right, bottom):
    cw, ch = (right - left) // CELL, (bottom - top) // CELL
    black = set()
    for cy in range(ch):
        for cx in range(cw):
            x0, y0 = left + cx * CELL, top + cy * CELL
            if all(max(rows[y][x]) <= 12 for y in range(y0, y0 + CELL) for x in range(x0, x0 + CELL)):
                black.add((cx, cy))
    best, best_box, seen = 0, None, set()
    for start in black:
        if start in seen:
            continue
        seen.add(start)
        todo, size, box = [start], 0, [start[0], start[1], start[0], start[1]]
        while todo:
            cx, cy = todo.pop()
            size += 1
            box = [min(box[0], cx), min(box[1], cy), max(box[2], cx), max(box[3], cy)]
            for n in ((cx + 1, cy), (cx - 1, cy), (cx, cy + 1), (cx, cy - 1)):
                if n in black and n not in seen:
                    seen.add(n)
                    todo.append(n)
        if size > best:
            best, best_box = size, box
    return best, cw * ch, best_box


def main(args):
    left, top, right, bottom = (int(a) for a in args[:4])
    status = 0
    for path in args[4:]:
        _, _, rows = g.decode_xwd(path)
        # A few pixels in from the view's edges: its frame is not the view.
        patch, cells, box = largest_black_patch(rows, left + 4, top + 4, right - 4, bottom - 4)
        where = "" if box is None else " at pixels (%d, %d)-(%d, %d)" % (
            left + 4 + box[0] * CELL, top + 4 + box[1] * CELL,
            left + 4 + (box[2] + 1) * CELL, top + 4 + (box[3] + 1) * CELL)
        print("%s: largest black patch %d of %d cells%s" % (path, patch, cells, where))
        if patch * 200 > cells:
            print("%s: a plain black region in the view" % path)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
