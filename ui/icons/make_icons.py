#!/usr/bin/env python3
"""Draws the program's icon and writes it beside this script:
vimorel-<size>.png for the window's title bar (a Qt resource) and vimorel.ico
for the Windows programs' resources (16 to 48 as bitmaps, 256 as PNG, as
Windows expects them).

The drawing: two people, one behind the other (an account entered twice), on
a blue tile. Plain Python, no package: each size is drawn from the shapes,
8 x 8 samples a pixel, so that the small ones stay sharp. The output is the
same bytes at every run: run it again after changing the drawing, and commit
what it writes.

    python3 ui/icons/make_icons.py
"""

import os
import struct
import zlib

SIZES = (16, 24, 32, 48, 256)
HERE = os.path.dirname(os.path.abspath(__file__))

TILE_TOP = (0x2B, 0x74, 0xC4)
TILE_BOTTOM = (0x17, 0x4A, 0x8C)
BACK_PERSON = (0xA8, 0xC8, 0xEE)
FRONT_PERSON = (0xFF, 0xFF, 0xFF)


def rounded_square(x, y, margin, radius):
    """True inside the square [margin, 1 - margin] with rounded corners."""
    lo, hi = margin + radius, 1 - margin - radius
    cx, cy = min(max(x, lo), hi), min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius**2 and margin <= x <= 1 - margin and margin <= y <= 1 - margin


def person(x, y, cx, cy, grow=0.0):
    """A head and shoulders, the head's centre at (cx, cy); grow widens the
    outline (for the gap between the two people)."""
    head = (x - cx) ** 2 + (y - cy) ** 2 <= (0.125 + grow) ** 2
    body_cy = cy + 0.40
    rx, ry = 0.235 + grow, 0.22 + grow
    # Rounded on top, then straight down to the tile's edge, which cuts them.
    if y <= body_cy:
        shoulders = ((x - cx) / rx) ** 2 + ((y - body_cy) / ry) ** 2 <= 1
    else:
        shoulders = abs(x - cx) <= rx
    return head or shoulders


def colour_at(x, y):
    """(r, g, b, a) of the drawing at (x, y) of the unit square, y downwards."""
    if not rounded_square(x, y, 0.03, 0.19):
        return (0, 0, 0, 0)
    t = (y - 0.03) / 0.94
    colour = tuple(round(a + (b - a) * t) for a, b in zip(TILE_TOP, TILE_BOTTOM))
    front = (0.60, 0.40)
    back = (0.39, 0.29)
    if person(x, y, *front):
        colour = FRONT_PERSON
    elif person(x, y, *back) and not person(x, y, *front, grow=0.045):
        colour = BACK_PERSON
    return colour + (255,)


def draw(size, samples=8):
    """Rows of (r, g, b, a), each pixel the mean of samples x samples points."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    r, g, b, a = colour_at((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (samples * samples)
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(c / acc[3]) for c in acc[:3]) + (round(alpha),))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico_bitmap(rows):
    """A 32-bit icon bitmap: its header, the pixels bottom-up in BGRA, then
    the 1-bit mask (set where the pixel is transparent)."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + pixels + mask


def ico(images):
    """images: (size, rows) pairs; the 256 one is stored as PNG."""
    entries, data = b"", b""
    offset = 6 + 16 * len(images)
    for size, rows in images:
        body = png(rows) if size >= 256 else ico_bitmap(rows)
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(body), offset + len(data))
        data += body
    return struct.pack("<HHH", 0, 1, len(images)) + entries + data


def main():
    images = []
    for size in SIZES:
        rows = draw(size, samples=8 if size <= 48 else 4)
        images.append((size, rows))
        with open(os.path.join(HERE, "vimorel-%d.png" % size), "wb") as out:
            out.write(png(rows))
    with open(os.path.join(HERE, "vimorel.ico"), "wb") as out:
        out.write(ico(images))


if __name__ == "__main__":
    main()
