// The image resource protocol: the board's resource image files (cursors, icons, animation frames),
// each named by a file GUID and holding encoded images (PNG, BMP or JPEG) by a 16-bit index. A flat
// table of 20 members numbered from 0; the first 16 belong to the board. Buffers that GetImage and
// GetAnimationFrame return are pool memory that the caller frees.
#pragma once

#include "uefi.h"

inline constexpr EFI_GUID IMAGE_RESOURCE_PROTOCOL_GUID = {
    0xDE97C321, 0x8C29, 0x4AA7, {0x85, 0x43, 0x18, 0xF4, 0xC3, 0x94, 0x9A, 0x18}};

// The front end's own resource image file.
inline constexpr EFI_GUID IMAGE_RESOURCE_FILE_GUID = {
    0xCC5840D2, 0xD8EA, 0x459E, {0xBA, 0xF4, 0x34, 0x9A, 0xC7, 0x10, 0xEB, 0xBE}};

struct IMAGE_RESOURCE_PROTOCOL;
using IMAGE_RESOURCE_BOARD_CALL = EFI_STATUS(EFIAPI*)(IMAGE_RESOURCE_PROTOCOL* self);

constexpr size_t IMAGE_RESOURCE_BOARD_SLOTS = 16;

struct IMAGE_RESOURCE_PROTOCOL {
    IMAGE_RESOURCE_BOARD_CALL Board[IMAGE_RESOURCE_BOARD_SLOTS];                       // 0-15
    EFI_STATUS(EFIAPI* OpenFile)(IMAGE_RESOURCE_PROTOCOL* self, const EFI_GUID* file); // 16
    EFI_STATUS(EFIAPI* GetImage)
    (IMAGE_RESOURCE_PROTOCOL* self, const EFI_GUID* file, UINT16 index, VOID** buffer,
     UINTN* size);                                                                      // 17
    EFI_STATUS(EFIAPI* CloseFile)(IMAGE_RESOURCE_PROTOCOL* self, const EFI_GUID* file); // 18
    EFI_STATUS(EFIAPI* GetAnimationFrame)
    (IMAGE_RESOURCE_PROTOCOL* self, const EFI_GUID* file, UINT16 index, UINT16 frameCount, UINT16 frame, VOID** buffer,
     UINTN* size); // 19
};
static_assert(offsetof(IMAGE_RESOURCE_PROTOCOL, OpenFile) == 16 * sizeof(void*));
static_assert(offsetof(IMAGE_RESOURCE_PROTOCOL, GetAnimationFrame) == 19 * sizeof(void*));
