#!/usr/bin/python3
"""Builds a firmware volume (FFS2 file system) from files and their sections.

Each --file starts a file; the section options that follow it add sections to it, in order:

  make_fv.py --output setup.fv \\
      --file 3F0C2A4E-6B31-4E8D-9A27-5C1D8E4B7F60 driver \\
          --pe32 setup.efi --ui Setup --depex-true \\
          --guid-section FE612B72-203C-47B1-8560-A66D946EB371 setup_data.bin \\
      --file 0A1B... freeform --raw font.ttf

File types: driver, application, freeform, raw. Files are placed 8-byte aligned; the header
and section checksums follow the erase polarity of 1 (free space reads 0xFF).
"""

import argparse
import struct
import sys
import uuid

FIRMWARE_FILE_SYSTEM2_GUID = uuid.UUID("8C8CE578-8A3D-4F1C-9935-896185C32DD3")
FV_SIGNATURE = b"_FVH"
FV_REVISION = 2
BLOCK_SIZE = 0x1000
# Readable, memory-mapped, erase polarity 1, 8-byte alignment.
FVB2_READ_ENABLED_CAP = 0x00000002
FVB2_READ_STATUS = 0x00000004
FVB2_MEMORY_MAPPED = 0x00000400
FVB2_ERASE_POLARITY = 0x00000800
FVB2_ALIGNMENT_8 = 0x00030000
FV_ATTRIBUTES = FVB2_READ_ENABLED_CAP | FVB2_READ_STATUS | FVB2_MEMORY_MAPPED | FVB2_ERASE_POLARITY | FVB2_ALIGNMENT_8

FILE_TYPES = {"raw": 0x01, "freeform": 0x02, "driver": 0x07, "application": 0x09}
FFS_FILE_HEADER_SIZE = 24
FFS_FIXED_CHECKSUM = 0xAA
# With erase polarity 1 the state bits are stored inverted: header construction, header
# valid and data valid set reads as 0xF8.
FFS_STATE_DATA_VALID = 0xF8
FFS_MAX_SIZE = 0xFFFFFF
FFS_ALIGNMENT = 8

SECTION_PE32 = 0x10
SECTION_DXE_DEPEX = 0x13
SECTION_USER_INTERFACE = 0x15
SECTION_FREEFORM_SUBTYPE_GUID = 0x18
SECTION_RAW = 0x19
SECTION_ALIGNMENT = 4
DEPEX_TRUE = 0x06
DEPEX_END = 0x08


class InputError(Exception):
    pass


def parse_guid(text, what):
    try:
        return uuid.UUID(text)
    except ValueError:
        raise InputError(f"{what}: '{text}' is not a GUID (like FE612B72-203C-47B1-8560-A66D946EB371)") from None


def read_input(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as error:
        raise InputError(f"{path}: {error.strerror}") from None


def section(kind, body):
    size = 4 + len(body)
    if size > FFS_MAX_SIZE:
        raise InputError(f"section of type {kind:#x}: {size} bytes do not fit a 24-bit size")
    return struct.pack("<I", size | (kind << 24)) + body


def pe32_section(path):
    data = read_input(path)
    if len(data) < 0x40 or data[:2] != b"MZ":
        raise InputError(f"{path}: offset 0x0: not a PE image (no MZ header)")
    (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
    if pe_offset + 4 > len(data) or data[pe_offset : pe_offset + 4] != b"PE\0\0":
        raise InputError(f"{path}: offset {pe_offset:#x}: no PE signature")
    return section(SECTION_PE32, data)


def ui_section(name):
    return section(SECTION_USER_INTERFACE, name.encode("utf-16-le") + b"\0\0")


def depex_true_section():
    return section(SECTION_DXE_DEPEX, bytes([DEPEX_TRUE, DEPEX_END]))


def guid_section(guid, path):
    return section(SECTION_FREEFORM_SUBTYPE_GUID, guid.bytes_le + read_input(path))


def raw_section(path):
    return section(SECTION_RAW, read_input(path))


def ffs_file(name, file_type, sections):
    body = bytearray()
    for s in sections:
        body += bytes(-len(body) % SECTION_ALIGNMENT) + s
    size = FFS_FILE_HEADER_SIZE + len(body)
    if size > FFS_MAX_SIZE:
        raise InputError(f"file {name}: {size} bytes do not fit a 24-bit size")
    header = bytearray(name.bytes_le + bytes([0, 0, file_type, 0]) + size.to_bytes(3, "little") + bytes([0]))
    # The header checksum is taken with the file checksum and the state as zero.
    header[16] = -sum(header) & 0xFF
    header[17] = FFS_FIXED_CHECKSUM
    header[23] = FFS_STATE_DATA_VALID
    return bytes(header) + bytes(body)


def volume(files, minimum_size):
    block_map = struct.pack("<II", 0, 0)  # filled in below; one run of equal blocks
    header_length = 56 + len(block_map) + 8
    content = bytearray()
    for f in files:
        content += b"\xff" * (-(header_length + len(content)) % FFS_ALIGNMENT) + f
    length = header_length + len(content)
    length = max(length, minimum_size)
    length = (length + BLOCK_SIZE - 1) // BLOCK_SIZE * BLOCK_SIZE
    header = bytearray(
        bytes(16)
        + FIRMWARE_FILE_SYSTEM2_GUID.bytes_le
        + struct.pack("<Q4sIHHHBB", length, FV_SIGNATURE, FV_ATTRIBUTES, header_length, 0, 0, 0, FV_REVISION)
        + struct.pack("<II", length // BLOCK_SIZE, BLOCK_SIZE)
        + struct.pack("<II", 0, 0)
    )
    assert len(header) == header_length
    checksum = -sum(struct.unpack(f"<{header_length // 2}H", header)) & 0xFFFF
    struct.pack_into("<H", header, 50, checksum)
    image = bytes(header) + bytes(content)
    return image + b"\xff" * (length - len(image))


class Collect(argparse.Action):
    """Keeps every file and section option in command-line order."""

    def __call__(self, parser, namespace, values, option_string=None):
        namespace.items.append((self.dest, values))


def main(argv):
    parser = argparse.ArgumentParser(
        description=__doc__.splitlines()[0], epilog=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.set_defaults(items=[])
    parser.add_argument("--output", "-o", required=True)
    parser.add_argument("--min-size", type=lambda s: int(s, 0), default=0, help="pad the volume to at least this")
    parser.add_argument("--file", nargs=2, metavar=("GUID", "TYPE"), action=Collect, dest="file")
    parser.add_argument("--pe32", metavar="IMAGE.efi", action=Collect, dest="pe32")
    parser.add_argument("--ui", metavar="NAME", action=Collect, dest="ui")
    parser.add_argument("--depex-true", nargs=0, action=Collect, dest="depex_true")
    parser.add_argument("--guid-section", nargs=2, metavar=("SUBTYPE_GUID", "FILE"), action=Collect, dest="guid")
    parser.add_argument("--raw", metavar="FILE", action=Collect, dest="raw")
    args = parser.parse_args(argv)
    try:
        files = []
        current = None
        seen = set()
        for kind, value in args.items:
            if kind == "file":
                if current is not None:
                    files.append(ffs_file(*current))
                name = parse_guid(value[0], "--file")
                if name in seen:
                    raise InputError(f"--file {value[0]}: given twice")
                seen.add(name)
                if value[1] not in FILE_TYPES:
                    raise InputError(f"--file {value[0]}: type '{value[1]}' is not one of {', '.join(FILE_TYPES)}")
                current = (name, FILE_TYPES[value[1]], [])
                continue
            if current is None:
                raise InputError(f"--{kind.replace('_', '-')}: a section needs a --file before it")
            sections = current[2]
            if kind == "pe32":
                sections.append(pe32_section(value))
            elif kind == "ui":
                sections.append(ui_section(value))
            elif kind == "depex_true":
                sections.append(depex_true_section())
            elif kind == "guid":
                sections.append(guid_section(parse_guid(value[0], "--guid-section"), value[1]))
            elif kind == "raw":
                sections.append(raw_section(value))
        if current is not None:
            files.append(ffs_file(*current))
        if not files:
            raise InputError("no --file given")
        image = volume(files, args.min_size)
    except InputError as error:
        print(f"make_fv: {error}", file=sys.stderr)
        return 1
    with open(args.output, "wb") as f:
        f.write(image)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
