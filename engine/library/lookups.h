// Lookups in the firmware's tables: configuration tables, the HOB list, the status-code
// service and driver names.
#pragma once

#include "uefi.h"

void* FindConfigurationTable(const EFI_SYSTEM_TABLE* systemTable, const EFI_GUID* guid);

inline constexpr EFI_GUID HOB_LIST_GUID = {
    0x7739F24C, 0x93D7, 0x11D4, {0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

constexpr UINT16 HOB_TYPE_UEFI_CAPSULE = 0x000B;
constexpr UINT16 HOB_TYPE_END_OF_LIST = 0xFFFF;
// Every HOB starts with UINT16 type, UINT16 length, UINT32 reserved.
constexpr UINT16 HOB_HEADER_SIZE = 8;

// Steps from *hob to the next capsule HOB (never the one it starts on). EFI_NOT_FOUND at the
// end of the list or at a HOB too short to hold its own header; EFI_INVALID_PARAMETER for NULL.
EFI_STATUS GetNextCapsuleHob(const void** hob);

// Reports a status code with instance 0 and no data through the status-code protocol.
EFI_STATUS ReportStatus(UINT32 codeType, UINT32 value);

constexpr UINT32 EFI_PROGRESS_CODE = 0x00000001;
constexpr UINT32 EFI_ERROR_CODE = 0x00000002;

// The name that a driver managing the controller (or, with a child, its parent relation)
// gives it; *name is the driver's own string and is not freed by the caller.
bool GetControllerName(EFI_HANDLE controller, EFI_HANDLE child, const CHAR16** name, BOOLEAN* childMatched);
