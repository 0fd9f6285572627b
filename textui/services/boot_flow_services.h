// Small services of the boot flow: a reset instead of a boot in the flash-update boot mode, the
// setup page that a boot-flow request names, and the weekday of a date for the date widgets.
#pragma once

#include "uefi.h"

// The boot-flow request: after a leading UINT32, the formset class, subclass and form id.
#pragma pack(push, 1)
struct BOOT_FLOW_PAGE_REQUEST {
    UINT32 BootFlow;
    UINT16 FormsetClass;
    UINT16 FormsetSubClass;
    UINT16 FormId;
};
#pragma pack(pop)
static_assert(sizeof(BOOT_FLOW_PAGE_REQUEST) == 10);

// The page-table index of the page a boot-flow request asked for.
extern UINT32 gBootFlowPageIndex;

// The boot-override hook's handler.
EFI_STATUS ResetOnFlashUpdateBootMode();
void FindPageByClass(const BOOT_FLOW_PAGE_REQUEST* request);
// 0 = Sunday; only the year, month and day are read.
INT64 GetDayOfWeek(const EFI_TIME* time);
