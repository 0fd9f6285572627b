#!/usr/bin/python3
"""Writes a small HII package list for the chain probe's resource section: one GUID package
holding a marker, then the end package."""

import struct
import sys
import uuid

PACKAGE_LIST_GUID = uuid.UUID("8C9F5E83-75B7-4F97-A72F-45542D1A2045")
PACKAGE_TYPE_GUID = 0x01
PACKAGE_END = 0xDF
MARKER = b"vexa chain probe package\0\0\0\0"


def package(kind, body):
    return struct.pack("<I", (4 + len(body)) | (kind << 24)) + body


def main(path):
    packages = package(PACKAGE_TYPE_GUID, PACKAGE_LIST_GUID.bytes_le + MARKER) + package(PACKAGE_END, b"")
    with open(path, "wb") as f:
        f.write(PACKAGE_LIST_GUID.bytes_le + struct.pack("<I", 20 + len(packages)) + packages)


if __name__ == "__main__":
    main(sys.argv[1])
