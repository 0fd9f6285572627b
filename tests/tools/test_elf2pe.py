"""ELF to PE32+: sections, base relocations and the HII resource of a real static PIE built
here, and a refusal, with offset and reason, of what the firmware could not relocate."""

import shutil
import struct
import subprocess
import sys
from pathlib import Path

import pytest

TOOL = Path(__file__).resolve().parents[2] / "tools" / "elf2pe" / "elf2pe.py"
IMAGE_BASE = 0x10000000

SOURCE = r"""
static int a = 1, b = 2;
int* table[] = {&a, &b, &a};
__attribute__((ms_abi)) unsigned long long entry(void* image, void* system) { return *table[1] + (long)image; }
"""


def run(*arguments):
    return subprocess.run([sys.executable, str(TOOL), *map(str, arguments)], capture_output=True, text=True)


def compile_elf(tmp_path, *flags):
    if shutil.which("gcc") is None:
        pytest.skip("no gcc")
    source = tmp_path / "image.c"
    source.write_text(SOURCE)
    elf = tmp_path / "image.elf"
    subprocess.run(["gcc", "-O1", "-fPIE", "-nostdlib", *flags, "-Wl,-e,entry", "-o", elf, source], check=True)
    return elf


def parse_pe(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe : pe + 4] == b"PE\0\0"
    machine, count = struct.unpack_from("<HH", data, pe + 4)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    entry = struct.unpack_from("<I", data, optional + 16)[0]
    image_base, section_alignment = struct.unpack_from("<QI", data, optional + 24)
    size_of_image = struct.unpack_from("<I", data, optional + 56)[0]
    subsystem = struct.unpack_from("<H", data, optional + 68)[0]
    directories = [struct.unpack_from("<II", data, optional + 112 + 8 * i) for i in range(16)]
    sections = {}
    for i in range(count):
        at = optional + 240 + 40 * i
        name = data[at : at + 8].rstrip(b"\0").decode()
        vsize, rva, raw_size, raw_offset = struct.unpack_from("<IIII", data, at + 8)
        sections.setdefault(name, []).append((rva, vsize, data[raw_offset : raw_offset + raw_size]))
    return dict(machine=machine, magic=magic, entry=entry, base=image_base, alignment=section_alignment,
                size=size_of_image, subsystem=subsystem, directories=directories, sections=sections)  # fmt: skip


def memory_image(pe):
    image = bytearray(pe["size"])
    for parts in pe["sections"].values():
        for rva, vsize, raw in parts:
            image[rva : rva + min(vsize, len(raw))] = raw[:vsize]
    return image


def relocation_rvas(pe, image):
    rva, size = pe["directories"][5]
    rvas, at = [], rva
    while at < rva + size:
        page, block = struct.unpack_from("<II", image, at)
        for i in range((block - 8) // 2):
            entry = struct.unpack_from("<H", image, at + 8 + 2 * i)[0]
            if entry >> 12 == 10:
                rvas.append(page + (entry & 0xFFF))
        at += block
    return rvas


def test_static_pie_becomes_a_relocatable_driver(tmp_path):
    elf = compile_elf(tmp_path, "-static-pie")
    out = tmp_path / "image.efi"
    result = run("--subsystem", "driver", elf, out)
    assert result.returncode == 0, result.stderr
    pe = parse_pe(out.read_bytes())

    assert (pe["machine"], pe["magic"], pe["subsystem"], pe["alignment"]) == (0x8664, 0x20B, 11, 0x1000)
    assert ".text" in pe["sections"] and ".reloc" in pe["sections"]
    image = memory_image(pe)
    rvas = relocation_rvas(pe, image)
    assert len(rvas) == 3  # the three table entries
    targets = [struct.unpack_from("<Q", image, rva)[0] - IMAGE_BASE for rva in rvas]
    # Each fix-up holds the address of a or b as laid out in the PE image.
    assert targets[0] == targets[2] != targets[1]
    assert struct.unpack_from("<i", image, targets[1])[0] == 2
    assert pe["sections"][".text"][0][0] <= pe["entry"] < pe["size"]


def test_hii_package_goes_into_a_resource_named_hii(tmp_path):
    elf = compile_elf(tmp_path, "-static-pie")
    package = bytes(16) + struct.pack("<I", 24) + struct.pack("<I", 4 | (0xDF << 24))
    (tmp_path / "package.bin").write_bytes(package)
    out = tmp_path / "image.efi"
    assert run("--subsystem", "app", "--hii", tmp_path / "package.bin", elf, out).returncode == 0
    pe = parse_pe(out.read_bytes())
    image = memory_image(pe)
    rva, _ = pe["directories"][2]
    assert pe["subsystem"] == 10

    named, ids = struct.unpack_from("<HH", image, rva + 12)
    name_offset, type_dir = struct.unpack_from("<II", image, rva + 16)
    assert (named, ids) == (1, 0) and name_offset >> 31 and type_dir >> 31
    length = struct.unpack_from("<H", image, rva + (name_offset & 0x7FFFFFFF))[0]
    at = rva + (name_offset & 0x7FFFFFFF) + 2
    assert image[at : at + 2 * length].decode("utf-16-le") == "HII"
    directory = rva + (type_dir & 0x7FFFFFFF)
    for _ in range(2):  # id, then language
        _, child = struct.unpack_from("<II", image, directory + 16)
        directory = rva + (child & 0x7FFFFFFF)
        if not child >> 31:
            break
    data_rva, data_size = struct.unpack_from("<II", image, directory)
    assert image[data_rva : data_rva + data_size] == package


def test_refuses_what_the_firmware_cannot_relocate(tmp_path):
    (tmp_path / "text.bin").write_bytes(b"not an image at all, long enough to be read" * 2)
    result = run("--subsystem", "driver", tmp_path / "text.bin", tmp_path / "out.efi")
    assert result.returncode == 1 and "text.bin: offset 0x0: not an ELF file" in result.stderr

    shared = tmp_path / "shared.c"
    shared.write_text("extern int outside; int* pointer = &outside;\n")
    subprocess.run(["gcc", "-shared", "-fPIC", "-nostdlib", "-o", tmp_path / "shared.elf", shared], check=True)
    result = run("--subsystem", "driver", tmp_path / "shared.elf", tmp_path / "out.efi")
    assert result.returncode == 1
    assert "only R_X86_64_RELATIVE can be converted" in result.stderr
    assert not (tmp_path / "out.efi").exists()
