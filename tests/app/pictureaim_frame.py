"""The first framed box below a point of an X screen picture (XWD), as a
player finds the first line of a list of framed lines (the save page's
slots) under its title: pictureaim_frame.py SCREEN x y. Goes down the
column x from y: the box's top edge is the first pixel that stands well
apart from the background there, its bottom edge the next one after the
inside. Prints the box's middle on that column, "x y", in screen pixels;
exits 1 when there is no such box."""
import sys

from pictureaim_find import Screen


def apart(p, q):
    return max(abs(a - b) for a, b in zip(p, q)) > 60


def main(path, x, y):
    screen = Screen(path)
    rows = range(y, screen.height)
    background = screen[y][x]
    top = next((r for r in rows if apart(screen[r][x], background)), None)
    if top is None:
        print("no frame below")
        return 1
    edge = screen[top][x]
    inside = next((r for r in range(top, screen.height) if apart(screen[r][x], edge)), None)
    bottom = None if inside is None else next(
        (r for r in range(inside, screen.height) if apart(screen[r][x], screen[inside][x])), None)
    if bottom is None:
        print("the frame has no bottom edge")
        return 1
    print(x, (top + bottom) // 2)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3])))
