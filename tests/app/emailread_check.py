"""The e-mail on the MFD and in the reader, from pictures of the X screen
taken before it was dropped on the left MFD, after, and with the reader's
first and second pages over the inventory panel. Areas are given in the
window's 640 x 480 layout units: the left MFD's screen (16..164 by
333..473) and the inventory panel (174..460 by 350..440). The MFD must
change where the message's picture and headings are drawn, the panel must
change when the first page shows, and the second page must differ from the
first. On the first page the words stand a space apart: in each whole line
of text no gap between letters is wider than 0.6 of the line's height (a
space is about a quarter of it; words placed by one font's widths and drawn
in another's showed gaps of twice that and more).

usage: emailread_check.py BEFORE.xwd MFD.xwd PAGE1.xwd PAGE2.xwd
"""
import sys

import glpicture_check as g

MFD = (16, 333, 164, 473)
PANEL = (174, 350, 460, 440)


def changed(a, b, area, w, h):
    x0, y0, x1, y1 = (int(area[0] * w / 640), int(area[1] * h / 480), int(area[2] * w / 640),
                      int(area[3] * h / 480))
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if tuple(a[y][x][:3]) != tuple(b[y][x][:3]))


def widest_word_gaps(picture, area, w, h):
    """The widest gap between inked columns of each whole text line in the
    area, with the line's height: ink is any colour but the area's commonest
    (the panel's black) and white (the pointer)."""
    x0, y0, x1, y1 = (int(area[0] * w / 640), int(area[1] * h / 480), int(area[2] * w / 640),
                      int(area[3] * h / 480))
    colours = {}
    for y in range(y0, y1):
        for x in range(x0, x1):
            c = tuple(picture[y][x][:3])
            colours[c] = colours.get(c, 0) + 1
    black = max(colours, key=colours.get)

    def ink(x, y):
        c = tuple(picture[y][x][:3])
        return c != black and c != (255, 255, 255)

    lines, y = [], y0
    while y < y1:
        if any(ink(x, y) for x in range(x0, x1)):
            top = y
            while y < y1 and any(ink(x, y) for x in range(x0, x1)):
                y += 1
            lines.append((top, y))
        y += 1
    tallest = max((b - a for a, b in lines), default=0)
    out = []
    for a, b in lines:
        if b - a < 0.8 * tallest:
            continue  # a line cut at the panel's edge
        cols = [x for x in range(x0, x1) if any(ink(x, yy) for yy in range(a, b))]
        widest = max((q - p - 1 for p, q in zip(cols, cols[1:])), default=0)
        out.append((widest, b - a))
    return out


def main():
    w, h, before = g.decode_xwd(sys.argv[1])
    _, _, mfd = g.decode_xwd(sys.argv[2])
    _, _, page1 = g.decode_xwd(sys.argv[3])
    _, _, page2 = g.decode_xwd(sys.argv[4])
    on_mfd = changed(before, mfd, MFD, w, h)
    first = changed(mfd, page1, PANEL, w, h)
    second = changed(page1, page2, PANEL, w, h)
    print(f"MFD: {on_mfd} pixels changed; panel: {first} for page 1, {second} from page 1 to 2")
    lines = widest_word_gaps(page1, PANEL, w, h)
    wide = [f"{gap} px in a line {height} px high" for gap, height in lines if gap > 0.6 * height]
    print(f"page 1: {len(lines)} whole lines, widest gaps {[gap for gap, _ in lines]}")
    if wide:
        print("words too far apart: " + "; ".join(wide))
    ok = on_mfd >= 2000 and first >= 2000 and second >= 500 and len(lines) >= 3 and not wide
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
