#!/usr/bin/env python3
"""Writes the pictures of the internal pages (run by hand; the files are kept in git)."""
import struct

def gif(width, height, palette, pixels):
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0)
    pal = list(palette) + [(0, 0, 0)] * (256 - len(palette))
    out += b"".join(bytes(c) for c in pal)
    out += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + bytes([8])
    # Uncompressed LZW: 9-bit literal codes with a clear code before the table grows.
    codes, bits, nbits, data = [256], 0, 0, bytearray()
    for i, p in enumerate(pixels):
        if i and i % 254 == 0:
            codes.append(256)
        codes.append(p)
    codes.append(257)
    for c in codes:
        bits |= c << nbits
        nbits += 9
        while nbits >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        data.append(bits & 0xFF)
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + bytes(chunk)
    return out + b"\x00;"

def inside(poly, x, y):
    n, c = len(poly), False
    for i in range(n):
        x1, y1 = poly[i]; x2, y2 = poly[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            c = not c
    return c

def bmp24(size, colour_at):
    rows = b""
    for y in range(size - 1, -1, -1):
        row = b"".join(bytes(reversed(colour_at(x, y))) for x in range(size))
        rows += row + b"\x00" * ((4 - len(row) % 4) % 4)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return header + info + rows

def ico4(colour_index, palette):
    size = 16
    xor = b""
    for y in range(size - 1, -1, -1):
        row = bytearray()
        for x in range(0, size, 2):
            row.append((colour_index(x, y) << 4) | colour_index(x + 1, y))
        xor += bytes(row)
    andmask = b"\x00" * (4 * size)
    pal = b"".join(bytes([b, g, r, 0]) for (r, g, b) in palette) + b"\x00" * 4 * (16 - len(palette))
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(andmask), 0, 0, 16, 0)
    image = info + pal + xor + andmask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 22) + image

V = [(2, 3), (12, 31), (22, 3), (17, 3), (12, 20), (7, 3)]
white, blue, black = (255, 255, 255), (51, 204, 255), (0, 0, 0)
pixels = []
for y in range(35):
    for x in range(25):
        pixels.append(1 if inside(V, x + 0.5, y + 0.5) else 0)
open("velm_solo.gif", "wb").write(gif(25, 35, [white, blue, black], pixels))

arrow = [(2, 8), (8, 2), (8, 6), (14, 6), (14, 10), (8, 10), (8, 14)]
open("back.bmp", "wb").write(bmp24(16, lambda x, y: (32, 96, 192) if inside(arrow, x + 0.5, y + 0.5) else white))

def refresh(x, y):
    dx, dy = x - 7.5, y - 7.5
    r2 = dx * dx + dy * dy
    if 16 <= r2 <= 36 and not (dx > 0 and dy < 0 and dx > -dy * 0.2):
        return (32, 160, 64)
    if inside([(9, 1), (15, 5), (9, 7)], x + 0.5, y + 0.5):
        return (32, 160, 64)
    return white
open("refresh.bmp", "wb").write(bmp24(16, refresh))

small_v = [(3, 3), (8, 13), (13, 3), (10, 3), (8, 9), (6, 3)]
open("favicon.ico", "wb").write(ico4(lambda x, y: 1 if inside(small_v, x + 0.5, y + 0.5) else 0, [blue, black]))
