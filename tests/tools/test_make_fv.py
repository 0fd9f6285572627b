"""The firmware-volume tool: the layout that the firmware's volume driver checks, and clear
errors for bad input."""

import struct
import subprocess
import sys
import uuid
from pathlib import Path

import pytest

TOOL = Path(__file__).resolve().parents[2] / "tools" / "fv" / "make_fv.py"
DRIVER_GUID = uuid.UUID("3F0C2A4E-6B31-4E8D-9A27-5C1D8E4B7F60")
DATA_GUID = uuid.UUID("FE612B72-203C-47B1-8560-A66D946EB371")
FFS2 = uuid.UUID("8C8CE578-8A3D-4F1C-9935-896185C32DD3")


def run(*arguments):
    return subprocess.run([sys.executable, str(TOOL), *map(str, arguments)], capture_output=True, text=True)


@pytest.fixture
def pe_file(tmp_path):
    image = bytearray(0x200)
    image[0:2] = b"MZ"
    struct.pack_into("<I", image, 0x3C, 0x80)
    image[0x80:0x84] = b"PE\0\0"
    path = tmp_path / "driver.efi"
    path.write_bytes(bytes(image))
    return path


def parse_files(volume):
    header_length = struct.unpack_from("<H", volume, 48)[0]
    offset = header_length
    files = []
    while offset + 24 <= len(volume) and volume[offset : offset + 24] != b"\xff" * 24:
        name = uuid.UUID(bytes_le=volume[offset : offset + 16])
        size = int.from_bytes(volume[offset + 20 : offset + 23], "little")
        header = bytearray(volume[offset : offset + 24])
        header[17] = 0
        header[23] = 0
        assert sum(header) & 0xFF == 0, "file header checksum"
        assert volume[offset + 17] == 0xAA and volume[offset + 23] == 0xF8
        sections = []
        at = offset + 24
        while at < offset + size:
            at = (at + 3) & ~3
            section_size = int.from_bytes(volume[at : at + 3], "little")
            sections.append((volume[at + 3], volume[at + 4 : at + section_size]))
            at += section_size
        files.append((name, volume[offset + 18], sections))
        offset = (offset + size + 7) & ~7
    return files


def test_volume_holds_files_and_sections_in_order(tmp_path, pe_file):
    (tmp_path / "data.bin").write_bytes(b"setup data")
    (tmp_path / "font.ttf").write_bytes(b"font bytes!")
    result = run(
        "--output", tmp_path / "out.fv",
        "--file", DRIVER_GUID, "driver", "--pe32", pe_file, "--ui", "Setup", "--depex-true",
        "--guid-section", DATA_GUID, tmp_path / "data.bin",
        "--file", "0A1B2C3D-0000-4000-8000-000000000001", "freeform", "--raw", tmp_path / "font.ttf",
    )  # fmt: skip
    assert result.returncode == 0, result.stderr
    volume = (tmp_path / "out.fv").read_bytes()

    assert uuid.UUID(bytes_le=volume[16:32]) == FFS2
    assert volume[40:44] == b"_FVH"
    length, header_length = struct.unpack_from("<Q", volume, 32)[0], struct.unpack_from("<H", volume, 48)[0]
    assert length == len(volume) and length % 0x1000 == 0
    assert sum(struct.unpack_from(f"<{header_length // 2}H", volume)) & 0xFFFF == 0
    assert struct.unpack_from("<II", volume, 56) == (length // 0x1000, 0x1000)

    files = parse_files(volume)
    assert [(name, kind) for name, kind, _ in files] == [
        (DRIVER_GUID, 0x07),
        (uuid.UUID("0A1B2C3D-0000-4000-8000-000000000001"), 0x02),
    ]
    driver_sections = files[0][2]
    assert [kind for kind, _ in driver_sections] == [0x10, 0x15, 0x13, 0x18]
    assert driver_sections[0][1] == pe_file.read_bytes()
    assert driver_sections[1][1] == "Setup\0".encode("utf-16-le")
    assert driver_sections[2][1] == bytes([0x06, 0x08])
    assert driver_sections[3][1] == DATA_GUID.bytes_le + b"setup data"
    assert files[1][2] == [(0x19, b"font bytes!")]


@pytest.mark.parametrize(
    "arguments, message",
    [
        (["--file", "not-a-guid", "driver"], "'not-a-guid' is not a GUID"),
        (["--raw", "x.bin"], "needs a --file before it"),
        (["--file", str(DRIVER_GUID), "kernel"], "type 'kernel' is not one of"),
        (["--file", str(DRIVER_GUID), "raw", "--file", str(DRIVER_GUID), "raw"], "given twice"),
        (["--file", str(DRIVER_GUID), "driver", "--raw", "missing.bin"], "missing.bin: No such file"),
        (["--file", str(DRIVER_GUID), "driver", "--pe32", "{elf}"], "offset 0x0: not a PE image"),
        ([], "no --file given"),
    ],
)
def test_bad_input_is_named_with_its_reason(tmp_path, arguments, message):
    elf = tmp_path / "image.elf"
    elf.write_bytes(b"\x7fELF" + bytes(60))
    arguments = [a.replace("{elf}", str(elf)) for a in arguments]
    result = run("--output", tmp_path / "out.fv", *arguments)
    assert result.returncode == 1
    assert message in result.stderr
    assert not (tmp_path / "out.fv").exists()
