// Protocols of other board drivers that the board's save and boot handlers call: a copy into
// the legacy BIOS region, the notices around an EFI boot, the TPM driver's setting defaults,
// and the hint for an operating-system loader to start first. None of their functions takes
// an interface argument.
#pragma once

#include <cstddef>

#include "uefi.h"

inline constexpr EFI_GUID LEGACY_REGION_COPY_PROTOCOL_GUID = {
    0x01FA319E, 0xC36C, 0x4F19, {0x9D, 0x9D, 0xD0, 0x29, 0x0D, 0xBE, 0xE9, 0x28}};

// Where a copy was placed.
struct LEGACY_REGION_PLACEMENT {
    UINT64 Address;
    UINT64 Size;
};

struct LEGACY_REGION_COPY_PROTOCOL {
    void* Reserved;
    // placement may be NULL.
    EFI_STATUS(EFIAPI* CopyToLegacyRegion)(const void* source, UINTN alignment, UINTN length,
                                           LEGACY_REGION_PLACEMENT* placement);
};

inline constexpr EFI_GUID VEXA_BOOT_NOTIFY_PROTOCOL_GUID = {
    0xA33319B5, 0x8EE1, 0x45E0, {0x8C, 0x9F, 0x80, 0x9F, 0x5B, 0x09, 0x02, 0xCC}};

struct VEXA_BOOT_NOTIFY_PROTOCOL {
    EFI_STATUS(EFIAPI* BeforeEfiBoot)();
    EFI_STATUS(EFIAPI* AfterEfiBoot)();
};

// The interface is the record itself.
inline constexpr EFI_GUID TCG_SETUP_DEFAULTS_PROTOCOL_GUID = {
    0xBB6CBEFF, 0xE072, 0x40D2, {0xA6, 0xEB, 0xBA, 0xB7, 0x5B, 0xDE, 0x87, 0xE7}};
inline constexpr UINTN TCG_SETUP_DEFAULTS_SIZE = 24;

inline constexpr EFI_GUID OS_LOADER_HINT_PROTOCOL_GUID = {
    0x473A2909, 0xED0E, 0x4A61, {0x87, 0x92, 0xDC, 0x33, 0x83, 0xC8, 0xC0, 0x1A}};

inline constexpr UINTN OS_LOADER_DIRECTORY_CHARS = 100;

struct OS_LOADER_HINT_RECORD {
    UINT8 Enabled;
    UINT8 Reserved;
    CHAR16 Directory[OS_LOADER_DIRECTORY_CHARS]; // zero-terminated when shorter
};
static_assert(sizeof(OS_LOADER_HINT_RECORD) == 202);
static_assert(offsetof(OS_LOADER_HINT_RECORD, Directory) == 2);

struct OS_LOADER_HINT_PROTOCOL {
    void* Reserved;
    EFI_STATUS(EFIAPI* SetupEntered)();
    BOOLEAN(EFIAPI* LoaderWanted)();
    EFI_STATUS(EFIAPI* GetLoaderRecord)(OS_LOADER_HINT_RECORD* record);
};
