// The image cache's real sources: "file://" files through the file layer, raw sections of
// firmware-volume files, and the board's image resource protocol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "uefi.h"

// The raw section of the file with that name on the first firmware volume that has it; empty when
// none has it or it is larger than the bound.
std::unique_ptr<uint8_t[]> ReadFirmwareVolumeRawSection(const EFI_GUID& file, size_t maxSize, size_t* size);
void InstallImageSources();
