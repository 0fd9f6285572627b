// The text-entry box: one or more short texts asked for in a centred window, one line per
// field with its prompt and an input area in brackets, optionally masked. Each field filters
// the characters it accepts.
#pragma once

#include "uefi.h"
#include "vendor/post_services.h"

enum TEXT_ENTRY_FILTER_KIND : UINT8 {
    TEXT_FILTER_DIGITS = 1,
    TEXT_FILTER_LETTERS = 2,
    TEXT_FILTER_LETTERS_AND_DIGITS = 3,
    TEXT_FILTER_CALLER = 4, // the caller's filter function decides
};

struct TEXT_ENTRY_FIELD {
    EFI_STRING_ID PromptId;
    UINT8 MaxLength; // characters; 0 is invalid
    UINT8 FilterKind;
    UINT8 Masked;
    UINT8 Reserved[3];
    CHAR16* Buffer; // the initial text on entry, the entered text on acceptance (MaxLength + 1 characters)
};
static_assert(sizeof(TEXT_ENTRY_FIELD) == 16);
static_assert(offsetof(TEXT_ENTRY_FIELD, Buffer) == 8);

// EFI_SUCCESS when accepted (the buffers hold the texts), EFI_ABORTED when cancelled,
// EFI_UNSUPPORTED without a title or when the box does not fit the screen.
EFI_STATUS EFIAPI ShowTextEntryBox(EFI_HII_HANDLE handle, EFI_STRING_ID titleId, TEXT_ENTRY_FIELD* fields,
                                   UINT16 fieldCount, ZUL_TEXT_ENTRY_FILTER filter);
