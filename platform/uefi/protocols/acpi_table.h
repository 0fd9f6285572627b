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
