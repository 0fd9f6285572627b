// The two defaults caches (manufacturing and standard), built each time setup starts from the
// values stored, the defaults that the parsed questions carry, and the firmware's defaults
// images "StdDefaults" and "MfgDefaults"; the standard set then takes its boot orders from the
// Default*Order variables. Loading defaults never changes the installed passwords.
#pragma once

#include "engine/defaults/nvar_store.h"
#include "engine/variables/variable_cache.h"
#include "uefi.h"

inline constexpr EFI_GUID DEFAULTS_IMAGE_GUID = {
    0x4599D26F, 0x1A11, 0x49B8, {0xB9, 0x1F, 0x85, 0x87, 0x45, 0xCF, 0xF8, 0x24}};

// Builds both caches and the copy of the language, then raises the defaults-loaded hook.
[[nodiscard]] EFI_STATUS LoadDefaultCaches();
// The first three sources: storage, question defaults, the two images.
[[nodiscard]] EFI_STATUS LoadNvramDefaults();
// One variable from one image into one cache entry.
void ApplyNvarDefault(UINT32 index, const NVAR_STORE& store, VARIABLE_CACHE_ENTRY& entry);

// Whether the handle's device path has a USB messaging node.
bool IsUsbDevicePath(EFI_HANDLE handle);
// The default legacy order (size bytes) arranged in the group order of the current
// "LegacyDevOrder": each current group takes the first default group of its device type not
// taken yet (for hard disks also of the same USB-ness). When the groups do not fill exactly
// size bytes the current order is the result. NULL without a legacy BIOS, without a current
// order of that size, or for a value with a group that does not fit it. A pool buffer.
void* MergeDefaultLegacyDevOrder(const void* defaults, UINTN size);

// Which of a question's two recorded defaults LoadControlDefaults takes.
constexpr UINT32 CONTROL_DEFAULTS_MANUFACTURING = 0x20;
// A defaults cache without the firmware's images: the stored values, with every question's
// recorded default (manufacturing with CONTROL_DEFAULTS_MANUFACTURING, else standard) written
// over them, except for the engine's own NVRAM variables and questions without storage.
[[nodiscard]] EFI_STATUS LoadControlDefaults(VARIABLE_CACHE_ENTRY** cache, UINT32* count, UINT32 flags);
