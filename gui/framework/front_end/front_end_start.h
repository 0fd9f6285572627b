// The engine's side of a front-end start and end: the forms are parsed afresh, the working cache is
// read again, both defaults caches are built, and the working cache is kept as it was at entry so the
// exit page can tell what the user changed. Each entry takes these anew (setup is entered again after
// every failed boot and by the form browser), and the end gives them all back.
#pragma once

#include "uefi.h"

// The language code in use when setup was entered (its first bytes, zero-terminated when shorter).
constexpr UINTN ENTRY_LANGUAGE_SIZE = 20;
extern CHAR8 gEntryLanguage[ENTRY_LANGUAGE_SIZE];

// Byte 9 of the board's item-control record, read at every start; it keeps its value when the record
// cannot be read.
extern UINT8 gBoardItemControlFlag;
void ReadBoardItemControlFlag();

// The announcement that setup is entered, made once for the driver's life (the boot menu makes it
// too): the entry event group is signalled around the setup password check.
void PrepareSetupEntry();
// Parses, loads the caches, takes the entry snapshot and tells the hooks that the pages may be added
// and that the front end has started. An error leaves nothing half built for the end to trip over.
[[nodiscard]] EFI_STATUS StartSetupEngine();
// Frees the entry snapshot, both defaults caches and the engine's tables and caches; returns status
// unchanged.
EFI_STATUS EndSetupEntry(EFI_STATUS status);
// A copy of the working cache into the entry snapshot, replacing an older one.
[[nodiscard]] EFI_STATUS SnapshotSetupEntryCache();
