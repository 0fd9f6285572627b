#include "post/boot/legacy_groups.h"

#include "byte_reader.h"

std::optional<LEGACY_GROUP> ReadLegacyGroupAt(std::span<const UINT8> value, size_t offset, size_t bbsCount)
{
    CByteReader reader(value);
    LEGACY_GROUP group{};
    UINT16 length = 0;
    if (!reader.Seek(offset) || !reader.ReadU32(group.BbsType) || !reader.ReadU16(length) || length < sizeof(UINT16) ||
        length % sizeof(UINT16) != 0 || length - sizeof(UINT16) > reader.Remaining()) {
        return std::nullopt;
    }
    group.Offset = offset;
    group.Entries.resize((length - sizeof(UINT16)) / sizeof(UINT16));
    for (UINT16& entry : group.Entries) {
        if (!reader.ReadU16(entry) || (entry & LEGACY_ENTRY_INDEX_MASK) >= bbsCount) {
            return std::nullopt;
        }
    }
    return group;
}

std::optional<std::vector<LEGACY_GROUP>> ReadLegacyGroups(std::span<const UINT8> value, size_t bbsCount)
{
    std::vector<LEGACY_GROUP> groups;
    for (size_t offset = 0; offset < value.size();) {
        auto group = ReadLegacyGroupAt(value, offset, bbsCount);
        if (!group) {
            return std::nullopt;
        }
        offset += group->ByteSize();
        groups.push_back(std::move(*group));
    }
    return groups;
}

std::vector<UINT8> LegacyGroupBytes(const LEGACY_GROUP& group)
{
    std::vector<UINT8> bytes;
    bytes.reserve(group.ByteSize());
    const UINT16 length = UINT16(sizeof(UINT16) * (group.Entries.size() + 1));
    for (size_t i = 0; i < sizeof(UINT32); ++i) {
        bytes.push_back(UINT8(group.BbsType >> (8 * i)));
    }
    bytes.push_back(UINT8(length));
    bytes.push_back(UINT8(length >> 8));
    for (UINT16 entry : group.Entries) {
        bytes.push_back(UINT8(entry));
        bytes.push_back(UINT8(entry >> 8));
    }
    return bytes;
}
