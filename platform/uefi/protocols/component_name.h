// Component-name protocols: the names that drivers give themselves and their controllers.
#pragma once

#include "uefi/base.h"

inline constexpr EFI_GUID EFI_COMPONENT_NAME2_PROTOCOL_GUID = {
    0x6A7A5CFF, 0xE8D9, 0x4F70, {0xBA, 0xDA, 0x75, 0xAB, 0x30, 0x25, 0xCE, 0x14}};
inline constexpr EFI_GUID EFI_COMPONENT_NAME_PROTOCOL_GUID = {
    0x107A772C, 0xD5E1, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID EFI_DISK_IO_PROTOCOL_GUID = {
    0xCE345171, 0xBA0B, 0x11D2, {0x8E, 0x4F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

// Both versions share this layout; the first takes RFC 4646 codes, the older ISO 639-2 codes.
struct EFI_COMPONENT_NAME2_PROTOCOL {
    EFI_STATUS(EFIAPI* GetDriverName)(EFI_COMPONENT_NAME2_PROTOCOL* self, const CHAR8* language, CHAR16** driverName);
    EFI_STATUS(EFIAPI* GetControllerName)(EFI_COMPONENT_NAME2_PROTOCOL* self, EFI_HANDLE controller,
                                          EFI_HANDLE child, const CHAR8* language, CHAR16** controllerName);
    CHAR8* SupportedLanguages;
};
using EFI_COMPONENT_NAME_PROTOCOL = EFI_COMPONENT_NAME2_PROTOCOL;
