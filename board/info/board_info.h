// The board's data for the simple-mode overview page and a few switches of the advanced pages:
// clocks, memory, temperatures, voltages and fan speeds read from the board's protocols, the
// texts the overview shows for them (marked when outside their safe range), the memory slots
// and storage ports, and the overview's tuning-mode choice, kept consistent with the two
// settings that it presets. The pages reach it through gBoardUiConfig.
#pragma once

#include "uefi.h"
#include "vendor/board_sensors.h"

// Plain function pointers and constants, in the order the pages rely on.
struct BOARD_UI_CONFIG {
    UINT64 FirstLayoutCount;
    UINT64 SecondLayoutCount;
    UINT64 ThirdLayoutCount;
    EFI_STATUS (*BoardValueByIndex)(UINTN index, UINT64* value);
    UINT64 FanCount;
    UINT64 DimmSlotCount;
    void (*ListDimmSlots)(UINTN slot, CHAR16** text);
    EFI_STATUS (*FormatBoardInfo)(UINTN item, CHAR16** text, UINT64* rawValue);
    UINT64 OverviewItemCount;
    EFI_STATUS (*GetOcModeSelection)(UINT8* mode, UINT8* choices);
    void (*SetOcModeSelection)(UINT8 mode);
    UINT64 StoragePortCount;
    EFI_STATUS (*GetStoragePortText)(UINTN port, CHAR16** text);
    UINT64 OverviewHookPresent; // the next member is called only when this is non-zero
    void (*OverviewHook)();
    EFI_STATUS (*AdvancedPageByteHook)(UINT8 value);
    BOOLEAN (*IsBoardTextControl)(UINT16 key, UINT8* kind);
    EFI_STATUS (*GetBoardControlText)(UINT16 key, UINT8 mode, CHAR16** text);
};
static_assert(sizeof(BOARD_UI_CONFIG) == 18 * sizeof(UINT64));

extern BOARD_UI_CONFIG gBoardUiConfig;
// The board's memory-profile service, located when the front end starts; NULL without one.
extern VEXA_BOARD_PROTOCOL* gBoardProtocol;

// The board values by index; 0 when the source is missing. Temperatures are signed (read as
// INT64). Always success.
enum BOARD_VALUE_INDEX : UINTN {
    BoardValueCpuClock = 0,       // MHz
    BoardValueReferenceClock = 1, // 0.1 MHz
    BoardValueCpuMultiplier = 2,  // thousandths
    BoardValueCoreVoltage = 3,    // mV
    BoardValueCpuTemperature = 4, // degrees Celsius
    BoardValueBoardTemperature = 5,
    BoardValueMemoryClock = 7, // MHz
    BoardValueDramVoltage = 8, // mV
    BoardValueMemorySize = 10, // MB
    BoardValue12vRail = 11,    // mV
    BoardValue5vRail = 12,
    BoardValue3v3Rail = 13,
    BoardValueCpuFan = 14, // RPM
    BoardValueChassisFan = 15,
    BoardValueNoFanFirst = 16,
    BoardValueNoFanLast = 19,
};
EFI_STATUS BoardValueByIndex(UINTN index, UINT64* value);

// The overview's items.
enum BOARD_INFO_ITEM : UINTN {
    BoardInfoModel = 0,
    BoardInfoCpuName = 1,
    BoardInfoCpuClock = 2,
    BoardInfoReferenceClock = 3,
    BoardInfoMultiplier = 4,
    BoardInfoCoreVoltage = 5,
    BoardInfoCpuTemperature = 6,
    BoardInfoBoardTemperature = 7,
    BoardInfoMemory = 8,
    BoardInfoMemoryClock = 9,
    BoardInfoDramVoltage = 10,
    BoardInfoUnmeasured = 11,
    BoardInfoMemorySize = 12,
    BoardInfo3v3Rail = 13,
    BoardInfo5vRail = 14,
    BoardInfo12vRail = 15,
    BoardInfoCpuFan = 16,
    BoardInfoChassisFan = 17,
    BoardInfoSpareFan = 21,
};
// Replaces *text with a new board text for the item (NULL for an unknown item); rawValue gets
// the reading of the fan items. Without the working Setup or DaxFan nothing changes.
EFI_STATUS FormatBoardInfo(UINTN item, CHAR16** text, UINT64* rawValue);

// The line of a memory slot (0 or 1), only when *text is NULL.
void ListDimmSlots(UINTN slot, CHAR16** text);

// The overview's tuning mode: 0-2 presets, 3 the user's own settings. choices is 4.
EFI_STATUS GetOcModeSelection(UINT8* mode, UINT8* choices);
// Stores a new mode, applies its preset and asks for a reset after the save.
void SetOcModeSelection(UINT8 mode);
void ApplyOcModeSelection();
// Remembers the two preset settings as they are now.
void CacheOcModeSelection();
// Turns the mode to 3 when either preset setting changed since it was remembered.
void SyncOcModeSelection();
// True when byte 457 of the working Setup is 0; false without it.
bool IsSetupByte457Clear();

// Called by the front end's start once the setup extension protocol is installed.
void InitBoardInfo();

// The working copy of an engine variable, through the setup extension protocol; NULL when the
// protocol, the variable or minimum bytes of it are missing.
UINT8* FindBoardWorkingVariable(const CHAR16* name, const EFI_GUID& guid, UINTN minimumSize);

// For the host build's tests: forget the protocols and cached bytes of an earlier run.
void ResetBoardInfoState();
