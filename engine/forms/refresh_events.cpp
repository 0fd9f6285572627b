#include "engine/forms/refresh_events.h"

#include "efi_globals.h"
#include "engine/forms/ifr_package.h"

namespace {

// Sized once per creation, so that the notify function's index always names its entry.
std::vector<REFRESH_EVENT_ENTRY> gRefreshEvents;

void EFIAPI OnRefreshEvent(EFI_EVENT, void* context)
{
    const UINTN index = reinterpret_cast<UINTN>(context);
    if (index < gRefreshEvents.size()) {
        gRefreshEvents[index].Pending = 1;
    }
}

// The GUID of the first REFRESH_ID in the question's scope.
bool RefreshGroupOf(const CONTROL_RECORD& control, EFI_GUID& group)
{
    const UINT8* op = reinterpret_cast<const UINT8*>(control.Opcode);
    if (op == nullptr || !IfrOpensScope(op)) {
        return false;
    }
    const UINT8* end = IfrSkipScope(op);
    for (const UINT8* at = IfrNext(op); at < end; at = IfrNext(at)) {
        if (IfrOpcode(at) == IFR_REFRESH_ID && IfrLength(at) >= sizeof(IFR_OP_HEADER) + sizeof(EFI_GUID)) {
            group = IfrReadGuid(at, sizeof(IFR_OP_HEADER));
            return true;
        }
    }
    return false;
}

} // namespace

EFI_STATUS CreateRefreshEvents(const CFormTables& tables)
{
    CloseRefreshEvents();
    std::vector<const CONTROL_RECORD*> controls;
    for (UINT16 page = 1; page < tables.PageCount(); ++page) {
        for (UINT32 offset : tables.Page(page)->Controls) {
            const CONTROL_RECORD* control = tables.Control(offset);
            if (control != nullptr && (control->Flags & CONTROL_FLAG_REFRESH_GROUP) != 0 && control->Opcode != 0) {
                controls.push_back(control);
            }
        }
    }
    gRefreshEvents.reserve(controls.size());
    EFI_STATUS status = EFI_SUCCESS;
    for (const CONTROL_RECORD* control : controls) {
        EFI_GUID group{};
        if (!RefreshGroupOf(*control, group)) {
            continue;
        }
        EFI_EVENT event = nullptr;
        // The index is the entry's position once it is appended below; nothing moves, since the
        // table holds enough room for every control.
        void* context = reinterpret_cast<void*>(UINTN(gRefreshEvents.size()));
        const EFI_STATUS created =
            gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnRefreshEvent, context, &group, &event);
        if (EFI_ERROR(created)) {
            status = EFI_UNSUPPORTED; // the question is still shown; it is just not refreshed
            continue;
        }
        gRefreshEvents.push_back(REFRESH_EVENT_ENTRY{event, *control, 0});
    }
    return status;
}

void CloseRefreshEvents()
{
    for (REFRESH_EVENT_ENTRY& entry : gRefreshEvents) {
        if (entry.Event != nullptr) {
            (void)gBS->CloseEvent(entry.Event); // an event the firmware lost is gone anyway
        }
    }
    gRefreshEvents.clear();
    gRefreshEvents.shrink_to_fit();
}

void CloseRefreshEventsOf(UINT64 hiiHandle)
{
    for (REFRESH_EVENT_ENTRY& entry : gRefreshEvents) {
        if (entry.Event != nullptr && entry.Control.HiiHandle == hiiHandle &&
            !EFI_ERROR(gBS->CloseEvent(entry.Event))) {
            entry.Event = nullptr;
            entry.Pending = 0;
        }
    }
}

std::vector<CONTROL_RECORD> TakePendingRefreshes()
{
    std::vector<CONTROL_RECORD> pending;
    for (REFRESH_EVENT_ENTRY& entry : gRefreshEvents) {
        if (entry.Pending != 0 && entry.Event != nullptr) {
            entry.Pending = 0;
            pending.push_back(entry.Control);
        }
    }
    return pending;
}

size_t RefreshEventCount()
{
    size_t count = 0;
    for (const REFRESH_EVENT_ENTRY& entry : gRefreshEvents) {
        count += entry.Event != nullptr;
    }
    return count;
}
