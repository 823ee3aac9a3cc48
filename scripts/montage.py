#!/usr/bin/env python3
"""Lays PNG pictures side by side into one PNG, each scaled down by a whole factor.

    scripts/montage.py OUT.png IN1.png IN2.png ... [--scale N] [--gap PX] [--columns C]

Reads and writes 8-bit RGB or RGBA PNGs (as the game saves them) with the standard library
only. Used for the stage montage in docs/.
"""
import argparse
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, idat, width, height, channels = 8, [], 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(f"{path}: only 8-bit RGB or RGBA PNGs without interlacing are read")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 255
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = prev[i]
                c = prev[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rgb = bytearray(width * 3)
        for x in range(width):
            rgb[x * 3:x * 3 + 3] = line[x * channels:x * channels + 3]
        rows.append(rgb)
        prev = line
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def shrink(width, height, rows, n):
    """Averages n × n blocks."""
    w, h = width // n, height // n
    out = []
    for y in range(h):
        line = bytearray(w * 3)
        src = rows[y * n:(y + 1) * n]
        for x in range(w):
            for c in range(3):
                total = 0
                for r in src:
                    for k in range(n):
                        total += r[(x * n + k) * 3 + c]
                line[x * 3 + c] = total // (n * n)
        out.append(line)
    return w, h, out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("pictures", nargs="+")
    ap.add_argument("--scale", type=int, default=2, help="shrink each picture by this whole factor")
    ap.add_argument("--gap", type=int, default=12, help="pixels between and around the pictures")
    ap.add_argument("--columns", type=int, default=0, help="pictures per row (default: all in one row)")
    ap.add_argument("--background", default="1d3557", help="colour between the pictures, rrggbb")
    a = ap.parse_args()
    tiles = [shrink(*read_png(p), max(1, a.scale)) for p in a.pictures]
    columns = a.columns or len(tiles)
    tw, th = max(t[0] for t in tiles), max(t[1] for t in tiles)
    lines = (len(tiles) + columns - 1) // columns
    width, height = columns * tw + (columns + 1) * a.gap, lines * th + (lines + 1) * a.gap
    bg = bytes.fromhex(a.background)
    rows = [bytearray(bg * width) for _ in range(height)]
    for i, (w, h, tile) in enumerate(tiles):
        ox, oy = a.gap + (i % columns) * (tw + a.gap), a.gap + (i // columns) * (th + a.gap)
        for y in range(h):
            rows[oy + y][ox * 3:(ox + w) * 3] = tile[y]
    write_png(a.out, width, height, rows)
    print(f"{a.out}: {width} x {height}, {len(tiles)} pictures")


if __name__ == "__main__":
    sys.exit(main())
