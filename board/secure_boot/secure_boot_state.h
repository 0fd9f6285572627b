// The secure-boot key state that the secure-boot form shows: for each key variable whether it
// is there, whether it still is (or begins with) its factory default, and whether it holds a
// certificate the board flags. Worked out after defaults are loaded and after a discard.
#pragma once

#include "uefi.h"

inline constexpr EFI_GUID SECURE_VAR_PRESENT_GUID = {
    0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};
inline constexpr EFI_GUID EFI_IMAGE_SECURITY_DATABASE_GUID = {
    0xD719B2CB, 0x3D3A, 0x4596, {0xA3, 0xBC, 0xDA, 0xD0, 0x0E, 0x67, 0x65, 0x6F}};
inline constexpr const CHAR16* SECURE_VAR_PRESENT_NAME = u"SecureVarPresent";

// One state byte per key variable, in the order dbx, dbt, dbr, db, KEK, PK.
constexpr UINTN SECURE_KEY_COUNT = 6;

enum SECURE_KEY_STATE : UINT8 {
    SECURE_KEY_ABSENT = 0,
    SECURE_KEY_PRESENT = 1,
    SECURE_KEY_IS_DEFAULT = 2,
    SECURE_KEY_EXTENDS_DEFAULT = 3,
    SECURE_KEY_HOLDS_FLAGGED_CERTIFICATE = 4,
};

// Handler of the after-defaults and after-discard hooks: writes SecureVarPresent and refreshes
// the browser's copies. A malformed key variable ends the check with nothing written.
EFI_STATUS CheckSecureBootVariables();

// Hands SecureVarPresent and the five secure-boot mode variables to the form browser.
EFI_STATUS RefreshSecureBootBrowserData();
