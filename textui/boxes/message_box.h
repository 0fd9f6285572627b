// The text-mode message boxes: a centred window with a title on its top border, a wrapped text,
// and a row of buttons chosen by the box's kind; the progress box and the timed information box.
#pragma once

#include "uefi.h"
#include "vendor/post_services.h"

enum MESSAGE_BOX_KIND : UINT8 {
    MESSAGE_BOX_TEXT_ONLY = 0,
    MESSAGE_BOX_OK = 1,
    MESSAGE_BOX_OK_CANCEL = 2,
    MESSAGE_BOX_YES_NO = 3,
    MESSAGE_BOX_OPTIONS = 4,
    MESSAGE_BOX_PROGRESS = 5,
};
constexpr UINT8 MESSAGE_BOX_KIND_MASK = 0x0F;
constexpr UINT8 MESSAGE_BOX_ALIGNMENT_SHIFT = 4;
constexpr UINT16 MESSAGE_BOX_MAX_OPTIONS = 4;
constexpr UINT32 MESSAGE_BOX_STYLE_CLEAR_SCREEN = 0x1000;

// The confirmation records of the image's data and the setup data.
struct MESSAGE_RECORD {
    UINT16 Reserved0;
    EFI_STRING_ID TitleId; // 0: no title
    UINT32 Reserved1;
    UINT64 AllOnes;
    EFI_STRING_ID TextId;
    UINT8 Reserved2[6];
};
static_assert(sizeof(MESSAGE_RECORD) == 24);
static_assert(offsetof(MESSAGE_RECORD, TitleId) == 2);
static_assert(offsetof(MESSAGE_RECORD, TextId) == 16);

// The POST-services slots' text versions.
EFI_STATUS EFIAPI ShowTextMessageBox(const CHAR16* title, const CHAR16* text, UINT8 kind, UINT8* selection);
EFI_STATUS EFIAPI ShowTextMessageBoxEx(const CHAR16* title, const CHAR16* text, const CHAR16* legend, UINT32 style,
                                       UINT8 kind, const EFI_STRING_ID* optionIds, UINT16 optionCount,
                                       const ZUL_END_KEY* endKeys, UINT16 endKeyCount, UINT8* selection,
                                       ZUL_END_KEY* endKey);
EFI_STATUS EFIAPI ShowTextProgressBox(UINT8 operation, const CHAR16* title, const CHAR16* text, const CHAR16* legend,
                                      UINT64 percent, void** box, ZUL_END_KEY* key);
EFI_STATUS EFIAPI ShowTextInfoBox(const CHAR16* title, const CHAR16* text, UINT64 seconds, EFI_EVENT* timerEvent);

// For the engine's confirmations: the low byte of the result is the selection, 255 when the box
// could not be shown (the failing status is in the high bits then).
UINT64 ShowSetupMessageBox(const MESSAGE_RECORD* record, UINT8 kind);
