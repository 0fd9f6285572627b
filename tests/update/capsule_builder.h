// Small builders of firmware volumes, FFS files, sections and capsules for the flash tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "uefi.h"
#include "update/flash/capsule_image.h"

using BYTES = std::vector<uint8_t>;

inline void AppendGuid(BYTES& out, const EFI_GUID& guid)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&guid);
    out.insert(out.end(), bytes, bytes + sizeof(guid));
}

inline void PutU32(BYTES& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[at + i] = uint8_t(value >> (8 * i));
    }
}

inline void Pad(BYTES& out, size_t alignment, uint8_t fill = 0)
{
    while (out.size() % alignment != 0) {
        out.push_back(fill);
    }
}

inline BYTES Concat(std::initializer_list<BYTES> parts)
{
    BYTES out;
    for (const BYTES& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
        Pad(out, 4);
    }
    return out;
}

inline BYTES Section(uint8_t type, const BYTES& payload, bool longForm = false)
{
    const size_t header = longForm ? 8 : 4;
    BYTES out(header);
    const size_t size = header + payload.size();
    PutU32(out, 0, longForm ? 0xFFFFFFu : uint32_t(size));
    out[3] = type;
    if (longForm) {
        PutU32(out, 4, uint32_t(size));
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline BYTES GuidedSection(const EFI_GUID& extractor, const BYTES& inner)
{
    BYTES body;
    AppendGuid(body, extractor);
    body.push_back(24);
    body.push_back(0);
    body.push_back(1);
    body.push_back(0);
    body.insert(body.end(), inner.begin(), inner.end());
    return Section(0x02, body);
}

// kind 0: stored as it is; 1: "standard", the stored data; 2: "LZMA", a 13-byte header with the
// size, then the stored data.
inline BYTES CompressionSection(uint8_t kind, const BYTES& inner)
{
    BYTES body(5);
    PutU32(body, 0, uint32_t(inner.size()));
    body[4] = kind;
    if (kind == 2) {
        BYTES header(13);
        PutU32(header, 5, uint32_t(inner.size()));
        body.insert(body.end(), header.begin(), header.end());
    }
    body.insert(body.end(), inner.begin(), inner.end());
    return Section(0x01, body);
}

inline BYTES FfsFile(const EFI_GUID& name, uint8_t type, const BYTES& sections)
{
    BYTES out;
    AppendGuid(out, name);
    out.resize(24);
    out[18] = type;
    const size_t size = 24 + sections.size();
    out[20] = uint8_t(size);
    out[21] = uint8_t(size >> 8);
    out[22] = uint8_t(size >> 16);
    out[23] = 0xF8;
    out.insert(out.end(), sections.begin(), sections.end());
    return out;
}

inline BYTES Volume(std::initializer_list<BYTES> files)
{
    BYTES out(72);
    std::memcpy(out.data() + 40, "_FVH", 4);
    out[48] = 72;
    for (const BYTES& file : files) {
        out.insert(out.end(), file.begin(), file.end());
        Pad(out, 8, 0xFF);
    }
    Pad(out, 4096, 0xFF);
    const uint64_t length = out.size();
    std::memcpy(out.data() + 32, &length, sizeof(length));
    return out;
}

inline BYTES Capsule(const BYTES& rom, uint16_t romOffset = 32)
{
    BYTES out;
    AppendGuid(out, FIRMWARE_CAPSULE_GUID);
    out.resize(romOffset);
    out[16] = uint8_t(romOffset);
    out[28] = uint8_t(romOffset);
    out[29] = uint8_t(romOffset >> 8);
    out.insert(out.end(), rom.begin(), rom.end());
    PutU32(out, 24, uint32_t(out.size()));
    return out;
}

inline BYTES Ascii(const char* text)
{
    return BYTES(text, text + std::strlen(text));
}

// A HOB list: the hand-off record with the boot mode, then capsule HOBs, then the end.
struct HOB_LIST {
    BYTES bytes;
    void Handoff(UINT32 bootMode)
    {
        BYTES hob(56);
        hob[0] = 0x01;
        hob[2] = 56;
        PutU32(hob, 12, bootMode);
        bytes.insert(bytes.end(), hob.begin(), hob.end());
    }
    void CapsuleHob(const BYTES& memory, UINT64 length)
    {
        BYTES hob(24);
        hob[0] = 0x0B;
        hob[2] = 24;
        const UINT64 base = reinterpret_cast<UINTN>(memory.data());
        std::memcpy(hob.data() + 8, &base, 8);
        std::memcpy(hob.data() + 16, &length, 8);
        bytes.insert(bytes.end(), hob.begin(), hob.end());
    }
    void End()
    {
        BYTES hob(8);
        hob[0] = 0xFF;
        hob[1] = 0xFF;
        hob[2] = 8;
        bytes.insert(bytes.end(), hob.begin(), hob.end());
    }
};
