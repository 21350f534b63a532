#!/usr/bin/env python3
"""Draws the bitmap of the default logo: a chomping figure about to eat a row
of pellets, 78 x 64 dots (39 x 16 braille characters).

    tools/draw_pacman.py > tools/art/pacman_default.bitmap
"""
import math

WIDTH, HEIGHT = 78, 64
CX, CY, RADIUS = 30.5, 32.0, 30.0
MOUTH_HALF_ANGLE = math.radians(36)
EYE = (33.5, 15.0, 4.4)
PELLETS = [(50.5, 32.0, 3.4), (62.5, 32.0, 3.4), (74.5, 32.0, 3.4)]


def inside_body(x, y):
    dx, dy = x - CX, y - CY
    if dx * dx + dy * dy > RADIUS * RADIUS:
        return False
    # The mouth: a wedge opening to the right from a point just left of the centre.
    angle = math.atan2(dy, dx - (-3.0))
    if dx > -3.0 and abs(angle) < MOUTH_HALF_ANGLE:
        return False
    ex, ey, er = EYE
    if (x - ex) ** 2 + (y - ey) ** 2 <= er * er:
        return False
    return True


def inside_pellet(x, y):
    return any((x - px) ** 2 + (y - py) ** 2 <= r * r for px, py, r in PELLETS)


def main():
    for row in range(HEIGHT):
        y = row + 0.5
        print("".join("#" if inside_body(col + 0.5, y) or inside_pellet(col + 0.5, y) else "." for col in range(WIDTH)))


if __name__ == "__main__":
    main()
