// The firmware vendor's override of the POST display services: when another driver installs it,
// it takes over the message boxes, menus, text entry and password prompts. Member order is the
// interface; the members this system never calls are kept as plain slots.
#pragma once

#include "uefi/system_table.h"

inline constexpr EFI_GUID ZUL_POST_SERVICES_OVERRIDE_PROTOCOL_GUID = {
    0x113FD31A, 0xBE8B, 0x418B, {0xB0, 0x34, 0x7E, 0xAF, 0xE5, 0xC6, 0x0C, 0x99}};

struct ZUL_POST_SERVICES_OVERRIDE_PROTOCOL {
    EFI_STATUS(EFIAPI* MessageBox)(const CHAR16* title, const CHAR16* message, UINT8 kind, UINT8* selection);
    EFI_STATUS(EFIAPI* SetupProgressBar)(UINT64 x, UINT64 y, UINT64 width, UINT64 height, UINT64 steps);
    EFI_STATUS(EFIAPI* DrawProgressBar)();
    void* Member3;
    EFI_STATUS(EFIAPI* TimedInfoBox)(const CHAR16* title, const CHAR16* text, UINT64 seconds, EFI_EVENT* event);
    EFI_STATUS(EFIAPI* PopupMenu)
    (EFI_HII_HANDLE handle, UINT16 titleId, UINT16 helpId, void* items, UINT16 count, UINT16* selection);
    EFI_STATUS(EFIAPI* MessageBoxEx)
    (const CHAR16* title, const CHAR16* text, const CHAR16* legend, UINT32 style, UINT8 kind, const UINT16* optionIds,
     UINT16 optionCount, const void* endKeys, UINT16 endKeyCount, UINT8* selection, void* endKey);
    EFI_STATUS(EFIAPI* ProgressBox)
    (UINT8 operation, const CHAR16* title, const CHAR16* text, const CHAR16* legend, UINT64 percent, void** box,
     void* key);
    EFI_STATUS(EFIAPI* TextEntryBox)(EFI_HII_HANDLE handle, UINT16 titleId, void* fields, UINT16 count, void* filter);
    EFI_STATUS(EFIAPI* ReadMaskedLine)(CHAR16* buffer, UINT64 maximum, UINT64 column, UINT64 row, UINT64 reserved);
    EFI_STATUS(EFIAPI* DrawPasswordPromptBox)(UINT16 titleId, UINT64 inputWidth, UINT64* column, UINT64* row);
    EFI_STATUS(EFIAPI* ShowPasswordPromptLine)(UINT64 width, UINT16 stringId, UINT64 column, UINT64 row, UINT8 wait);
    EFI_STATUS(EFIAPI* SetImageAndSystemTable)(EFI_HANDLE image, EFI_SYSTEM_TABLE* systemTable);
    void* Member13;
    EFI_STATUS(EFIAPI* SetEngineValue)(UINT64 id, UINT64 one, void* first, void* second);
    UINT32(EFIAPI* CheckPassword)(UINT64 mode, UINT64* attempts, UINT64 reserved);
};
