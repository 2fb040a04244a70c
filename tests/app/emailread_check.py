"""The e-mail on the MFD and in the reader, from pictures of the X screen
taken before it was dropped on the left MFD, after, and with the reader's
first and second pages over the inventory panel. Areas are given in the
window's 640 x 480 layout units: the left MFD's screen (16..164 by
333..473) and the inventory panel (174..460 by 350..440). The MFD must
change where the message's picture and headings are drawn, the panel must
change when the first page shows, and the second page must differ from the
first.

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


def main():
    w, h, before = g.decode_xwd(sys.argv[1])
    _, _, mfd = g.decode_xwd(sys.argv[2])
    _, _, page1 = g.decode_xwd(sys.argv[3])
    _, _, page2 = g.decode_xwd(sys.argv[4])
    on_mfd = changed(before, mfd, MFD, w, h)
    first = changed(mfd, page1, PANEL, w, h)
    second = changed(page1, page2, PANEL, w, h)
    print(f"MFD: {on_mfd} pixels changed; panel: {first} for page 1, {second} from page 1 to 2")
    ok = on_mfd >= 2000 and first >= 2000 and second >= 500
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
