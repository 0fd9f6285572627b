// The board's image resource protocol: the front end's resource image file, linked into the board
// driver, serves its encoded images by index. The file is a header ("VXRI", version, entry count), a
// table of {index, reserved, offset, size} and the images; every entry is checked against the file.
#pragma once

#include <span>

#include "uefi.h"
#include "vendor/image_resource.h"

extern const UINT8 gBoardResourceImages[];
extern const UINT64 gBoardResourceImagesSize;

// The image of that index in a resource file, or an empty span when the file is damaged or has none.
std::span<const UINT8> FindResourceImage(std::span<const UINT8> file, UINT16 index);

[[nodiscard]] EFI_STATUS InstallImageResource();
IMAGE_RESOURCE_PROTOCOL* BoardImageResource();
