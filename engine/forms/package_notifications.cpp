#include "engine/forms/package_notifications.h"

#include "efi_globals.h"
#include "engine/core/entry.h"
#include "engine/forms/callback_state.h"
#include "engine/forms/formset_loading.h"

namespace {

constexpr EFI_HII_DATABASE_NOTIFY_TYPE kNotifyTypes[] = {
    EFI_HII_DATABASE_NOTIFY_NEW_PACK, EFI_HII_DATABASE_NOTIFY_REMOVE_PACK, EFI_HII_DATABASE_NOTIFY_ADD_PACK};
constexpr size_t kNotifyCount = sizeof(kNotifyTypes) / sizeof(kNotifyTypes[0]);

EFI_HANDLE gNotifyHandles[kNotifyCount] = {};
// Written at TPL_CALLBACK by the notification, read by the main loop: one byte, set only there.
volatile UINT8 gPending = 0;

} // namespace

EFI_STATUS EFIAPI OnPackageListChange(UINT8 packageType, const EFI_GUID* packageGuid,
                                      const EFI_HII_PACKAGE_HEADER* package, EFI_HII_HANDLE handle,
                                      EFI_HII_DATABASE_NOTIFY_TYPE notifyType)
{
    (void)packageType, (void)packageGuid, (void)package, (void)handle, (void)notifyType;
    gPending = 1;
    return EFI_SUCCESS;
}

EFI_STATUS RegisterPackageNotifications()
{
    EFI_STATUS status = LocateHiiProtocols();
    for (size_t i = 0; i < kNotifyCount && !EFI_ERROR(status); ++i) {
        if (gNotifyHandles[i] == nullptr) {
            status = gHiiDatabase->RegisterPackageNotify(gHiiDatabase, EFI_HII_PACKAGE_FORMS, nullptr,
                                                         OnPackageListChange, kNotifyTypes[i], &gNotifyHandles[i]);
        }
    }
    if (EFI_ERROR(status)) {
        FreePackageNotifications();
    }
    return status;
}

void FreePackageNotifications()
{
    for (EFI_HANDLE& handle : gNotifyHandles) {
        if (handle != nullptr && gHiiDatabase != nullptr) {
            (void)gHiiDatabase->UnregisterPackageNotify(gHiiDatabase, handle); // nothing more to undo
        }
        handle = nullptr;
    }
}

bool PackageChangePending()
{
    return gPending != 0;
}

EFI_STATUS ProcessPackageListChanges()
{
    if (gPending == 0) {
        return EFI_SUCCESS;
    }
    if (gCallbackRunning != 0) {
        return EFI_NOT_READY; // a driver is still inside its own change
    }
    gPending = 0;
    const EFI_STATUS status = ParseAllFormsets();
    if (!EFI_ERROR(status)) {
        ReadNewVariableEntries();
    }
    return status;
}

void DropPackageListChanges()
{
    gPending = 0;
}
