"""A new message on the message line, caught in the X screen as a player
sees it: the line shows a message for about four seconds, less than a
busy machine may leave between two steps of a run, so the screen is
watched from before the action on.

  pictureaim_message.py SCREEN x0 y0 x1 y1 OUT PID

What the line (the part x0 y0 x1 y1 of the screen) shows at the start is
the mark; the file OUT.ready then tells the caller that the action may
go. The screen is read every few milliseconds until its line holds a
message it did not hold at the mark: ink unlike the marked ink, or any
ink once the line was seen empty (the same text given again after the old
one went), the same in two reads in a row (no frame half written). The
line is then watched a little longer: one action may give two messages in
a few frames (a double click's first click looks at the thing, its second
uses it), and the last of them is the action's. That screen is copied to
OUT (exit 0). Exit 2 when the process PID has ended,
1 after half an hour without a message.

SCREEN is Xvfb's screen file (a 24-bit ZPixmap of 32-bit pixels). Ink is
what stands well apart from the part's commonest colour (the HUD behind
the line), as pictureaim_words.py reads it."""
import collections
import os
import struct
import sys
import time

# Fewer pixels of ink than this: an empty line (a speck of noise at most).
EMPTY = 12
# Pixels whose ink differs from the mark's: a line that shows another text.
CHANGED = 12
LIMIT = 1800
# Seconds a caught message must stand before it is the action's.
SETTLE = 0.5


class Part:
    def __init__(self, path, x0, y0, x1, y1):
        self.path = path
        with open(path, "rb") as f:
            head = struct.unpack(">25I", f.read(100))
        if head[3] != 24 or head[11] != 32:
            raise ValueError("unexpected XWD kind")
        width, self.line = head[4], head[12]
        self.start = head[0] + head[19] * 12 + y0 * self.line
        self.rows = max(0, y1 - y0)
        self.x0, self.x1 = 4 * x0, 4 * min(x1, width)

    def read(self):
        """The part's rows, as raw bytes."""
        with open(self.path, "rb") as f:
            f.seek(self.start)
            block = f.read(self.rows * self.line)
        return b"".join(block[y * self.line + self.x0:y * self.line + self.x1] for y in range(self.rows))


def ink(raw, width):
    """The (x, y) of the part's ink, x counted in bytes."""
    words = [raw[i:i + 3] for i in range(0, len(raw), 4)]
    count = collections.Counter(words)
    if not count:
        return set()
    base = max(count, key=count.get)
    far = {w: max(abs(a - b) for a, b in zip(w, base)) > 60 for w in count}
    return {divmod(i, width) for i, w in enumerate(words) if far[w]}


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def main(screen, x0, y0, x1, y1, out, pid):
    part = Part(screen, int(x0), int(y0), int(x1), int(y1))
    width = max(1, int(x1) - int(x0))
    raw = part.read()
    marked = ink(raw, width)
    with open(out + ".ready", "w"):
        pass
    emptied = len(marked) < EMPTY
    seen = raw
    candidate = None
    caught = None  # (raw, screen bytes, when)
    end = time.monotonic() + LIMIT
    while time.monotonic() < end:
        time.sleep(0.03)
        raw = part.read()
        if caught and time.monotonic() - caught[2] >= SETTLE:
            with open(out + ".part", "wb") as f:
                f.write(caught[1])
            os.replace(out + ".part", out)
            return 0
        if raw == candidate and (not caught or raw != caught[0]):
            with open(screen, "rb") as f:
                caught = (raw, f.read(), time.monotonic())
            candidate = None
            continue
        candidate = None
        if not running(int(pid)):
            if caught:
                with open(out + ".part", "wb") as f:
                    f.write(caught[1])
                os.replace(out + ".part", out)
                return 0
            return 2
        if raw == seen:
            continue
        seen = raw
        now = ink(raw, width)
        if len(now) < EMPTY:
            emptied = True
        elif emptied or len(now ^ marked) >= CHANGED or caught:
            candidate = raw
    return 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
