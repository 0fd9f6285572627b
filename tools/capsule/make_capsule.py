#!/usr/bin/python3
"""Packs a firmware capsule for the flash utility.
  make_capsule.py --key update_key.pem --driver flash_driver.efi --rom-size 262144 --output BIOS.CAP
      [--payload FILE] [--compress none|lzma-wrapper] [--unsigned-driver] [--unsigned-rom]

The capsule is the UEFI capsule header (GUID 4A3CA68B-7723-48FB-803D-578CC1FEC44D, header size
32, the image size) with the 16-bit ROM offset at byte 28, then the ROM image, then the ROM's
signature block. The ROM is one firmware volume (FFS2, erase polarity 1) padded to --rom-size:
the flash driver's file 97AF1D95-203C-42DE-8D6B-D13EB7E5A55A with the signed driver image in its
PE32 section, and a raw file with the payload. A signature block is the RSA-2048 PKCS#1 v1.5
signature of the SHA-256 of the bytes before it, then "VXSG" and the signature's length (32-bit).
"""
import argparse
import struct
import subprocess
import sys
import tempfile
import uuid

CAPSULE_GUID = uuid.UUID("4A3CA68B-7723-48FB-803D-578CC1FEC44D")
FLASH_DRIVER_FILE = uuid.UUID("97AF1D95-203C-42DE-8D6B-D13EB7E5A55A")
PAYLOAD_FILE = uuid.UUID("5C4F4A7E-0B3D-4B8E-9D57-2B6A1C2E9F01")
FFS2_GUID = uuid.UUID("8C8CE578-8A3D-4F1C-9935-896185C32DD3")
CAPSULE_HEADER_SIZE = 32
SIGNATURE_MAGIC = b"VXSG"
FILE_TYPE_RAW = 0x01
FILE_TYPE_DRIVER = 0x07
SECTION_PE32 = 0x10
SECTION_RAW = 0x19


def sign(key, data):
    with tempfile.NamedTemporaryFile() as blob:
        blob.write(data)
        blob.flush()
        signature = subprocess.run(["openssl", "dgst", "-sha256", "-sign", key, blob.name], check=True,
                                   capture_output=True).stdout
    return data + signature + SIGNATURE_MAGIC + struct.pack("<I", len(signature))


def align(data, alignment, fill=b"\0"):
    return data + fill * (-len(data) % alignment)


def section(kind, body):
    size = 4 + len(body)
    if size >= 0xFFFFFF:
        raise SystemExit("section too large")
    return struct.pack("<I", size | (kind << 24)) + body


def ffs_file(name, kind, sections):
    body = b""
    for part in sections:
        body = align(body, 4) + part
    size = 24 + len(body)
    header = bytearray(name.bytes_le + struct.pack("<BBB", 0, 0, kind) + b"\0" + size.to_bytes(3, "little") + b"\xF8")
    header[16] = (0x100 - (sum(header[:16]) + sum(header[18:23])) % 0x100) % 0x100
    header[17] = 0xAA
    return bytes(header) + body


def volume(files, size):
    body = b""
    for part in files:
        body = align(body, 8, b"\xFF") + part
    header = bytearray(16) + FFS2_GUID.bytes_le + struct.pack("<Q", size) + b"_FVH"
    header += struct.pack("<IHHHBB", 0x0004FEFF, 72, 0, 0, 0, 2)
    header += struct.pack("<II", size // 4096, 4096) + bytes(8)
    checksum = sum(struct.unpack("<36H", bytes(header))) & 0xFFFF
    header[50:52] = struct.pack("<H", (0x10000 - checksum) & 0xFFFF)
    image = bytes(header) + body
    if len(image) > size:
        raise SystemExit(f"the ROM needs {len(image)} bytes, more than --rom-size {size}")
    return image + b"\xFF" * (size - len(image))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--key", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--rom-size", type=int, required=True)
    parser.add_argument("--payload", help="file placed in the ROM beside the driver")
    parser.add_argument("--output", required=True)
    parser.add_argument("--unsigned-driver", action="store_true", help="for tests: the driver carries no signature")
    parser.add_argument("--unsigned-rom", action="store_true", help="for tests: the ROM carries no signature")
    args = parser.parse_args(argv)
    with open(args.driver, "rb") as source:
        driver = source.read()
    if not args.unsigned_driver:
        driver = sign(args.key, driver)
    payload = b""
    if args.payload:
        with open(args.payload, "rb") as source:
            payload = source.read()
    files = [ffs_file(FLASH_DRIVER_FILE, FILE_TYPE_DRIVER, [section(SECTION_PE32, driver)]),
             ffs_file(PAYLOAD_FILE, FILE_TYPE_RAW, [section(SECTION_RAW, payload)])]
    rom = volume(files, args.rom_size)
    signed_rom = rom if args.unsigned_rom else sign(args.key, rom)
    total = CAPSULE_HEADER_SIZE + len(signed_rom)
    header = CAPSULE_GUID.bytes_le + struct.pack("<III", CAPSULE_HEADER_SIZE, 0, total)
    header += struct.pack("<H", CAPSULE_HEADER_SIZE) + b"\0\0"
    with open(args.output, "wb") as out:
        out.write(header + signed_rom)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
