// ACPI table protocol: installs tables that the operating system finds through the RSDT/XSDT.
#pragma once

#include "uefi/base.h"

inline constexpr EFI_GUID EFI_ACPI_TABLE_PROTOCOL_GUID = {
    0xFFE06BDD, 0x6107, 0x46A6, {0x7B, 0xB2, 0x5A, 0x9C, 0x7E, 0xC5, 0x27, 0x5C}};

struct EFI_ACPI_TABLE_PROTOCOL {
    EFI_STATUS(EFIAPI* InstallAcpiTable)(EFI_ACPI_TABLE_PROTOCOL* self, const void* table, UINTN size,
                                         UINTN* tableKey);
    EFI_STATUS(EFIAPI* UninstallAcpiTable)(EFI_ACPI_TABLE_PROTOCOL* self, UINTN tableKey);
};

// ACPI system-description-table protocol: lists the installed tables with the keys that
// UninstallAcpiTable takes. Only its first two members are used here.
inline constexpr EFI_GUID EFI_ACPI_SDT_PROTOCOL_GUID = {
    0xEB97088E, 0xCFDF, 0x49C6, {0xBE, 0x4B, 0xD9, 0x06, 0xA5, 0xB2, 0x0E, 0x86}};

struct EFI_ACPI_SDT_HEADER {
    UINT32 Signature;
    UINT32 Length;
    UINT8 Revision;
    UINT8 Checksum;
    CHAR8 OemId[6];
    CHAR8 OemTableId[8];
    UINT32 OemRevision;
    UINT32 CreatorId;
    UINT32 CreatorRevision;
};
static_assert(sizeof(EFI_ACPI_SDT_HEADER) == 36);

struct EFI_ACPI_SDT_PROTOCOL {
    UINT32 AcpiVersion;
    // The index-th installed table; EFI_NOT_FOUND past the last. The table stays the protocol's.
    EFI_STATUS(EFIAPI* GetAcpiTable)(UINTN index, EFI_ACPI_SDT_HEADER** table, UINT32* version, UINTN* tableKey);
    void* RegisterNotify;
    void* Open;
    void* OpenSdt;
    void* Close;
    void* GetChild;
    void* GetOption;
    void* SetOption;
    void* FindPath;
};
