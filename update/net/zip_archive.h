// The update archive: a ZIP file whose first entry is the capsule, compressed with raw
// DEFLATE. Every size in the local header is checked against the archive before any byte is
// read, the output is capped, and the stream must end cleanly at exactly the declared size;
// a failure leaves no data behind.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "uefi/base.h"

inline constexpr UINT32 ZIP_LOCAL_HEADER_SIGNATURE = 0x04034B50;
inline constexpr UINT16 ZIP_METHOD_DEFLATE = 8;
inline constexpr UINT64 ZIP_MAX_UNPACKED_BYTES = 64ull << 20; // a whole flash part, with room
inline constexpr size_t ZIP_MAX_NAME_CHARS = 127;

// The local file header (little-endian, unaligned on the wire: read field by field).
struct ZIP_LOCAL_HEADER {
    UINT32 Signature;
    UINT16 Version;
    UINT16 Flags;
    UINT16 Method;
    UINT16 Time;
    UINT16 Date;
    UINT32 Crc32;
    UINT32 CompressedSize;
    UINT32 UncompressedSize;
    UINT16 NameLength;
    UINT16 ExtraLength;
};
inline constexpr size_t ZIP_LOCAL_HEADER_SIZE = 30;

// The first entry, located: its header, its name and its compressed bytes, all inside the
// archive.
struct ZIP_ENTRY {
    ZIP_LOCAL_HEADER Header;
    std::string_view Name;
    std::span<const UINT8> Data;
};

enum class ZIP_RESULT {
    Ok,
    Truncated, // a size that the archive does not hold
    BadHeader, // not a local header, or sizes left to a data descriptor
    BadSize,   // an empty or over-large output
    BadStream, // the DEFLATE stream is damaged or does not end at the declared size
    OutOfResources,
};

// Finds the first entry; the spans borrow from archive.
ZIP_RESULT FindFirstZipEntry(std::span<const UINT8> archive, ZIP_ENTRY& entry);

// Inflates the entry's raw DEFLATE data into a new buffer of exactly its uncompressed size.
// The caller compares the CRC-32.
ZIP_RESULT InflateZipEntry(const ZIP_ENTRY& entry, std::unique_ptr<UINT8[]>& output, UINT64& outputSize);

// The base name of the entry when it may be written to a stick: a plain name (no folder, no
// drive, no control character, not "." or "..") of at most 127 characters that ends in
// ".CAP" in any case. Empty otherwise.
std::string_view CapsuleFileName(std::string_view entryName);
