#!/usr/bin/env python3
"""Draws the application icon and writes every file made from it:
application/icons/icon-<size>.png (seven sizes), application/icons/app.ico
(the same images as PNG entries) and application/config/window_icon.cpp
(the 16-pixel image as raw RGBA for the window). Run it after changing the
drawing; its outputs are checked in."""
import math
import os
import struct
import zlib

SIZES = [16, 24, 32, 48, 64, 128, 256]
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def inside_rounded(x, y, r):
    # Unit square with corner radius r.
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_tag(x, y, top, pointing_right):
    # An arrow-shaped tag: a bar with a pointed end.
    h = 0.16
    if not (top <= y <= top + h):
        return False
    mid = top + h / 2
    if pointing_right:
        x0, x1 = 0.2, 0.8
        tip = x1 - (abs(y - mid) / (h / 2)) * 0.1
        return x0 <= x <= tip
    x0, x1 = 0.2, 0.8
    tip = x0 + (abs(y - mid) / (h / 2)) * 0.1
    return tip <= x <= x1


def pixel(x, y):
    if not inside_rounded(x, y, 0.22):
        return None
    t = (x + y) / 2
    if inside_tag(x, y, 0.3, True) or inside_tag(x, y, 0.54, False):
        return (0xE8, 0xF4, 0xF2)
    return mix((0x08, 0x25, 0x2B), (0x1F, 0x9D, 0x74), t)


def render(size):
    ss = 4
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(ss):
                for sx in range(ss):
                    c = pixel((px + (sx + 0.5) / ss) / size, (py + (sy + 0.5) / ss) / size)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            n = acc[3]
            if n:
                row += bytes([acc[0] // n, acc[1] // n, acc[2] // n, 255 * n // (ss * ss)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    images = {}
    for size in SIZES:
        rows = render(size)
        images[size] = (rows, png(size, rows))
        with open(os.path.join(ROOT, "application/icons/icon-%d.png" % size), "wb") as f:
            f.write(images[size][1])
    header = struct.pack("<HHH", 0, 1, len(SIZES))
    offset = 6 + 16 * len(SIZES)
    entries, blobs = b"", b""
    for size in SIZES:
        data = images[size][1]
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    with open(os.path.join(ROOT, "application/icons/app.ico"), "wb") as f:
        f.write(header + entries + blobs)
    rgba = b"".join(images[16][0])
    assert len(rgba) == 1024
    lines = []
    for i in range(0, len(rgba), 16):
        lines.append("    " + ", ".join("0x%02x" % b for b in rgba[i:i + 16]) + ",")
    with open(os.path.join(ROOT, "application/config/window_icon.cpp"), "w") as f:
        f.write("// Written by scripts/make_icons.py from the application icon; do not edit.\n")
        f.write('#include "application/config/window_icon.h"\n\n')
        f.write("namespace reelwright::config {\nnamespace {\n\n")
        f.write("constexpr std::array<std::uint8_t, 1024> kIcon16 = {\n")
        f.write("\n".join(lines) + "\n};\n\n}  // namespace\n\n")
        f.write("std::span<const std::uint8_t, 1024> window_icon_rgba() { return kIcon16; }\n\n")
        f.write("}  // namespace reelwright::config\n")


if __name__ == "__main__":
    main()
