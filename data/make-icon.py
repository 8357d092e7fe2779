#!/usr/bin/env python3
"""Draws the program's 32 x 32 icon, data/mossbright.png: a moss-green
rounded tile with three indicator dots, one per network, lit bright like the
status images the program shows. Run it again after changing the drawing."""
import struct
import zlib
from pathlib import Path

SIZE = 32


def inside_rounded(x, y, r=6):
    lo, hi = r, SIZE - 1 - r
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def pixel(x, y):
    if not inside_rounded(x, y):
        return (0, 0, 0, 0)
    # Tile: a vertical moss gradient with a dark rim.
    edge = not (inside_rounded(x - 1, y) and inside_rounded(x + 1, y)
                and inside_rounded(x, y - 1) and inside_rounded(x, y + 1))
    if edge:
        return (28, 62, 30, 255)
    t = y / (SIZE - 1)
    base = (int(96 - 40 * t), int(160 - 50 * t), int(72 - 30 * t), 255)
    # Three dots on a row: ICQ, Yahoo! Japan, Odigo.
    for cx, colour in ((8.5, (255, 214, 64)), (16, (120, 236, 255)), (23.5, (255, 140, 200))):
        d2 = (x - cx) ** 2 + (y - 19) ** 2
        if d2 <= 12:
            hl = (x - cx + 1.2) ** 2 + (y - 17.8) ** 2 <= 2
            return (255, 255, 255, 255) if hl else colour + (255,)
        if d2 <= 18:
            return (20, 44, 22, 255)
    # A small bright sprout above the dots.
    if 14 <= x <= 17 and 6 <= y <= 12 and abs((x - 15.5) - (y - 9) * 0.3) < 1.2:
        return (214, 255, 170, 255)
    if 9 <= y <= 11 and 11 <= x <= 20 and abs(y - (9 + abs(x - 15.5) * 0.35)) < 0.8:
        return (214, 255, 170, 255)
    return base


def png(width, height, rows):
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
Path(__file__).with_name("mossbright.png").write_bytes(png(SIZE, SIZE, rows))
