// Driver health: the rows of the driver-health page (one per driver that reports its health,
// one per controller of the chosen driver), the controller list with its count in
// "DrvHealthCtrlCnt", and the action of a controller row: repair, the driver's messages, its
// configuration form, a reconnect or a reboot.
#pragma once

#include "engine/setup_data/records.h"
#include "uefi.h"
#include "uefi/protocols/driver_health.h"

// One controller (child NULL) or child controller of the chosen driver, in list order.
struct HEALTH_ENTRY {
    EFI_HANDLE Controller;
    EFI_HANDLE Child;
    EFI_DRIVER_HEALTH_STATUS Status;
    HEALTH_ENTRY* Next;
};

extern HEALTH_ENTRY* gHealthEntries;
extern EFI_HANDLE gHealthDriverHandle;
extern EFI_DRIVER_HEALTH_PROTOCOL* gHealthDriverProtocol;

inline constexpr EFI_GUID DRIVER_HEALTH_COUNT_GUID = {
    0x58279C2D, 0xFB19, 0x466E, {0xB4, 0x2E, 0xCD, 0x43, 0x70, 0x16, 0xDC, 0x25}};
inline constexpr CHAR16 DRIVER_HEALTH_COUNT_NAME[] = u"DrvHealthCtrlCnt";
constexpr UINT32 DRIVER_HEALTH_COUNT_ATTRIBUTES = 2; // boot-service access, not stored
// At most this many messages of one list are shown.
constexpr size_t DRIVER_HEALTH_MESSAGE_LIMIT = 15;

// The row of the index-th driver that reports its health: its name and, when it answers, five
// spaces and its status. A pool string, or NULL past the last driver.
CHAR16* GetDriverHealthLine(UINTN driverIndex);
// The number of drivers whose driver-health protocol opens: the rows of the driver list.
UINT16 CountHealthDrivers();
// Rebuilds the list for the index-th driver; the number of entries appended.
UINT16 CollectControllerHealth(UINTN driverIndex);
// The row of one controller entry (its status is read again); a pool string or NULL.
CHAR16* GetControllerHealthLine(HEALTH_ENTRY* entry);
// Appends a zeroed entry at the end of the list; NULL when there is no memory.
HEALTH_ENTRY* AddHealthEntry(EFI_HANDLE controller, EFI_HANDLE child, EFI_DRIVER_HEALTH_STATUS status);
// Frees the list and collects the index-th driver's entries; their count goes to
// "DrvHealthCtrlCnt". The status of the variable write.
[[nodiscard]] EFI_STATUS UpdateDriverHealthCount(UINTN driverIndex);
// Frees the whole list.
void FreeHealthEntries();
// The entry at a position of the list, or NULL.
HEALTH_ENTRY* GetHealthEntry(UINTN index);
// Shows a driver's messages, at most the first DRIVER_HEALTH_MESSAGE_LIMIT, in one box.
void ShowHealthMessages(const EFI_DRIVER_HEALTH_HII_MESSAGE* messages);
// The action of a controller row.
void RunDriverHealthRepair(CONTROL_RECORD* control, UINTN entryIndex);
