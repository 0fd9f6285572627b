// The one reader of outside bytes: NVRAM values, sections, device paths, HOBs, packages,
// files and packets. Every read is checked against the span it was given; a read that does
// not fit fails, returns false and leaves the position where it was. Multi-byte integers are
// little-endian, but for the network's big-endian fields, and are assembled byte by byte, so
// unaligned data is read safely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "uefi/base.h"

class CByteReader {
public:
    CByteReader() = default;
    explicit CByteReader(std::span<const UINT8> bytes) : mBytes(bytes) {}
    CByteReader(const void* data, size_t size) : mBytes(static_cast<const UINT8*>(data), data ? size : 0) {}

    size_t Offset() const { return mOffset; }
    size_t Size() const { return mBytes.size(); }
    size_t Remaining() const { return mBytes.size() - mOffset; }
    bool AtEnd() const { return mOffset == mBytes.size(); }
    std::span<const UINT8> Bytes() const { return mBytes; }
    std::span<const UINT8> Rest() const { return mBytes.subspan(mOffset); }

    [[nodiscard]] bool Seek(size_t offset)
    {
        if (offset > mBytes.size()) {
            return false;
        }
        mOffset = offset;
        return true;
    }

    [[nodiscard]] bool Skip(size_t count)
    {
        if (count > Remaining()) {
            return false;
        }
        mOffset += count;
        return true;
    }

    [[nodiscard]] bool ReadU8(UINT8& out) { return ReadLittleEndian(out); }
    [[nodiscard]] bool ReadU16(UINT16& out) { return ReadLittleEndian(out); }
    [[nodiscard]] bool ReadU32(UINT32& out) { return ReadLittleEndian(out); }
    [[nodiscard]] bool ReadU64(UINT64& out) { return ReadLittleEndian(out); }

    // A 16-bit big-endian field, as in network headers.
    [[nodiscard]] bool ReadU16BigEndian(UINT16& out)
    {
        if (Remaining() < 2) {
            return false;
        }
        out = UINT16((mBytes[mOffset] << 8) | mBytes[mOffset + 1]);
        mOffset += 2;
        return true;
    }

    // A 24-bit little-endian field, as in firmware-volume and NVAR headers.
    [[nodiscard]] bool ReadU24(UINT32& out)
    {
        if (Remaining() < 3) {
            return false;
        }
        out = UINT32(mBytes[mOffset]) | (UINT32(mBytes[mOffset + 1]) << 8) | (UINT32(mBytes[mOffset + 2]) << 16);
        mOffset += 3;
        return true;
    }

    [[nodiscard]] bool ReadGuid(EFI_GUID& out)
    {
        if (Remaining() < sizeof(EFI_GUID)) {
            return false;
        }
        CByteReader field(mBytes.subspan(mOffset, sizeof(EFI_GUID)));
        EFI_GUID guid{};
        if (!field.ReadU32(guid.Data1) || !field.ReadU16(guid.Data2) || !field.ReadU16(guid.Data3)) {
            return false;
        }
        std::memcpy(guid.Data4, mBytes.data() + mOffset + 8, sizeof(guid.Data4));
        out = guid;
        mOffset += sizeof(EFI_GUID);
        return true;
    }

    // Borrows the next count bytes.
    [[nodiscard]] bool ReadSpan(size_t count, std::span<const UINT8>& out)
    {
        if (count > Remaining()) {
            return false;
        }
        out = mBytes.subspan(mOffset, count);
        mOffset += count;
        return true;
    }

    // A reader over the next count bytes; this one moves past them.
    [[nodiscard]] bool ReadSubReader(size_t count, CByteReader& out)
    {
        std::span<const UINT8> part;
        if (!ReadSpan(count, part)) {
            return false;
        }
        out = CByteReader(part);
        return true;
    }

    // Copies count bytes into a caller's buffer (a record struct, for instance).
    [[nodiscard]] bool ReadInto(void* destination, size_t count)
    {
        if (count > Remaining() || (destination == nullptr && count != 0)) {
            return false;
        }
        if (count != 0) {
            std::memcpy(destination, mBytes.data() + mOffset, count);
        }
        mOffset += count;
        return true;
    }

    // Finds a zero-terminated UTF-16 string of at most maxChars characters before its
    // terminator, and reports its length in characters. The position does not move.
    [[nodiscard]] bool MeasureUtf16String(size_t maxChars, size_t& chars) const
    {
        for (size_t i = 0; i <= maxChars; ++i) {
            const size_t at = mOffset + i * sizeof(CHAR16);
            if (Remaining() < (i + 1) * sizeof(CHAR16)) {
                return false;
            }
            if (mBytes[at] == 0 && mBytes[at + 1] == 0) {
                chars = i;
                return true;
            }
        }
        return false;
    }

    // Reads a zero-terminated UTF-16 string of at most maxChars characters into destination,
    // which holds destinationChars characters (terminator included). Moves past the terminator.
    [[nodiscard]] bool ReadUtf16String(size_t maxChars, CHAR16* destination, size_t destinationChars,
                                       size_t* chars = nullptr)
    {
        size_t length = 0;
        if (destination == nullptr || !MeasureUtf16String(maxChars, length) || length + 1 > destinationChars) {
            return false;
        }
        std::memcpy(destination, mBytes.data() + mOffset, length * sizeof(CHAR16));
        destination[length] = 0;
        mOffset += (length + 1) * sizeof(CHAR16);
        if (chars != nullptr) {
            *chars = length;
        }
        return true;
    }

    // Finds a zero-terminated byte string of at most maxChars characters before its terminator.
    [[nodiscard]] bool MeasureAsciiString(size_t maxChars, size_t& chars) const
    {
        for (size_t i = 0; i <= maxChars && i < Remaining(); ++i) {
            if (mBytes[mOffset + i] == 0) {
                chars = i;
                return true;
            }
        }
        return false;
    }

private:
    template <typename T>
    [[nodiscard]] bool ReadLittleEndian(T& out)
    {
        if (Remaining() < sizeof(T)) {
            return false;
        }
        T value = 0;
        for (size_t i = 0; i < sizeof(T); ++i) {
            value = T(value | (T(mBytes[mOffset + i]) << (8 * i)));
        }
        out = value;
        mOffset += sizeof(T);
        return true;
    }

    std::span<const UINT8> mBytes;
    size_t mOffset = 0;
};

// Single reads at a fixed offset, for records whose fields are addressed by offset.
[[nodiscard]] inline bool ReadU16At(std::span<const UINT8> bytes, size_t offset, UINT16& out)
{
    CByteReader reader(bytes);
    return reader.Seek(offset) && reader.ReadU16(out);
}

[[nodiscard]] inline bool ReadU32At(std::span<const UINT8> bytes, size_t offset, UINT32& out)
{
    CByteReader reader(bytes);
    return reader.Seek(offset) && reader.ReadU32(out);
}

[[nodiscard]] inline bool ReadU64At(std::span<const UINT8> bytes, size_t offset, UINT64& out)
{
    CByteReader reader(bytes);
    return reader.Seek(offset) && reader.ReadU64(out);
}

[[nodiscard]] inline bool ReadGuidAt(std::span<const UINT8> bytes, size_t offset, EFI_GUID& out)
{
    CByteReader reader(bytes);
    return reader.Seek(offset) && reader.ReadGuid(out);
}
