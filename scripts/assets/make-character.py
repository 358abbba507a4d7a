#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws Mervo's own talking character "Pip" (a round blue owl) as a PNG with alpha and writes its
character file into MsAgent/Chars/."""
import math
import struct
import sys
import zlib
from pathlib import Path

W, H = 96, 112


def inside_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def pixel(x, y):
    """The colour (r, g, b, a) at one pixel, from the back of the picture to the front."""
    colour = (0, 0, 0, 0)
    # Ear tufts.
    for side in (-1, 1):
        tx, ty = 48 + side * 26, 22
        if abs(x - tx) + (y - ty) * 0.8 < 12 and y < 34 and y > 8:
            colour = (40, 80, 160, 255)
    # Body and belly.
    if inside_ellipse(x, y, 48, 62, 38, 44):
        colour = (60, 110, 200, 255)
    if inside_ellipse(x, y, 48, 78, 24, 26):
        colour = (200, 220, 250, 255)
        if (y - 70) % 8 == 0 and inside_ellipse(x, y, 48, 80, 18, 18):
            colour = (150, 175, 220, 255)
    # Eyes: white, iris, a light spot.
    for side in (-1, 1):
        ex, ey = 48 + side * 15, 46
        if inside_ellipse(x, y, ex, ey, 13, 13):
            colour = (255, 255, 255, 255)
        if inside_ellipse(x, y, ex + side * 2, ey + 1, 6, 6):
            colour = (30, 30, 40, 255)
        if inside_ellipse(x, y, ex + side * 2 - 2, ey - 2, 2, 2):
            colour = (255, 255, 255, 255)
    # Beak.
    if 56 <= y <= 66 and abs(x - 48) <= (66 - y) * 0.6:
        colour = (245, 170, 40, 255)
    # Feet.
    for side in (-1, 1):
        if inside_ellipse(x, y, 48 + side * 14, 105, 8, 4):
            colour = (245, 170, 40, 255)
    return colour


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


CHARACTER = """; Mervo talking character: the picture beside this file and the voice it speaks with.
[Character]
Name=Pip
Picture=Pip.png
Locale=en_US
Voice=
Rate=0
Pitch=0.1
"""

if __name__ == "__main__":
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "MsAgent" / "Chars")
    folder.mkdir(parents=True, exist_ok=True)
    rows = [[pixel(x, y) for x in range(W)] for y in range(H)]
    (folder / "Pip.png").write_bytes(png(W, H, rows))
    (folder / "Pip.acs").write_text(CHARACTER)
    print(folder / "Pip.png")
