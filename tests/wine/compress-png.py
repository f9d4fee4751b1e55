#!/usr/bin/env python3
"""Rewrites a PNG with its image data deflated at the highest level (the Wine driver stores it raw).

Usage: compress-png.py <in.png> <out.png>
"""

import struct
import sys
import zlib


def chunks(data):
    pos = 8
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        yield data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def main():
    data = open(sys.argv[1], "rb").read()
    parts = list(chunks(data))
    header = next(body for kind, body in parts if kind == b"IHDR")
    pixels = zlib.decompress(b"".join(body for kind, body in parts if kind == b"IDAT"))
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")
    open(sys.argv[2], "wb").write(out)


if __name__ == "__main__":
    main()
