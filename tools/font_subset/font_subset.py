#!/usr/bin/python3
"""Subsets the setup font: all of Latin-1 and Cyrillic (other drivers bring their own strings), the
arrows and punctuation that the front end draws, and every character of the given string files.

Every character of the given files must be in the font: one that it lacks stops the build with
"file:line: reason", since the front end would draw nothing for it.

usage: font_subset.py --font FONT.ttc [--face N] --output OUT.ttf [--text FILE]... [--po FILE]...
"""

import argparse
import sys

try:
    import polib
except ImportError:  # the string packages may not be built yet; plain text files still work
    polib = None
from fontTools import subset, ttLib

ALWAYS_KEPT = [
    (0x0020, 0x007E),  # Basic Latin
    (0x00A0, 0x00FF),  # Latin-1 Supplement
    (0x0100, 0x017F),  # Latin Extended-A (Polish, Czech, Turkish names)
    (0x0400, 0x04FF),  # Cyrillic
    (0x2000, 0x206F),  # General Punctuation
    (0x2190, 0x21FF),  # Arrows
    (0x2022, 0x2022),  # bullet
    (0x00B0, 0x00B0),  # degree sign
    (0x2103, 0x2103),  # degree Celsius
    (0x25A0, 0x25FF),  # Geometric Shapes (list markers)
    (0x3000, 0x303F),  # CJK punctuation
    (0xFF01, 0xFF5E),  # full-width forms
]


def fail(path, line, reason):
    print(f"{path}:{line}: {reason}", file=sys.stderr)
    sys.exit(1)


def lines_of_po(path):
    """(line, text) of every text of a PO file."""
    if polib is None:
        fail(path, 1, "python3-polib is needed to read PO files")
    try:
        catalogue = polib.pofile(path, wrapwidth=0)
    except (OSError, ValueError, UnicodeDecodeError) as error:
        fail(path, 1, str(error))
    return [(entry.linenum, entry.msgid + entry.msgstr) for entry in catalogue]


def lines_of_text(path):
    try:
        with open(path, encoding="utf-8") as stream:
            return list(enumerate(stream.read().splitlines(), start=1))
    except UnicodeDecodeError as error:
        fail(path, 1, f"not UTF-8: {error}")
    except OSError as error:
        fail(path, 1, str(error))


def drawn(character):
    """Characters that the front end draws (not controls, line breaks or the format of escapes)."""
    return ord(character) >= 0x20 and not 0x7F <= ord(character) < 0xA0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--font", required=True)
    parser.add_argument("--face", type=int, default=0)
    parser.add_argument("--output", required=True)
    parser.add_argument("--text", action="append", default=[])
    parser.add_argument("--po", action="append", default=[])
    arguments = parser.parse_args()

    try:
        font = ttLib.TTFont(arguments.font, fontNumber=arguments.face, lazy=False)
    except (OSError, ttLib.TTLibError) as error:
        fail(arguments.font, 1, str(error))
    available = set(font.getBestCmap().keys())

    wanted = set()
    for first, last in ALWAYS_KEPT:
        wanted.update(range(first, last + 1))
    sources = [(path, lines_of_text(path)) for path in arguments.text]
    sources += [(path, lines_of_po(path)) for path in arguments.po]
    for path, lines in sources:
        for line, text in lines:
            for character in text:
                if not drawn(character):
                    continue
                if ord(character) not in available:
                    fail(path, line, f"the front-end font has no glyph for {character!r} (U+{ord(character):04X})")
                wanted.add(ord(character))
    options = subset.Options()
    options.hinting = False
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.layout_features = ["kern", "liga", "locl"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(wanted & available))
    subsetter.subset(font)
    font.save(arguments.output)


if __name__ == "__main__":
    main()
