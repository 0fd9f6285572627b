// The reference board's OC profile: the callback that its profile launcher hands to the setup's
// profile page. A profile file is a header with the board's name and a CRC-32, then the bytes of
// the board's "Setup" variable as the working copy holds them. A file whose check fails, or that
// another board wrote, is refused and changes nothing.
#pragma once

#include "uefi.h"

#pragma pack(push, 1)
struct OC_PROFILE_HEADER {
    UINT8 Signature[4];  // "VXOC"
    UINT16 Version;      // OC_PROFILE_VERSION
    UINT16 HeaderSize;   // sizeof(OC_PROFILE_HEADER)
    CHAR8 Board[16];     // the board's model, NUL-padded
    UINT32 SettingsSize; // bytes after the header
    UINT32 Crc32;        // of the bytes after the header
};
#pragma pack(pop)
static_assert(sizeof(OC_PROFILE_HEADER) == 32);

constexpr UINT16 OC_PROFILE_VERSION = 1;
constexpr INTN OC_PROFILE_DAMAGED = -1;
constexpr INTN OC_PROFILE_OTHER_BOARD = -2;
constexpr INTN OC_PROFILE_FAILED = -4;

// Operation 0 applies the profile of (size, data) to the working settings; operation 1 returns the
// current settings as a profile through data and size (the buffer is the callback's, valid until
// its next call). 0 for success, OC_PROFILE_DAMAGED, OC_PROFILE_OTHER_BOARD or OC_PROFILE_FAILED.
INTN EFIAPI BoardOcProfileCallback(UINTN operation, UINTN* size, void** data);
