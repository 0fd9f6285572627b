#include "textui/services/boot_flow_services.h"

#include "efi_globals.h"
#include "engine/library/lookups.h"
#include "engine/setup_data/setup_data.h"
#include "textui/upcalls.h"

#include <cstring>

UINT32 gBootFlowPageIndex = 0;

namespace {

constexpr UINT32 BOOT_ON_FLASH_UPDATE = 0x12;
constexpr UINT16 HOB_TYPE_HANDOFF = 0x0001;
// The hand-off HOB: the generic header, then UINT32 version and UINT32 boot mode.
constexpr UINTN HANDOFF_BOOT_MODE_OFFSET = HOB_HEADER_SIZE + 4;

} // namespace

EFI_STATUS ResetOnFlashUpdateBootMode()
{
    const auto* hob = static_cast<const UINT8*>(FindConfigurationTable(gST, &HOB_LIST_GUID));
    if (!hob) {
        return EFI_SUCCESS;
    }
    UINT16 type;
    UINT16 length;
    std::memcpy(&type, hob, sizeof type);
    std::memcpy(&length, hob + 2, sizeof length);
    if (type != HOB_TYPE_HANDOFF || length < HANDOFF_BOOT_MODE_OFFSET + 4) {
        return EFI_SUCCESS;
    }
    UINT32 bootMode;
    std::memcpy(&bootMode, hob + HANDOFF_BOOT_MODE_OFFSET, sizeof bootMode);
    if (bootMode == BOOT_ON_FLASH_UPDATE) {
        gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
    }
    return EFI_SUCCESS;
}

void FindPageByClass(const BOOT_FLOW_PAGE_REQUEST* request)
{
    if (!request || !gSetupData.PageTable || !gSetupData.FormsetEntries) {
        return;
    }
    const UINT32 count = OffsetTableCount(gSetupData.PageTable);
    for (UINT32 i = 0; i < count; ++i) {
        PAGE_RECORD* page = nullptr;
        if (EFI_ERROR(GetPageByIndex(i, &page)) || !page) {
            continue;
        }
        const FORMSET_GUID_ENTRY& formset = gSetupData.FormsetEntries[page->FormsetIndex];
        if (formset.Class == request->FormsetClass && formset.SubClass == request->FormsetSubClass &&
            page->FormId == request->FormId) {
            gEnterSetupRequested = 1;
            gBootFlowPageIndex = i;
            return;
        }
    }
}

INT64 GetDayOfWeek(const EFI_TIME* time)
{
    INT64 m = INT64(time->Month) - 2;
    INT64 y = time->Year;
    if (m <= 0) {
        m += 12;
        y -= 1;
    }
    const INT64 c = y / 100;
    const INT64 r = y % 100;
    const INT64 w = time->Day + (13 * m - 1) / 5 + r + r / 4 + c / 4 + 5 * c;
    return w % 7;
}
