// Live hardware values behind read-only questions of the board's forms: the DRAM timings of
// each memory channel, the drive strengths and terminations, and the voltages of power rails.
// A question is recognised by its prompt string id (its key). The memory controller is read
// through the PCI configuration window (DCT registers) or the system-management network (UMC
// registers), as the board's status register says which processor kind is fitted.
#pragma once

#include "uefi.h"

enum PROCESSOR_KIND : UINT8 {
    ProcessorKindNone = 0,
    ProcessorKindDct = 1,
    // 2-5: UMC kinds; 2 and 5 have their channels the other way round.
    ProcessorKindUmcSwapped = 2,
    ProcessorKindUmc = 3,
    ProcessorKindUmcLater = 4,
    ProcessorKindUmcSwappedLater = 5,
};

enum BOARD_TEXT_KIND : UINT8 {
    BoardTextMemory = 1,
    BoardTextRailVoltage = 255,
};

enum BOARD_TEXT_MODE : UINT8 {
    BoardTextChannelA = 0,
    BoardTextChannelB = 1,
    BoardTextEmpty2 = 2,
    BoardTextEmpty3 = 3,
    BoardTextZeroField = 4,
    BoardTextRail = 255,
};

// Channel A and B: 1 when the channel holds memory. Both 1 until a question is asked.
extern UINT8 gChannelPresent[2];

// The status register's processor kind (low nibble) and flag (bit 7); both 0 without the
// register protocol, whose locate status is returned. Either pointer may be NULL.
EFI_STATUS ReadBoardStatusRegister(UINT8* kind, UINT8* flag);
// The processor of family 17h model 08h.
bool IsFamily17hModel08();

// Whether the key is a live-value question, and of which kind. Reads which channels hold memory.
BOOLEAN IsBoardTextControl(UINT16 key, UINT8* kind);
// Replaces *text with the question's text in a mode (BOARD_TEXT_MODE).
EFI_STATUS GetBoardControlText(UINT16 key, UINT8 mode, CHAR16** text);
