#!/usr/bin/env python3
"""Draws the background pictures the skin picker offers (skin/common/*.png).

Each is the main window's size, 800 x 572: a dark base gradient with soft
glows, so the panels stay readable on top. Pure Python (zlib and struct), so
the pictures can be made again anywhere:

    tools/skin_backgrounds.py skin/common
"""
import math
import os
import struct
import sys
import zlib

W, H = 800, 572


def rgb(hexcolour):
    v = int(hexcolour.lstrip("#"), 16)
    return ((v >> 16) & 255, (v >> 8) & 255, v & 255)


# name: (top colour, bottom colour, [(glow colour, x, y, radius, strength)], stripes)
PICTURES = {
    "background": ("#16181F", "#111318", [("#E8304A", 760, -60, 460, 0.10), ("#2A3550", 0, 620, 520, 0.16)], False),
    "skin_1": ("#101828", "#090C13", [("#2F6BFF", 120, 560, 560, 0.26), ("#00B4FF", 820, -40, 380, 0.10)], False),
    "skin_2": ("#0C1517", "#080C0E", [("#1FC8A0", 250, -80, 520, 0.22), ("#3A7BFF", 820, 600, 480, 0.16)], False),
    "skin_3": ("#171010", "#0D0909", [("#FF6A2A", 660, 600, 560, 0.28), ("#E8304A", -40, -40, 360, 0.12)], False),
    "skin_4": ("#15101F", "#0B0912", [("#9B4DFF", 400, -120, 560, 0.26), ("#E8304A", 820, 600, 420, 0.14)], False),
    "skin_5": ("#1B1D22", "#121317", [("#8A93A6", 800, 0, 520, 0.08)], True),
}


def pixel(spec, x, y):
    top, bottom, glows, stripes = spec
    t = y / (H - 1)
    c = [top[i] + (bottom[i] - top[i]) * t for i in range(3)]
    for colour, gx, gy, radius, strength in glows:
        d = math.hypot(x - gx, y - gy) / radius
        if d < 1.0:
            a = strength * (1.0 - d) ** 2
            c = [c[i] + (colour[i] - c[i]) * a for i in range(3)]
    if stripes and (x + y) % 28 < 2:
        c = [v + 5 for v in c]
    return bytes(max(0, min(255, int(round(v)))) for v in c)


def png(rows):
    raw = bytearray()
    for row in rows:
        raw.append(1)  # Sub filter: smooth gradients compress well
        prev = b"\0\0\0"
        for i in range(0, len(row), 3):
            px = row[i:i + 3]
            raw += bytes((px[k] - prev[k]) & 255 for k in range(3))
            prev = px

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for name, (top, bottom, glows, stripes) in PICTURES.items():
        spec = (rgb(top), rgb(bottom), [(rgb(c), x, y, r, s) for c, x, y, r, s in glows], stripes)
        rows = [b"".join(pixel(spec, x, y) for x in range(W)) for y in range(H)]
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(png(rows))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "skin/common")
