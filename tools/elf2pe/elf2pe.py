#!/usr/bin/python3
"""Turns a static position-independent x86-64 ELF executable into a PE32+ UEFI image.

The loadable segments become PE sections at the same relative addresses, the ELF's
R_X86_64_RELATIVE relocations become the PE's base relocations (.reloc), and an optional HII
package list goes into a resource section (.rsrc) whose type is named "HII", from which the
firmware installs the package-list protocol on the image handle.

Any other kind of relocation means the image was not linked as a static PIE and cannot be
relocated by the firmware's loader: the tool refuses it, with the file, offset and reason.
"""

import argparse
import struct
import sys

ELF_MAGIC = b"\x7fELF"
ELFCLASS64 = 2
ELFDATA2LSB = 1
ET_DYN = 3
EM_X86_64 = 62
PT_LOAD = 1
PT_DYNAMIC = 2
PF_X = 1
PF_W = 2
DT_NULL = 0
DT_RELA = 7
DT_RELASZ = 8
DT_RELAENT = 9
DT_REL = 17
DT_JMPREL = 23
R_X86_64_NONE = 0
R_X86_64_RELATIVE = 8
ELF64_RELA_SIZE = 24

SECTION_ALIGNMENT = 0x1000
FILE_ALIGNMENT = 0x200
PE_HEADER_OFFSET = 0x80
MACHINE_X64 = 0x8664
OPTIONAL_HEADER_MAGIC_PE32_PLUS = 0x20B
OPTIONAL_HEADER_SIZE = 240
NUMBER_OF_DATA_DIRECTORIES = 16
DIRECTORY_RESOURCE = 2
DIRECTORY_BASE_RELOCATION = 5
IMAGE_FILE_EXECUTABLE_IMAGE = 0x0002
IMAGE_FILE_LARGE_ADDRESS_AWARE = 0x0020
SUBSYSTEMS = {"app": 10, "driver": 11}
IMAGE_REL_BASED_ABSOLUTE = 0
IMAGE_REL_BASED_DIR64 = 10
SCN_CODE = 0x00000020
SCN_INITIALIZED_DATA = 0x00000040
SCN_DISCARDABLE = 0x02000000
SCN_EXECUTE = 0x20000000
SCN_READ = 0x40000000
SCN_WRITE = 0x80000000
SECTION_HEADER_SIZE = 40
# Where the image wants to be; the firmware's loader relocates it anyway.
IMAGE_BASE = 0x10000000
RESOURCE_HII_NAME = "HII"
RESOURCE_ID = 1
RESOURCE_LANGUAGE = 0


class InputError(Exception):
    """Bad input, told as file, offset and reason."""

    def __init__(self, path, offset, reason):
        super().__init__(f"{path}: offset {offset:#x}: {reason}")


def align_up(value, alignment):
    return (value + alignment - 1) // alignment * alignment


class Elf:
    def __init__(self, path, data):
        self.path = path
        self.data = data
        self.parse_header()
        self.parse_segments()
        self.parse_relocations()

    def fail(self, offset, reason):
        raise InputError(self.path, offset, reason)

    def unpack(self, fmt, offset):
        size = struct.calcsize(fmt)
        if offset < 0 or offset + size > len(self.data):
            self.fail(offset, f"truncated: {size} bytes needed, file has {len(self.data)}")
        return struct.unpack_from(fmt, self.data, offset)

    def parse_header(self):
        if len(self.data) < 64 or self.data[:4] != ELF_MAGIC:
            self.fail(0, "not an ELF file")
        if self.data[4] != ELFCLASS64 or self.data[5] != ELFDATA2LSB:
            self.fail(4, "not a 64-bit little-endian ELF file")
        (e_type, e_machine, _, self.entry, self.phoff, _, _, _, self.phentsize, self.phnum) = self.unpack(
            "<HHIQQQIHHH", 16
        )
        if e_machine != EM_X86_64:
            self.fail(18, f"machine {e_machine} is not x86-64")
        if e_type != ET_DYN:
            self.fail(16, "not position-independent (link with -static-pie)")

    def parse_segments(self):
        self.loads = []
        self.dynamic = None
        for i in range(self.phnum):
            offset = self.phoff + i * self.phentsize
            p_type, p_flags, p_offset, p_vaddr, _, p_filesz, p_memsz, _ = self.unpack("<IIQQQQQQ", offset)
            if p_type == PT_LOAD:
                if p_filesz > p_memsz or p_offset + p_filesz > len(self.data):
                    self.fail(offset, "load segment runs past the end of the file")
                self.loads.append((p_vaddr, p_memsz, p_flags, self.data[p_offset : p_offset + p_filesz]))
            elif p_type == PT_DYNAMIC:
                self.dynamic = (p_offset, p_filesz)
        if not self.loads:
            self.fail(self.phoff, "no loadable segment")
        self.loads.sort(key=lambda s: s[0])

    def vaddr_to_offset(self, vaddr):
        for start, _, _, content in self.loads:
            if start <= vaddr < start + len(content):
                return vaddr - start
        return None

    def read_virtual(self, vaddr, size):
        for start, _, _, content in self.loads:
            if start <= vaddr and vaddr + size <= start + len(content):
                return content[vaddr - start : vaddr - start + size]
        self.fail(0, f"address {vaddr:#x} is not in the file's loaded contents")

    def parse_relocations(self):
        self.relocations = []
        if self.dynamic is None:
            return
        offset, size = self.dynamic
        tags = {}
        for entry in range(offset, offset + size, 16):
            tag, value = self.unpack("<qQ", entry)
            if tag == DT_NULL:
                break
            tags[tag] = value
        if DT_REL in tags:
            self.fail(offset, "REL relocations are not supported")
        if DT_JMPREL in tags:
            self.fail(offset, "PLT relocations remain (link with -nostdlib -static-pie)")
        if DT_RELA not in tags:
            return
        entry_size = tags.get(DT_RELAENT, ELF64_RELA_SIZE)
        if entry_size != ELF64_RELA_SIZE:
            self.fail(offset, f"relocation entry size {entry_size} is not {ELF64_RELA_SIZE}")
        table = self.read_virtual(tags[DT_RELA], tags.get(DT_RELASZ, 0))
        for index in range(0, len(table), ELF64_RELA_SIZE):
            r_offset, r_info, r_addend = struct.unpack_from("<QQq", table, index)
            kind = r_info & 0xFFFFFFFF
            if kind == R_X86_64_NONE:
                continue
            if kind != R_X86_64_RELATIVE:
                self.fail(
                    tags[DT_RELA] + index,
                    f"relocation of type {kind} at {r_offset:#x}: only R_X86_64_RELATIVE can be converted",
                )
            self.relocations.append((r_offset, r_addend))


def section_name(flags):
    if flags & PF_X:
        return b".text", SCN_CODE | SCN_EXECUTE | SCN_READ
    if flags & PF_W:
        return b".data", SCN_INITIALIZED_DATA | SCN_READ | SCN_WRITE
    return b".rdata", SCN_INITIALIZED_DATA | SCN_READ


def build_memory_image(elf, shift):
    """The image as the loader lays it out, before relocation, from RVA 0 up."""
    end = max(start + memsz for start, memsz, _, _ in elf.loads) + shift
    image = bytearray(align_up(end, SECTION_ALIGNMENT))
    for start, _, _, content in elf.loads:
        image[start + shift : start + shift + len(content)] = content
    return image


def plan_sections(elf, shift, image_end):
    """Page-aligned ranges of the segments; segments that share a page share a section."""
    ranges = []
    for start, memsz, flags, _ in elf.loads:
        first = (start + shift) // SECTION_ALIGNMENT * SECTION_ALIGNMENT
        last = align_up(start + shift + memsz, SECTION_ALIGNMENT)
        name, characteristics = section_name(flags)
        if ranges and first < ranges[-1][1]:
            previous = ranges[-1]
            merged = previous[3] | characteristics
            name = b".text" if merged & SCN_EXECUTE else b".data" if merged & SCN_WRITE else b".rdata"
            ranges[-1] = (previous[0], max(previous[1], last), name, merged)
        else:
            ranges.append((first, last, name, characteristics))
    # The loader maps sections one after the other: stretch each up to the next.
    sections = []
    for i, (first, last, name, characteristics) in enumerate(ranges):
        following = ranges[i + 1][0] if i + 1 < len(ranges) else image_end
        sections.append([name, first, following - first, characteristics])
    return sections


def base_relocations(rvas):
    """The .reloc contents: one block of 64-bit fix-ups for each 4 KiB page."""
    blocks = bytearray()
    pages = {}
    for rva in sorted(rvas):
        pages.setdefault(rva & ~0xFFF, []).append(rva & 0xFFF)
    for page, offsets in sorted(pages.items()):
        entries = [(IMAGE_REL_BASED_DIR64 << 12) | o for o in offsets]
        if len(entries) % 2:
            entries.append(IMAGE_REL_BASED_ABSOLUTE << 12)
        blocks += struct.pack("<II", page, 8 + 2 * len(entries))
        blocks += struct.pack(f"<{len(entries)}H", *entries)
    return bytes(blocks)


def resource_section(package, section_rva):
    """A resource tree of type "HII", id 1, language 0, holding the package list."""
    directory = struct.Struct("<IIHHHH")  # characteristics, stamp, major, minor, named, ids
    entry = struct.Struct("<II")
    data_entry = struct.Struct("<IIII")  # rva, size, codepage, reserved
    high_bit = 0x80000000

    root = 0
    type_dir = root + directory.size + entry.size
    name_dir = type_dir + directory.size + entry.size
    data_offset = name_dir + directory.size + entry.size
    name_offset = data_offset + data_entry.size
    encoded_name = RESOURCE_HII_NAME.encode("utf-16-le")
    package_offset = align_up(name_offset + 2 + len(encoded_name), 8)

    out = bytearray()
    out += directory.pack(0, 0, 0, 0, 1, 0)
    out += entry.pack(high_bit | name_offset, high_bit | type_dir)
    out += directory.pack(0, 0, 0, 0, 0, 1)
    out += entry.pack(RESOURCE_ID, high_bit | name_dir)
    out += directory.pack(0, 0, 0, 0, 0, 1)
    out += entry.pack(RESOURCE_LANGUAGE, data_offset)
    out += data_entry.pack(section_rva + package_offset, len(package), 0, 0)
    out += struct.pack("<H", len(RESOURCE_HII_NAME)) + encoded_name
    out += bytes(package_offset - len(out))
    out += package
    return bytes(out)


def convert(elf, subsystem, hii_package):
    headers_size = align_up(PE_HEADER_OFFSET + 24 + OPTIONAL_HEADER_SIZE + 5 * SECTION_HEADER_SIZE, FILE_ALIGNMENT)
    lowest = elf.loads[0][0]
    # RIP-relative code doesn't mind a uniform move; the relocated words get it added below.
    shift = 0 if lowest >= SECTION_ALIGNMENT else align_up(headers_size, SECTION_ALIGNMENT) - lowest // SECTION_ALIGNMENT * SECTION_ALIGNMENT
    image = build_memory_image(elf, shift)
    sections = plan_sections(elf, shift, len(image))

    rvas = []
    for r_offset, addend in elf.relocations:
        rva = r_offset + shift
        if rva + 8 > len(image):
            raise InputError(elf.path, r_offset, "relocation outside the image")
        struct.pack_into("<Q", image, rva, (IMAGE_BASE + addend + shift) & 0xFFFFFFFFFFFFFFFF)
        rvas.append(rva)

    extra = []  # (name, rva, contents, characteristics, directory)
    next_rva = len(image)
    if hii_package is not None:
        contents = resource_section(hii_package, next_rva)
        extra.append((b".rsrc", next_rva, contents, SCN_INITIALIZED_DATA | SCN_READ, DIRECTORY_RESOURCE))
        next_rva = align_up(next_rva + len(contents), SECTION_ALIGNMENT)
    relocations = base_relocations(rvas) or struct.pack("<II", 0, 8)  # an empty block keeps it relocatable
    extra.append(
        (b".reloc", next_rva, relocations, SCN_INITIALIZED_DATA | SCN_READ | SCN_DISCARDABLE, DIRECTORY_BASE_RELOCATION)
    )
    size_of_image = align_up(next_rva + len(relocations), SECTION_ALIGNMENT)

    # File layout: headers, then each section's initialised bytes (trailing zeros dropped).
    section_headers = bytearray()
    body = bytearray()
    file_offset = headers_size
    directories = [(0, 0)] * NUMBER_OF_DATA_DIRECTORIES
    code_size = data_size = 0
    base_of_code = 0
    for name, rva, vsize, characteristics in sections:
        contents = bytes(image[rva : rva + vsize]).rstrip(b"\0")
        raw_size = align_up(len(contents), FILE_ALIGNMENT)
        section_headers += struct.pack(
            "<8sIIIIIIHHI", name, vsize, rva, raw_size, file_offset if raw_size else 0, 0, 0, 0, 0, characteristics
        )
        body += contents + bytes(raw_size - len(contents))
        file_offset += raw_size
        if characteristics & SCN_CODE:
            code_size += vsize
            base_of_code = base_of_code or rva
        else:
            data_size += vsize
    for name, rva, contents, characteristics, directory in extra:
        raw_size = align_up(len(contents), FILE_ALIGNMENT)
        vsize = len(contents)
        section_headers += struct.pack(
            "<8sIIIIIIHHI", name, vsize, rva, raw_size, file_offset, 0, 0, 0, 0, characteristics
        )
        body += contents + bytes(raw_size - len(contents))
        file_offset += raw_size
        data_size += align_up(vsize, SECTION_ALIGNMENT)
        directories[directory] = (rva, vsize)
    section_count = len(sections) + len(extra)
    if PE_HEADER_OFFSET + 24 + OPTIONAL_HEADER_SIZE + section_count * SECTION_HEADER_SIZE > headers_size:
        raise InputError(elf.path, elf.phoff, f"{section_count} sections do not fit the PE headers")

    dos = bytearray(PE_HEADER_OFFSET)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, PE_HEADER_OFFSET)
    coff = b"PE\0\0" + struct.pack(
        "<HHIIIHH",
        MACHINE_X64,
        section_count,
        0,
        0,
        0,
        OPTIONAL_HEADER_SIZE,
        IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_LARGE_ADDRESS_AWARE,
    )
    optional = struct.pack(
        "<HBBIIIIIQIIHHHHHHIIIIHHQQQQII",
        OPTIONAL_HEADER_MAGIC_PE32_PLUS,
        0,
        0,
        code_size,
        data_size,
        0,
        elf.entry + shift,
        base_of_code,
        IMAGE_BASE,
        SECTION_ALIGNMENT,
        FILE_ALIGNMENT,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        size_of_image,
        headers_size,
        0,
        SUBSYSTEMS[subsystem],
        0,
        0x100000,
        0x1000,
        0x100000,
        0x1000,
        0,
        NUMBER_OF_DATA_DIRECTORIES,
    )
    optional += b"".join(struct.pack("<II", rva, size) for rva, size in directories)
    assert len(optional) == OPTIONAL_HEADER_SIZE
    header = bytes(dos) + coff + optional + bytes(section_headers)
    return header + bytes(headers_size - len(header)) + bytes(body)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--subsystem", choices=sorted(SUBSYSTEMS), required=True)
    parser.add_argument("--hii", metavar="PACKAGE_LIST", help="HII package list for the resource section")
    parser.add_argument("elf")
    parser.add_argument("pe")
    args = parser.parse_args(argv)
    try:
        with open(args.elf, "rb") as f:
            elf = Elf(args.elf, f.read())
        package = None
        if args.hii:
            with open(args.hii, "rb") as f:
                package = f.read()
            if len(package) < 20:
                raise InputError(args.hii, 0, "too short for an HII package-list header (20 bytes)")
            (declared,) = struct.unpack_from("<I", package, 16)
            if declared != len(package):
                raise InputError(args.hii, 16, f"package-list length {declared} but the file holds {len(package)}")
        pe = convert(elf, args.subsystem, package)
    except InputError as error:
        print(f"elf2pe: {error}", file=sys.stderr)
        return 1
    except OSError as error:
        print(f"elf2pe: {error.filename}: {error.strerror}", file=sys.stderr)
        return 1
    with open(args.pe, "wb") as f:
        f.write(pe)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
