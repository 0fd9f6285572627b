// Forms that arrive, change or leave while setup runs. The HII database's notification runs
// inside the database's own call at raised TPL, with the list half updated: it only records
// that a change came. The main loop then applies the changes between passes, and the tables
// are built again from what the database holds at that moment, so they always match it. The
// pages and variables of formsets that stay keep their numbers, and a formset that leaves and
// comes back takes its former page numbers again.
#pragma once

#include "uefi.h"
#include "uefi/protocols/hii.h"

// Registers for new, removed and added forms packages; FreePackageNotifications undoes it.
[[nodiscard]] EFI_STATUS RegisterPackageNotifications();
void FreePackageNotifications();

// The notify function the database calls.
EFI_STATUS EFIAPI OnPackageListChange(UINT8 packageType, const EFI_GUID* packageGuid,
                                      const EFI_HII_PACKAGE_HEADER* package, EFI_HII_HANDLE handle,
                                      EFI_HII_DATABASE_NOTIFY_TYPE notifyType);

// Whether a change waits to be applied.
bool PackageChangePending();
// Applies the waiting changes (from the main loop, never inside a driver call): the formsets
// are parsed again into fresh tables, unless every package list they touched holds the very
// forms the tables were built from. reparsed tells which it was, so that the pages rebind their
// rows only to new tables. EFI_NOT_READY while a driver call runs.
[[nodiscard]] EFI_STATUS ProcessPackageListChanges(bool* reparsed = nullptr);
// Forgets the waiting changes: the tables they would rebuild are gone already.
void DropPackageListChanges();
