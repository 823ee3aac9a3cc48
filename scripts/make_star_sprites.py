#!/usr/bin/env python3
"""Draws the review dialog's two star sprites: data/ui/star.png (a filled star) and
data/ui/star_outline.png (its outline), white on transparent, 128 x 128, so that the dialog
tints them. Plain Python: a five-pointed star, 4 x 4 samples per pixel."""
import math
import os
import struct
import zlib

SIZE = 128
SAMPLES = 4
OUTER, INNER = 0.47, 0.2
OUTLINE = 0.055  # width of the outline, in sprite sizes


def star_polygon():
    pts = []
    for i in range(10):
        r = OUTER if i % 2 == 0 else INNER
        a = math.pi / 2 + i * math.pi / 5
        pts.append((0.5 + r * math.cos(a), 0.52 - r * math.sin(a)))
    return pts


def inside(poly, x, y):
    hit = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def edge_distance(poly, x, y):
    best = 1e9
    for i in range(len(poly)):
        ax, ay = poly[i]
        bx, by = poly[(i + 1) % len(poly)]
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        best = min(best, math.hypot(x - px, y - py))
    return best


def coverage(poly, filled):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # PNG filter: none
        for px in range(SIZE):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / SIZE
                    y = (py + (sy + 0.5) / SAMPLES) / SIZE
                    if filled:
                        hits += inside(poly, x, y)
                    else:
                        hits += inside(poly, x, y) and edge_distance(poly, x, y) < OUTLINE
            a = round(255 * hits / (SAMPLES * SAMPLES))
            row += bytes([255, 255, 255, a])
        rows.append(bytes(row))
    return b"".join(rows)


def write_png(path, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "ui")
    os.makedirs(out, exist_ok=True)
    poly = star_polygon()
    write_png(os.path.join(out, "star.png"), coverage(poly, True))
    write_png(os.path.join(out, "star_outline.png"), coverage(poly, False))


if __name__ == "__main__":
    main()
