// A short text form of a device path, one fragment per node, that names controllers in the
// driver-health list. Its notation is the system's own, not the UEFI text syntax.
#pragma once

#include <span>
#include <string>

#include "uefi.h"

// At most this many characters; a longer text is cut.
constexpr size_t DEVICE_PATH_TEXT_MAX_CHARS = 511;

std::u16string DevicePathShortText(std::span<const UINT8> path);
// The same as a new pool string that the caller frees; NULL when no memory is left.
CHAR16* DevicePathShortTextAlloc(const EFI_DEVICE_PATH_PROTOCOL* path);
