// The engine's character-cell screen. Everything shown on the console before the graphical front
// end runs is drawn into the live screen; a flush writes only what differs from the shadow screen,
// the copy of what the console shows.
#pragma once

#include "uefi.h"

constexpr UINTN SCREEN_MAX_CELLS = 3100; // 31 rows of 100 columns
constexpr UINT64 SCREEN_DEFAULT_ROWS = 31;
constexpr UINT64 SCREEN_DEFAULT_COLUMNS = 100;
constexpr UINT64 SCREEN_FALLBACK_ROWS = 24;
constexpr UINT64 SCREEN_FALLBACK_COLUMNS = 80;
constexpr UINT32 SCREEN_SIGNATURE_LIVE = 0x54434153;  // "SACT"
constexpr UINT32 SCREEN_SIGNATURE_SAVED = 0x56415353; // "SSAV"
constexpr UINT64 DIRTY_NONE = 0xFFFF;
constexpr UINT8 ATTRIBUTE_DEFAULT = 0x07;   // light grey on black
constexpr UINT8 ATTRIBUTE_KEEP = 0x00;      // drawing leaves the cells' attributes
constexpr UINT8 ATTRIBUTE_HIGHLIGHT = 0x0F; // white on black

struct SCREEN_BUFFER {
    UINT32 Signature;
    UINT8 Attribute[SCREEN_MAX_CELLS];
    CHAR16 Character[SCREEN_MAX_CELLS];
};
static_assert(sizeof(SCREEN_BUFFER) == 9304);
static_assert(offsetof(SCREEN_BUFFER, Character) == 3104);

// A byte-for-byte copy of the live screen, stamped "SSAV".
using SAVED_SCREEN = SCREEN_BUFFER;

extern SCREEN_BUFFER* gScreenBuffer;
extern SCREEN_BUFFER* gShadowScreenBuffer;
extern UINT64 gScreenRows;
extern UINT64 gScreenColumns;
extern UINT64 gDirtyFirstRow;
extern UINT64 gDirtyLastRow;

// Called by the driver's entry: frees and allocates both screens.
[[nodiscard]] EFI_STATUS AllocScreenBuffers();
void ClearScreenBuffer(UINT8 attribute);
void ClearScreen(UINT8 attribute);
SAVED_SCREEN* SaveScreenBuffer();
void RestoreScreenBuffer(SAVED_SCREEN* saved);
void MarkRowsDirty(UINT64 first, UINT64 last);
void FlushScreenBuffer();

UINT64 ScreenCells();
