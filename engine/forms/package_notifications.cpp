#include "engine/forms/package_notifications.h"

#include <algorithm>
#include <span>

#include "efi_globals.h"
#include "engine/core/entry.h"
#include "engine/forms/callback_state.h"
#include "engine/forms/formset_loading.h"
#include "tpl_scope.h"

namespace {

constexpr EFI_HII_DATABASE_NOTIFY_TYPE kNotifyTypes[] = {
    EFI_HII_DATABASE_NOTIFY_NEW_PACK, EFI_HII_DATABASE_NOTIFY_REMOVE_PACK, EFI_HII_DATABASE_NOTIFY_ADD_PACK};
constexpr size_t kNotifyCount = sizeof(kNotifyTypes) / sizeof(kNotifyTypes[0]);

EFI_HANDLE gNotifyHandles[kNotifyCount] = {};
// Written by the notification at the database's raised TPL and read by the main loop, which
// takes them at TPL_NOTIFY, so that no notification falls between the copy and the reset.
volatile UINT8 gPending = 0;
// The package lists the waiting changes touched; once more of them came than fit, every
// formset counts as changed.
constexpr size_t kTrackedLists = 16;
EFI_HII_HANDLE gChangedLists[kTrackedLists] = {};
size_t gChangedCount = 0;
bool gTooManyChanged = false;

void NoteChangedList(EFI_HII_HANDLE handle)
{
    for (size_t i = 0; i < gChangedCount; ++i) {
        if (gChangedLists[i] == handle) {
            return;
        }
    }
    if (gChangedCount < kTrackedLists) {
        gChangedLists[gChangedCount++] = handle;
    } else {
        gTooManyChanged = true;
    }
}

void ForgetChanges()
{
    gPending = 0;
    gChangedCount = 0;
    gTooManyChanged = false;
}

} // namespace

EFI_STATUS EFIAPI OnPackageListChange(UINT8 packageType, const EFI_GUID* packageGuid,
                                      const EFI_HII_PACKAGE_HEADER* package, EFI_HII_HANDLE handle,
                                      EFI_HII_DATABASE_NOTIFY_TYPE notifyType)
{
    (void)packageType, (void)packageGuid, (void)package, (void)notifyType;
    NoteChangedList(handle);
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

EFI_STATUS ProcessPackageListChanges(bool* reparsed)
{
    if (reparsed != nullptr) {
        *reparsed = false;
    }
    if (gPending == 0) {
        return EFI_SUCCESS;
    }
    if (gCallbackRunning != 0) {
        return EFI_NOT_READY; // a driver is still inside its own change
    }
    EFI_HII_HANDLE changed[kTrackedLists] = {};
    size_t changedCount = 0;
    bool tooMany = false;
    {
        const CRaisedTpl raised(TPL_NOTIFY);
        std::copy_n(gChangedLists, gChangedCount, changed);
        changedCount = gChangedCount;
        tooMany = gTooManyChanged;
        ForgetChanges();
    }
    // Drivers that build their forms again when the form opens mostly publish what they had.
    if (!tooMany && FormsetsMatchDatabase(std::span<const EFI_HII_HANDLE>(changed, changedCount))) {
        return EFI_SUCCESS;
    }
    if (reparsed != nullptr) {
        *reparsed = true;
    }
    const EFI_STATUS status = ParseAllFormsets();
    if (!EFI_ERROR(status)) {
        ReadNewVariableEntries();
    }
    return status;
}

void DropPackageListChanges()
{
    ForgetChanges();
}
