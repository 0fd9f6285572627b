"""The boot-graphics table on the real machine: with the scaled logo chosen in setup, the booted
application finds in the ACPI tables one boot-graphics table that the ACPI compiler reads
without complaint, whose status says the logo is on screen and whose bitmap is the logo region
of the screen the POST left."""

import re
import struct
import subprocess
import zlib

from PIL import Image

BOOT_TIMEOUT = 120
WAIT_LINE = r"^post: waiting for hot keys, ticks ([0-9a-f]{16})$"
TABLE_COUNT = r"^boot application: BGRT tables ([0-9a-f]{16})$"
TABLE_LINE = r"^boot application: BGRT ([0-9a-f]+)$"
IMAGE_LINE = r"^boot application: BGRT image ([0-9a-f]+) pixels crc ([0-9a-f]{8})$"
TABLE_SIZE = 56
DISPLAYED = 1
BITMAP_IMAGE = 0


def bitmap_pixels_crc(screen, left, top, width, height):
    """The CRC-32 of the 24-bit bottom-up rows, padded to 4 bytes, of that screen region."""
    pixels = screen.load()
    padding = b"\0" * ((4 - width * 3 % 4) % 4)
    rows = bytearray()
    for y in range(top + height - 1, top - 1, -1):
        for x in range(left, left + width):
            r, g, b = pixels[x, y]
            rows += bytes((b, g, r))
        rows += padding
    return zlib.crc32(bytes(rows))


def test_the_booted_application_finds_the_logo_table(start_machine, build_dir, tmp_path):
    machine = start_machine(drivers=[build_dir / "logo_table_probe.efi"])
    written = machine.wait_for_log(r"^post settings probe: settings written ([0-9a-f]{16})$", BOOT_TIMEOUT)
    assert int(written.group(1), 16) == 0
    wait = machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT, written.end())
    screen = Image.open(machine.screendump(tmp_path / "post.png")).convert("RGB")

    count = machine.wait_for_log(TABLE_COUNT, BOOT_TIMEOUT, wait.end())
    log = machine.log_text()[wait.end() : count.end()]
    assert int(count.group(1), 16) == 1, log
    table = bytes.fromhex(re.search(TABLE_LINE, log, re.M).group(1))
    assert len(table) == TABLE_SIZE
    assert sum(table) % 256 == 0
    version, status, image_type, _address, x, y = struct.unpack_from("<HBBQII", table, 36)
    assert (version, status, image_type) == (1, DISPLAYED, BITMAP_IMAGE)

    (tmp_path / "bgrt.dat").write_bytes(table)
    compiled = subprocess.run(["iasl", "-d", "bgrt.dat"], cwd=tmp_path, capture_output=True, text=True)
    assert compiled.returncode == 0, compiled.stdout + compiled.stderr
    assert "Error" not in compiled.stdout + compiled.stderr
    assert "Boot Graphics Resource Table" in (tmp_path / "bgrt.dsl").read_text()

    image = re.search(IMAGE_LINE, log, re.M)
    assert image is not None, log
    header = bytes.fromhex(image.group(1))
    magic, _size, _reserved, _offset, _info, width, height = struct.unpack("<2sIIIIii", header)
    assert magic == b"BM" and width > 0 and height > 0
    assert x + width <= screen.width and y + height <= screen.height
    assert int(image.group(2), 16) == bitmap_pixels_crc(screen, x, y, width, height)
