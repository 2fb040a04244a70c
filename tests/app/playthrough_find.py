"""Where an object of the demo's flat green art is drawn in a part of an X
screen picture (XWD): playthrough_find.py SCREEN.xwd x0 y0 x1 y1 [MIN], the
part in the screen's pixels. Prints the middle of the largest patch of
green found there, in the screen's pixels, or nothing when it has fewer than
MIN pixels (40 when not given)."""
import sys

from glpicture_check import decode_xwd


def main(path, x0, y0, x1, y1, least=40):
    _, _, rows = decode_xwd(path)
    green = set()
    for sy in range(y0, y1):
        row = rows[sy]
        for sx in range(x0, x1):
            r, g, b = row[sx][:3]
            if g > r + 40 and g > b + 40:
                green.add((sx, sy))
    # The largest patch of touching green pixels: the object, not the thin
    # lines of the view's cursor.
    best = []
    while green:
        todo = [green.pop()]
        patch = []
        while todo:
            x, y = todo.pop()
            patch.append((x, y))
            for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if n in green:
                    green.remove(n)
                    todo.append(n)
        if len(patch) > len(best):
            best = patch
    if len(best) < least:
        return
    # The middle of the patch's box, where the object stands (its art may
    # have holes there, but the game finds objects by their place, not by
    # their pixels).
    xs = [p[0] for p in best]
    ys = [p[1] for p in best]
    print((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)


if __name__ == "__main__":
    main(sys.argv[1], *(int(v) for v in sys.argv[2:7]))
