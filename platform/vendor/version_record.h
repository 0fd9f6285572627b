// The platform's version records: numbered ASCII records that describe the firmware build. The
// record with the firmware version reads "M.mm.bbbb.dddd" (major, minor, build and date digits).
#pragma once

#include "uefi/base.h"

inline constexpr EFI_GUID PLATFORM_VERSION_RECORD_PROTOCOL_GUID = {
    0x17843A87, 0x5EC9, 0x4AD4, {0xBE, 0x5E, 0xE9, 0xEE, 0xEA, 0x70, 0x65, 0x25}};

constexpr UINT32 VERSION_RECORD_FIRMWARE = 18;

struct PLATFORM_VERSION_RECORD_PROTOCOL {
    // The record of that id: a pointer into the platform's own data (not to be freed) and its size.
    EFI_STATUS(EFIAPI* GetRecord)(PLATFORM_VERSION_RECORD_PROTOCOL* self, UINT32 id, const CHAR8** record, UINTN* size);
};
