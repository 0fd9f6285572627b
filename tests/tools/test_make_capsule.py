"""The capsule packer: the layout the flash utility reads, signature blocks that openssl checks,
and a capsule that an independent firmware-image reader parses down to the driver's section."""

import shutil
import struct
import subprocess
import sys
import uuid
from pathlib import Path

import pytest

TOOLS = Path(__file__).resolve().parents[2] / "tools" / "capsule"
CAPSULE_GUID = uuid.UUID("4A3CA68B-7723-48FB-803D-578CC1FEC44D")
FLASH_DRIVER_FILE = "97AF1D95-203C-42DE-8D6B-D13EB7E5A55A"
ROM_SIZE = 65536


def run(tool, *arguments):
    return subprocess.run([sys.executable, str(TOOLS / tool), *map(str, arguments)], capture_output=True, text=True)


@pytest.fixture(scope="module")
def key(tmp_path_factory):
    folder = tmp_path_factory.mktemp("key")
    result = run("make_update_key.py", "--private", folder / "key.pem", "--header", folder / "key.h")
    assert result.returncode == 0, result.stderr
    assert "DEVELOPMENT_UPDATE_KEY_MODULUS[256]" in (folder / "key.h").read_text()
    subprocess.run(["openssl", "rsa", "-in", folder / "key.pem", "-pubout", "-out", folder / "public.pem"],
                   check=True, capture_output=True)
    return folder


def pack(key, tmp_path, *extra):
    driver = tmp_path / "driver.efi"
    driver.write_bytes(b"MZ" + bytes(300))
    output = tmp_path / "TEST.CAP"
    result = run("make_capsule.py", "--key", key / "key.pem", "--driver", driver, "--rom-size", ROM_SIZE,
                 "--output", output, *extra)
    assert result.returncode == 0, result.stderr
    return output.read_bytes()


def signature_holds(key, tmp_path, signed):
    magic, length = signed[-8:-4], struct.unpack("<I", signed[-4:])[0]
    assert magic == b"VXSG" and length == 256
    data, signature = signed[: -8 - length], signed[-8 - length : -8]
    (tmp_path / "data").write_bytes(data)
    (tmp_path / "sig").write_bytes(signature)
    result = subprocess.run(["openssl", "dgst", "-sha256", "-verify", key / "public.pem", "-signature",
                             tmp_path / "sig", tmp_path / "data"], capture_output=True)
    return result.returncode == 0


def test_header_sizes_and_rom_signature(key, tmp_path):
    capsule = pack(key, tmp_path)
    assert uuid.UUID(bytes_le=capsule[:16]) == CAPSULE_GUID
    assert struct.unpack_from("<I", capsule, 24)[0] == len(capsule)
    rom_offset = struct.unpack_from("<H", capsule, 28)[0]
    signed_rom = capsule[rom_offset:]
    assert len(signed_rom) == ROM_SIZE + 256 + 8
    assert signed_rom[40:44] == b"_FVH"
    assert signature_holds(key, tmp_path, signed_rom)


def test_unsigned_rom_has_no_signature_block(key, tmp_path):
    capsule = pack(key, tmp_path, "--unsigned-rom")
    assert len(capsule) == 32 + ROM_SIZE


def test_a_rom_larger_than_asked_is_refused(key, tmp_path):
    driver = tmp_path / "big.efi"
    driver.write_bytes(bytes(ROM_SIZE))
    result = run("make_capsule.py", "--key", key / "key.pem", "--driver", driver, "--rom-size", ROM_SIZE,
                 "--output", tmp_path / "X.CAP")
    assert result.returncode != 0 and "--rom-size" in result.stderr


@pytest.mark.skipif(shutil.which("UEFIExtract") is None, reason="the independent reader is not installed")
def test_an_independent_reader_finds_the_driver_section(key, tmp_path):
    capsule = tmp_path / "TEST.CAP"
    capsule.write_bytes(pack(key, tmp_path))
    subprocess.run(["UEFIExtract", capsule, "report"], cwd=tmp_path, capture_output=True)
    report = (tmp_path / "TEST.CAP.report.txt").read_text()
    lines = report.splitlines()
    driver = next(i for i, line in enumerate(lines) if FLASH_DRIVER_FILE in line)
    assert "Volume" in "".join(lines[:driver]) and "FFSv2" in "".join(lines[:driver])
    assert "PE32 image" in lines[driver + 1]
