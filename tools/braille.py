#!/usr/bin/env python3
"""Turns a text bitmap into braille art, 2 x 4 dots per character.

The bitmap has one row per line: "#" is a raised dot, any other character a
blank one. Its width must be even and its height a multiple of 4. Every output
line ends with a line feed; a cell without dots is U+2800.

    tools/braille.py tools/art/pacman_default.bitmap > src/ui/art/pacman_default.txt
"""
import sys

# Dot numbers of a braille cell by (row, column), as bit positions above U+2800.
DOT_BITS = [[0, 3], [1, 4], [2, 5], [6, 7]]


def to_braille(rows):
    width = len(rows[0])
    if any(len(r) != width for r in rows) or width % 2 or len(rows) % 4:
        raise SystemExit("bitmap must be a rectangle of even width and a height divisible by 4")
    lines = []
    for top in range(0, len(rows), 4):
        cells = []
        for left in range(0, width, 2):
            code = 0x2800
            for dy in range(4):
                for dx in range(2):
                    if rows[top + dy][left + dx] == "#":
                        code |= 1 << DOT_BITS[dy][dx]
            cells.append(chr(code))
        lines.append("".join(cells))
    return lines


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        rows = [line.rstrip("\n") for line in f if line.strip("\n")]
    sys.stdout.write("".join(line + "\n" for line in to_braille(rows)))


if __name__ == "__main__":
    main()
