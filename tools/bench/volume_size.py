#!/usr/bin/env python3
"""Prints "volume_lzma_mib N": the product's firmware volume (the driver with its strings, fonts and
artwork, and the board's logo) compressed with LZMA, as a firmware image would carry it."""
import argparse
import lzma
import sys
from pathlib import Path

MIB = 1024 * 1024


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("volume", type=Path, help="the built setup.fv")
    args = parser.parse_args()
    try:
        data = args.volume.read_bytes()
    except OSError as error:
        print(f"volume_size: {error}", file=sys.stderr)
        return 1
    packed = lzma.compress(data, format=lzma.FORMAT_ALONE, preset=9 | lzma.PRESET_EXTREME)
    print(f"volume_lzma_mib {len(packed) / MIB:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
