// The POST-services protocol: the platform's boot manager calls slot 0 to run POST and boot;
// other drivers call slots 1-17 for POST-time text, message boxes, popups and progress. The
// slot order is the interface. There is no "this" argument: every slot is a plain function.
#pragma once

#include "uefi.h"
#include "uefi/protocols/simple_text_input_ex.h"

inline constexpr EFI_GUID ZUL_POST_SERVICES_PROTOCOL_GUID = {
    0x8A91B1E1, 0x56C7, 0x4ADC, {0xAB, 0xEB, 0x1C, 0x2C, 0xA1, 0x72, 0x9E, 0xFF}};

// A key that ends an extended message box: scan code and character equal, shift state by
// the engine's shift-state match.
struct ZUL_END_KEY {
    UINT16 ScanCode;
    CHAR16 UnicodeChar;
    UINT32 ShiftState;
};
static_assert(sizeof(ZUL_END_KEY) == 8);

// Records owned by the text layer; the protocol only passes arrays of them through.
struct MENU_ITEM;
struct TEXT_ENTRY_FIELD;

// (field index, character, current text) -> non-zero to accept the character.
using ZUL_TEXT_ENTRY_FILTER = UINT8(EFIAPI*)(UINT16 fieldIndex, CHAR16 character, const CHAR16* text);

constexpr UINT8 POST_PROGRESS_CREATE = 1;
constexpr UINT8 POST_PROGRESS_UPDATE = 2;
constexpr UINT8 POST_PROGRESS_CLOSE = 3;

constexpr size_t POST_SERVICES_SLOT_COUNT = 18;

struct ZUL_POST_SERVICES_PROTOCOL {
    EFI_STATUS(EFIAPI* RunPostAndBootFlow)();
    EFI_STATUS(EFIAPI* ShowPostText)(const CHAR16* text);
    EFI_STATUS(EFIAPI* ShowPostTextEx)(const CHAR16* text, UINT64 mode);
    EFI_STATUS(EFIAPI* ShowPostGraphicText)(const CHAR16* text, UINT64 x, UINT64 y, UINT32 placement,
                                            UINT32 foreground, UINT32 background);
    EFI_STATUS(EFIAPI* ShowPostMessageBox)(const CHAR16* title, const CHAR16* message, UINT8 boxKind,
                                           UINT8* selectedButton);
    EFI_STATUS(EFIAPI* ReturnToPostScreen)();
    EFI_STATUS(EFIAPI* SetPostCursor)(UINT64 column, UINT64 row);
    EFI_STATUS(EFIAPI* GetPostCursor)(UINT64* column, UINT64* row);
    EFI_STATUS(EFIAPI* SetupPostProgressBar)(UINT64 x, UINT64 y, UINT64 width, UINT64 height, UINT64 stepCount);
    EFI_STATUS(EFIAPI* DrawPostProgressBar)();
    // Answers the current POST state word (its low 32 bits), not a status.
    UINT64(EFIAPI* QueryPostState)(UINT64 unused1, UINT64 unused2, UINT64 unused3, UINT64 unused4);
    EFI_STATUS(EFIAPI* ShowTimedInfoBox)(const CHAR16* title, const CHAR16* text, UINT64 seconds,
                                         EFI_EVENT* timerEvent);
    EFI_STATUS(EFIAPI* SetPostTextAttribute)(UINT8 attribute);
    EFI_STATUS(EFIAPI* ShowPostPopupMenu)(EFI_HII_HANDLE hiiHandle, EFI_STRING_ID title, EFI_STRING_ID help,
                                          MENU_ITEM* items, UINT16 itemCount, UINT16* selectedIndex);
    EFI_STATUS(EFIAPI* ShowPostMessageBoxEx)(const CHAR16* title, const CHAR16* text, const CHAR16* legend,
                                             UINT32 style, UINT8 boxKind, const EFI_STRING_ID* optionIds,
                                             UINT16 optionCount, const ZUL_END_KEY* endKeys, UINT16 endKeyCount,
                                             UINT8* selection, ZUL_END_KEY* endKey);
    EFI_STATUS(EFIAPI* ShowProgressBox)(UINT8 operation, const CHAR16* title, const CHAR16* text,
                                        const CHAR16* legend, UINT64 percent, void** box, ZUL_END_KEY* key);
    EFI_STATUS(EFIAPI* GetPostTextAttribute)(UINT8* attribute);
    EFI_STATUS(EFIAPI* ShowPostTextEntryBox)(EFI_HII_HANDLE hiiHandle, EFI_STRING_ID title,
                                             TEXT_ENTRY_FIELD* fields, UINT16 fieldCount,
                                             ZUL_TEXT_ENTRY_FILTER filter);
};
static_assert(sizeof(ZUL_POST_SERVICES_PROTOCOL) == POST_SERVICES_SLOT_COUNT * sizeof(void*));
static_assert(offsetof(ZUL_POST_SERVICES_PROTOCOL, ShowPostMessageBox) == 4 * sizeof(void*));
static_assert(offsetof(ZUL_POST_SERVICES_PROTOCOL, ShowPostPopupMenu) == 13 * sizeof(void*));
static_assert(offsetof(ZUL_POST_SERVICES_PROTOCOL, ShowProgressBox) == 15 * sizeof(void*));
