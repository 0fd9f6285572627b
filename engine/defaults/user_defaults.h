// User defaults: "Save Values as User Defaults" keeps every engine variable but a few in engine
// variable 3, and "Restore User Defaults" copies them back into the working cache. The
// password blocks are never kept in the snapshot and never changed by a restore.
#pragma once

#include <span>
#include <vector>

#include "uefi.h"

#pragma pack(push, 1)
struct SNAPSHOT_ENTRY_HEADER {
    UINT32 Index;
    UINT16 Size;
    EFI_GUID Guid;
    CHAR16 Name[40];
    // Size value bytes follow.
};
#pragma pack(pop)
static_assert(sizeof(SNAPSHOT_ENTRY_HEADER) == 102);

// The password bytes of variables 5 (both blocks) and 6 (the drive passwords).
constexpr UINTN SNAPSHOT_PASSWORD_BLOCKS_END = 80;
constexpr UINTN SNAPSHOT_DRIVE_PASSWORDS_START = 18;
constexpr UINTN SNAPSHOT_DRIVE_PASSWORDS_END = 146;

// One entry of a stored snapshot, as read: its header and its value inside the snapshot.
struct SNAPSHOT_ENTRY {
    SNAPSHOT_ENTRY_HEADER Header;
    std::span<const UINT8> Value;
};

// The entries of a snapshot, in order, up to the first one that does not fit in it.
std::vector<SNAPSHOT_ENTRY> ReadSnapshotEntries(std::span<const UINT8> snapshot);

// Builds the snapshot in a buffer of its own and stores it; on failure entry 3 stays as it was.
[[nodiscard]] EFI_STATUS SaveSettingsSnapshot();
// Copies the snapshot's values back into the working cache; a damaged snapshot restores the
// entries before the damage and nothing after it.
[[nodiscard]] EFI_STATUS RestoreSettingsSnapshot();

// The engine's state rebuilt for a boot whose engine settings (variable 5) are short or
// missing: every formset parsed again, the drivers' forms opened, both defaults caches and the
// working cache rebuilt (missing values from the standard defaults), the values retrieved, and
// variable 5 padded to its full size in storage. The first failing step's status.
[[nodiscard]] EFI_STATUS ReloadEngineState();
