#!/usr/bin/python3
"""Builds the driver's HII package list from the string files, and the header of named ids.

  build_strings.py --output strings.hpk --header string_ids.h resources/strings/*.po

One PO file per language, named after its language code (en-US.po, fr-FR.po, ...). Every
entry is keyed by its name in msgctxt (STR_SOMETHING). en-US.po is the master: each of its
entries carries its numeric string id as an extracted comment ("#. id: 3"), and its msgstr is
the English text. The other files repeat the name and the English msgid, and give their
translation in msgstr. The package list holds one string package per language, English first.

Every language must translate every string (an empty English text is a run-time slot and stays
empty), keep the English text's printf-style conversions in their order, and stay within UCS-2;
whether the front-end font has each character is checked where the font is subset.

Every package defines every id from 1 to the highest: an id that en-US.po does not define is an
empty string, so the packages need no skip blocks.

Bad input stops the build with "file:line: reason".
"""

import argparse
import os
import re
import struct
import sys
import uuid

import polib

MASTER_LANGUAGE = "en-US"
# The order of the string packages; the first is the final fallback of every lookup.
LANGUAGES = ["en-US", "fr-FR", "zh-cht", "chs", "ja-JP", "de-DE", "es-ES", "ru-RU", "ko-KR"]
PACKAGE_LIST_GUID = uuid.UUID("56C5BCBA-8243-4396-8EDE-B4C0ECA881A0")

EFI_HII_PACKAGE_STRINGS = 0x04
EFI_HII_PACKAGE_END = 0xDF
EFI_HII_SIBT_END = 0x00
EFI_HII_SIBT_STRING_UCS2 = 0x14
STRING_PACKAGE_FIXED_HEADER = 46  # package header, sizes, language window, language name id
LANGUAGE_NAME_STRING_ID = 1
MAX_STRING_ID = 0xFFFE
MAX_PACKAGE_LENGTH = 0xFFFFFF

NAME_PATTERN = re.compile(r"^STR_[A-Z0-9_]+$")
ID_COMMENT = re.compile(r"^id:\s*(\d+)$")
# A printf-style conversion: flags, width, precision, length and the conversion character. "%%"
# is a literal percent sign; the formatters consume whatever character follows a lone "%".
CONVERSION = re.compile(r"%(?:%|[-+ #0]*(?:\*|\d+)?(?:\.(?:\*|\d+))?[hlLqjzt]*.)", re.DOTALL)


class InputError(Exception):
    pass


def fail(path, line, reason):
    raise InputError(f"{path}:{line}: {reason}")


def load_po(path):
    try:
        return polib.pofile(path, wrapwidth=0)
    except (OSError, ValueError, UnicodeDecodeError) as error:
        fail(path, 1, f"not a readable PO file ({error})")


def check_text(path, entry, text):
    for ch in text:
        if ord(ch) > 0xFFFF:
            fail(path, entry.linenum, f"{entry.msgctxt}: character U+{ord(ch):X} is outside UCS-2")
        if ch == "\0":
            fail(path, entry.linenum, f"{entry.msgctxt}: the text holds a NUL character")


def conversions(text):
    """The printf-style conversions of a text, in order, without the literal "%%"."""
    return [m.group(0) for m in CONVERSION.finditer(text) if m.group(0) != "%%"]


def translation_fault(english, text):
    """Why a translation cannot stand for the English text, or None."""
    if english and not text:
        return "not translated"
    expected, found = conversions(english), conversions(text)
    if expected != found:
        shown = lambda items: " ".join(items) if items else "none"
        return f"its conversions ({shown(found)}) differ from the English ones ({shown(expected)})"
    return None


def entries_of(path, po):
    """The named entries of a file, checked for names and duplicates."""
    seen = {}
    for entry in po:
        if entry.obsolete:
            continue
        if not entry.msgctxt:
            fail(path, entry.linenum, "entry without a name (msgctxt \"STR_...\")")
        if not NAME_PATTERN.match(entry.msgctxt):
            fail(path, entry.linenum, f"'{entry.msgctxt}' is not a string name (STR_ and capitals, digits, _)")
        if entry.msgctxt in seen:
            fail(path, entry.linenum, f"{entry.msgctxt} is already defined at line {seen[entry.msgctxt].linenum}")
        seen[entry.msgctxt] = entry
    return seen


def read_master(path):
    """name -> (id, English text), and id -> name."""
    entries = entries_of(path, load_po(path))
    by_name = {}
    by_id = {}
    for name, entry in entries.items():
        ids = [m.group(1) for m in (ID_COMMENT.match(c.strip()) for c in entry.comment.splitlines()) if m]
        if len(ids) != 1:
            fail(path, entry.linenum, f"{name} needs exactly one '#. id: N' comment")
        string_id = int(ids[0])
        if not 1 <= string_id <= MAX_STRING_ID:
            fail(path, entry.linenum, f"{name}: string id {string_id} is outside 1-{MAX_STRING_ID}")
        if string_id in by_id:
            fail(path, entry.linenum, f"{name}: string id {string_id} is already {by_id[string_id]}")
        text = entry.msgstr or entry.msgid
        if entry.msgstr and entry.msgstr != entry.msgid:
            fail(path, entry.linenum, f"{name}: in the master file msgid and msgstr must be the same English text")
        check_text(path, entry, text)
        by_name[name] = (string_id, text)
        by_id[string_id] = name
    if LANGUAGE_NAME_STRING_ID not in by_id:
        fail(path, 1, f"the language's own name (string id {LANGUAGE_NAME_STRING_ID}) is missing")
    return by_name, by_id


def read_translation(path, master):
    """id -> text of one language, which must translate every string of the master."""
    texts = {}
    entries = entries_of(path, load_po(path))
    for name, entry in entries.items():
        if name not in master:
            fail(path, entry.linenum, f"{name} is not defined in {MASTER_LANGUAGE}.po")
        string_id, english = master[name]
        if entry.msgid != english:
            fail(path, entry.linenum, f"{name}: msgid differs from the English text of {MASTER_LANGUAGE}.po")
        fault = translation_fault(english, entry.msgstr)
        if fault:
            fail(path, entry.linenum, f"{name}: {fault}")
        check_text(path, entry, entry.msgstr)
        texts[string_id] = entry.msgstr
    for name, (string_id, english) in sorted(master.items(), key=lambda item: item[1][0]):
        if name not in entries and english:
            fail(path, 1, f"{name} (id {string_id}) has no translation")
    return texts


def string_blocks(texts, highest_id=None):
    """Every id from 1 to highest_id (the highest of texts when not given)."""
    if highest_id is None:
        highest_id = max(texts, default=0)
    blocks = bytearray()
    for string_id in range(1, highest_id + 1):
        blocks.append(EFI_HII_SIBT_STRING_UCS2)
        blocks += texts.get(string_id, "").encode("utf-16-le") + b"\0\0"
    blocks.append(EFI_HII_SIBT_END)
    return bytes(blocks)


def package_header(length, package_type):
    if length > MAX_PACKAGE_LENGTH:
        raise InputError(f"a package of {length} bytes does not fit the 24-bit package length")
    return struct.pack("<I", length | (package_type << 24))


def string_package(language, texts, highest_id=None):
    language_bytes = language.encode("ascii") + b"\0"
    header_size = STRING_PACKAGE_FIXED_HEADER + len(language_bytes)
    blocks = string_blocks(texts, highest_id)
    length = header_size + len(blocks)
    header = package_header(length, EFI_HII_PACKAGE_STRINGS)
    header += struct.pack("<II", header_size, header_size)
    header += b"\0" * 32  # language window
    header += struct.pack("<H", LANGUAGE_NAME_STRING_ID)
    return header + language_bytes + blocks


def package_list(packages):
    body = b"".join(packages) + package_header(4, EFI_HII_PACKAGE_END)
    return PACKAGE_LIST_GUID.bytes_le + struct.pack("<I", 20 + len(body)) + body


def header_text(by_id):
    lines = [
        "// Named ids of the driver's own strings, generated from resources/strings/en-US.po.",
        "#pragma once",
        "",
        '#include "uefi.h"',
        "",
    ]
    for string_id in sorted(by_id):
        lines.append(f"constexpr EFI_STRING_ID {by_id[string_id]} = {string_id};")
    return "\n".join(lines) + "\n"


def write_if_changed(path, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    try:
        with open(path, "rb") as existing:
            current = existing.read()
        if current == (data if isinstance(data, bytes) else data.encode()):
            return
    except OSError:
        pass
    with open(path, mode) as out:
        out.write(data)


def build(po_paths, output, header):
    files = {}
    for path in po_paths:
        language = os.path.splitext(os.path.basename(path))[0]
        if language not in LANGUAGES:
            fail(path, 1, f"'{language}' is not one of the languages {', '.join(LANGUAGES)}")
        if language in files:
            fail(path, 1, f"a second file for {language}")
        files[language] = path
    for language in LANGUAGES:
        if language not in files:
            raise InputError(f"no string file for {language} ({language}.po)")
    master, by_id = read_master(files[MASTER_LANGUAGE])
    english = {string_id: text for string_id, text in master.values()}
    highest_id = max(by_id)
    packages = []
    for language in LANGUAGES:
        texts = dict(english)
        if language != MASTER_LANGUAGE:
            texts.update(read_translation(files[language], master))
        packages.append(string_package(language, texts, highest_id))
    write_if_changed(output, package_list(packages))
    if header:
        write_if_changed(header, header_text(by_id))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--output", required=True, help="the HII package list to write")
    parser.add_argument("--header", help="the C++ header of named string ids to write")
    parser.add_argument("po", nargs="+", help="one PO file per language")
    args = parser.parse_args()
    try:
        build(args.po, args.output, args.header)
    except InputError as error:
        print(f"build_strings: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
