#!/usr/bin/env python3
"""Draws the program's icon (a calendar page over a memo) and writes it as noruteka.png and noruteka.ico.

The one 64 x 64 picture serves both programs: the PNG is the Linux icon, the ICO (one 32-bit image with
alpha) is the Windows program's MAINICON. The same drawing at the other sizes a Linux desktop asks for
goes to icons/noruteka-<size>.png, for the package's hicolor theme. Only the standard library is used, and the output is the same
on every run, so the committed files can be regenerated and compared:

    python3 resources/make-icon.py [output-dir]
"""

import os
import struct
import sys
import zlib

SIZE = 64
SUPERSAMPLE = 4  # sub-pixels per pixel edge, for smooth edges


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


def layers():
    """The picture, back to front: (shape, (r, g, b, a))."""
    shadow = (40, 40, 60, 70)
    paper = (252, 251, 244, 255)
    edge = (120, 128, 140, 255)
    header = (47, 109, 181, 255)
    binder = (70, 74, 84, 255)
    grid = (176, 186, 200, 255)
    today = (214, 48, 49, 255)
    line = (150, 160, 176, 255)

    page = rounded_rect(6, 9, 58, 60, 6)
    out = [
        (rounded_rect(8, 11, 60, 62, 6), shadow),
        (rounded_rect(5, 8, 59, 61, 7), edge),
        (page, paper),
        # The calendar's title band across the top of the page.
        (both(page, rect(6, 9, 58, 21)), header),
    ]
    # Two binder rings over the band.
    for cx in (21, 43):
        out.append((rounded_rect(cx - 2.2, 4, cx + 2.2, 15, 2.2), binder))
        out.append((circle(cx, 13.5, 1.1), paper))
    # A week of day cells, one of them circled as today.
    for i in range(6):
        x = 12 + i * 8
        out.append((rounded_rect(x, 26, x + 4, 30, 1), grid))
    out.append((ring(36 + 2, 28, 5.2, 3.6), today))
    # The memo's lines below the calendar.
    for y, x_end in ((38, 52), (45, 52), (52, 38)):
        out.append((rounded_rect(12, y, x_end, y + 2, 1), line))
    return out


# The hicolor sizes besides SIZE itself.
OTHER_SIZES = (16, 32, 48, 128, 256)


def render(size=SIZE):
    shapes = layers()
    pixels = []
    n = SUPERSAMPLE
    scale = SIZE / size  # the drawing is laid out on the SIZE grid
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) * scale
                    y = (py + (sy + 0.5) / n) * scale
                    r = g = b = a = 0.0
                    for inside, (cr, cg, cb, ca) in shapes:
                        if inside(x, y):
                            alpha = ca / 255.0
                            r = cr * alpha + r * (1 - alpha)
                            g = cg * alpha + g * (1 - alpha)
                            b = cb * alpha + b * (1 - alpha)
                            a = alpha + a * (1 - alpha)
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
                    acc[3] += a
            samples = n * n
            a = acc[3] / samples
            if a <= 0:
                row.append((0, 0, 0, 0))
                continue
            row.append(tuple(round(min(255.0, c / samples / a)) for c in acc[:3]) + (round(a * 255),))
        pixels.append(row)
    return pixels


def png_bytes(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in pixels)
    size = len(pixels)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_bytes(pixels):
    # One BMP image: BITMAPINFOHEADER (height doubled for the mask), BGRA rows bottom-up, then the
    # 1-bit AND mask (all zero: the alpha channel decides), each mask row padded to 32 bits.
    xor = b"".join(bytes((b, g, r, a)) for row in reversed(pixels) for (r, g, b, a) in row)
    mask_row = ((SIZE + 31) // 32) * 4
    mask = bytes(mask_row * SIZE)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    pixels = render()
    with open(os.path.join(out_dir, "noruteka.png"), "wb") as f:
        f.write(png_bytes(pixels))
    with open(os.path.join(out_dir, "noruteka.ico"), "wb") as f:
        f.write(ico_bytes(pixels))
    os.makedirs(os.path.join(out_dir, "icons"), exist_ok=True)
    for size in OTHER_SIZES:
        with open(os.path.join(out_dir, "icons", "noruteka-%d.png" % size), "wb") as f:
            f.write(png_bytes(render(size)))


if __name__ == "__main__":
    main()
