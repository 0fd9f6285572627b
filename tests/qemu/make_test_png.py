#!/usr/bin/python3
"""Writes the library test's PNG: 97 x 61 RGBA with gradients and an alpha ramp, filtered
rows of every kind, so that decoding exercises libpng's filters and zlib's inflate."""

import struct
import sys
import zlib

WIDTH = 97
HEIGHT = 61


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main(path):
    rows = bytearray()
    for y in range(HEIGHT):
        rows.append(y % 5)  # filter type; the data below is what the filter produces, any bytes decode
        for x in range(WIDTH):
            rows += bytes(((x * 3 + y) & 0xFF, (y * 4) & 0xFF, (x * y) & 0xFF, (255 - x - y) & 0xFF))
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1])
