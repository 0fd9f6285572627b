#!/usr/bin/python3
"""Renders the front end's SVG artwork to PNG and packs it into the resource image file.

The file is a header ("VXRI", version 1, entry count), a table of entries (16-bit image index,
16 reserved bits, 32-bit offset and 32-bit size of the PNG bytes from the start of the file),
then the PNG images. All numbers are little-endian.
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile

MAGIC = b"VXRI"
VERSION = 1
HEADER = struct.Struct("<4sHH")
ENTRY = struct.Struct("<HHII")
MAX_INDEX = 0xFFFF
MAX_SIDE = 1024


def read_manifest(path):
    images = []
    folder = os.path.dirname(os.path.abspath(path))
    with open(path, encoding="utf-8") as manifest:
        for number, line in enumerate(manifest, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split()
            if len(fields) != 4:
                sys.exit(f"{path}:{number}: expected index, width, height and file")
            index, width, height = (int(f) for f in fields[:3])
            if not 0 < index <= MAX_INDEX or not 0 < width <= MAX_SIDE or not 0 < height <= MAX_SIDE:
                sys.exit(f"{path}:{number}: index or size out of range")
            images.append((index, width, height, os.path.join(folder, fields[3])))
    indexes = [image[0] for image in images]
    if len(set(indexes)) != len(indexes):
        sys.exit(f"{path}: an index appears twice")
    return sorted(images)


def render(svg, width, height, converter):
    with tempfile.TemporaryDirectory() as scratch:
        output = os.path.join(scratch, "image.png")
        subprocess.run([converter, "--width", str(width), "--height", str(height), "--format", "png",
                        "--output", output, svg], check=True)
        with open(output, "rb") as png:
            return png.read()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--converter", default="rsvg-convert")
    args = parser.parse_args()

    images = read_manifest(args.manifest)
    pngs = [render(svg, width, height, args.converter) for _, width, height, svg in images]
    offset = HEADER.size + ENTRY.size * len(images)
    table = b""
    for (index, _, _, _), png in zip(images, pngs):
        table += ENTRY.pack(index, 0, offset, len(png))
        offset += len(png)
    with open(args.output, "wb") as out:
        out.write(HEADER.pack(MAGIC, VERSION, len(images)))
        out.write(table)
        for png in pngs:
            out.write(png)


if __name__ == "__main__":
    main()
