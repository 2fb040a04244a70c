"""Checks the title page of a program started on a WIDTH x HEIGHT screen
with a window size saved on another screen: the page covers the window and
its buttons read (menupicture_check), and the menu lies in the middle of the
window, as the layout places it at that size, not in a box of the old size.
The game's name is read by the run itself (its letters are wider than the
button-frame runs that menupicture_check erases)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from glpicture_check import decode_xwd  # noqa: E402
from menupicture_check import TITLE_WORDS, check  # noqa: E402


def menu_centre(width, height, rows):
    """The middle of what is drawn over the background in the menu's rows
    (below the name), as a fraction of the width."""
    background = rows[height - 1][0]
    left, right = width, -1
    for y in range(height * 3 // 10, height * 9 // 10, 4):
        row = rows[y]
        for x in range(width):
            if sum(abs(a - b) for a, b in zip(row[x], background)) > 60:
                left = min(left, x)
                right = max(right, x)
    return None if right < 0 else (left + right) / 2 / width


def main(width, height, title):
    problems = check(title, width, height, TITLE_WORDS)
    w, h, rows = decode_xwd(title)
    if (w, h) == (width, height):
        centre = menu_centre(w, h, rows)
        if centre is None or abs(centre - 0.5) > 0.03:
            problems.append("the menu is not in the middle of the window (its middle at %s of the width)" % centre)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]))
