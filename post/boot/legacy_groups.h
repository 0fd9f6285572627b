// The groups of LegacyDevOrder: for each legacy device type, the BBS indexes of its devices in
// boot priority order; a disabled device keeps its place with the high byte set. The value is
// NVRAM that other drivers write, so every group is checked before it is read.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "uefi.h"

#pragma pack(push, 1)
struct LEGACY_GROUP_HEADER {
    UINT32 BbsType;
    UINT16 Length; // bytes of this field and of the entries
};
#pragma pack(pop)
static_assert(sizeof(LEGACY_GROUP_HEADER) == 6);

constexpr UINT16 LEGACY_ENTRY_DISABLED = 0xFF00;
constexpr UINT16 LEGACY_ENTRY_INDEX_MASK = 0x00FF;

struct LEGACY_GROUP {
    UINT32 BbsType;
    size_t Offset; // of the group's header in the value
    std::vector<UINT16> Entries;
    size_t ByteSize() const { return sizeof(LEGACY_GROUP_HEADER) + Entries.size() * sizeof(UINT16); }
};

// The group at offset. Nothing when it does not lie inside the value, its length is odd or
// below 2, or an entry names a BBS index at or past bbsCount.
std::optional<LEGACY_GROUP> ReadLegacyGroupAt(std::span<const UINT8> value, size_t offset, size_t bbsCount);

// Every group of the value; nothing when any of them is damaged.
std::optional<std::vector<LEGACY_GROUP>> ReadLegacyGroups(std::span<const UINT8> value, size_t bbsCount);

std::vector<UINT8> LegacyGroupBytes(const LEGACY_GROUP& group);
