"""Where a word of the inventory panel is drawn on the screen, read back with
OCR: emailline_find.py PANEL.png "X0 Y0 X1 Y1" WORD. PANEL.png and its box
(screen pixels) are what inventorytext_panel.py writes and prints: the
panel taken back to its own 292 pixels wide, enlarged three times with a
20-pixel margin. Prints the middle of the word's first match (case
ignored) in screen pixels; exits 1 when OCR does not find the word."""
import os
import subprocess
import sys

# inventorytext_panel.py's enlargement and margin.
K, PAD = 3, 20


def main(png, box, word):
    x0, y0, x1, y1 = (int(v) for v in box.split())
    scale = (x1 - x0) / 292.0
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    # The page read as a block of text first; a lone word far from a list's
    # title (a line at the panel's foot) can be left out of that layout, so
    # the page is read again as scattered words.
    for mode in ([], ["--psm", "11"]):
        tsv = subprocess.run(["tesseract", png, "-", *mode, "tsv"], capture_output=True, text=True, env=env).stdout
        for row in tsv.splitlines()[1:]:
            f = row.split("\t")
            if len(f) < 12 or f[11].strip().lower() != word.lower():
                continue
            left, top, width, height = (int(v) for v in f[6:10])
            px = ((left + width / 2.0) - PAD) / K
            py = ((top + height / 2.0) - PAD) / K
            print(int(x0 + px * scale), int(y0 + py * scale))
            return 0
    words = " ".join(r.split("\t")[11] for r in tsv.splitlines()[1:] if len(r.split("\t")) > 11)
    print(f"no \"{word}\" on the panel (read: {words.strip()})")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
