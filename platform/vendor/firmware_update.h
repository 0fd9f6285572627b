// The firmware-update interfaces. A capsule carries its own flash driver, which installs the
// firmware-update protocol; the board's image verifier decides whether a driver image taken
// from a capsule may be loaded at all; another driver may ask to hear of every flash.
#pragma once

#include <cstddef>
#include <cstring>

#include "uefi.h"

inline constexpr EFI_GUID FIRMWARE_UPDATE_PROTOCOL_GUID = {
    0x87D4C966, 0x0B3D, 0x486B, {0x8D, 0x53, 0xE5, 0xD1, 0xC9, 0xD8, 0x2E, 0x40}};
inline constexpr EFI_GUID VEXA_FLASH_NOTIFY_PROTOCOL_GUID = {
    0xF42F7782, 0x012E, 0x4C12, {0x99, 0x56, 0x49, 0xF9, 0x43, 0x04, 0xF7, 0x21}};
inline constexpr EFI_GUID VEXA_IMAGE_VERIFIER_PROTOCOL_GUID = {
    0x3F0C6B2E, 0x9D41, 0x4E57, {0xA8, 0x1C, 0x72, 0x5B, 0xE0, 0x94, 0x3D, 0x18}};

// The progress callback that Validate and Flash call while they work; it takes nothing, the
// caller reads the blocks counter of the information record itself.
using FIRMWARE_UPDATE_PROGRESS = void(EFIAPI*)();

// Neither call receives the interface: the first argument is the buffer as it was read, the
// third is always FIRMWARE_UPDATE_CALL_FLAGS. 0 is success.
using FIRMWARE_UPDATE_CALL = UINT32(EFIAPI*)(const void* image, FIRMWARE_UPDATE_PROGRESS progress, UINTN flags);
constexpr UINTN FIRMWARE_UPDATE_CALL_FLAGS = 16;
// Written into the options word before every Validate and Flash.
constexpr UINT32 FIRMWARE_UPDATE_OPTIONS = 0x40101;

// A packed record of the driver: its members are pointers at odd offsets, read and written
// byte by byte through the accessors below.
struct FIRMWARE_UPDATE_INFO {
    UINT8 Bytes[93];
};
enum FIRMWARE_UPDATE_INFO_FIELD : size_t {
    INFO_VERSION_FIRST = 25,  // ASCII
    INFO_VERSION_SECOND = 33, // ASCII
    INFO_RELEASE_DATE = 49,   // ASCII
    INFO_OPTIONS = 61,        // 32-bit
    INFO_BLOCKS_LEFT = 69,    // 32-bit, counts down during Flash
    INFO_BOARD_MODEL = 77,    // ASCII
    INFO_ERROR_TEXT = 85,     // ASCII, after a failed Flash
};

inline void* ReadUpdateInfoPointer(const FIRMWARE_UPDATE_INFO* info, FIRMWARE_UPDATE_INFO_FIELD field)
{
    void* pointer = nullptr;
    if (info != nullptr) {
        std::memcpy(&pointer, info->Bytes + field, sizeof(pointer));
    }
    return pointer;
}

inline void WriteUpdateInfoPointer(FIRMWARE_UPDATE_INFO* info, FIRMWARE_UPDATE_INFO_FIELD field, const void* pointer)
{
    std::memcpy(info->Bytes + field, &pointer, sizeof(pointer));
}

struct FIRMWARE_UPDATE_PROTOCOL {
    UINT64 Revision;
    FIRMWARE_UPDATE_INFO* Info;
    FIRMWARE_UPDATE_CALL Flash;
    FIRMWARE_UPDATE_CALL Validate;
};
static_assert(offsetof(FIRMWARE_UPDATE_PROTOCOL, Info) == 8);
static_assert(offsetof(FIRMWARE_UPDATE_PROTOCOL, Flash) == 16);
static_assert(offsetof(FIRMWARE_UPDATE_PROTOCOL, Validate) == 24);

struct VEXA_FLASH_NOTIFY_PROTOCOL {
    void* Reserved0;
    void* Reserved1;
    void(EFIAPI* NotifyFlashTool)(VEXA_FLASH_NOTIFY_PROTOCOL* self, const CHAR8* toolName);
};
static_assert(offsetof(VEXA_FLASH_NOTIFY_PROTOCOL, NotifyFlashTool) == 16);

// The board's check of code and data that arrive from outside (a capsule's flash driver, a
// ROM image): the bytes end in a signature block that the board's configured key must have
// made. EFI_SUCCESS only for a good signature; EFI_SECURITY_VIOLATION for a bad or missing
// one. signedSize receives the length of the signed bytes before the block.
struct VEXA_IMAGE_VERIFIER_PROTOCOL {
    EFI_STATUS(EFIAPI* Verify)(VEXA_IMAGE_VERIFIER_PROTOCOL* self, const void* data, UINTN size, UINTN* signedSize);
};
