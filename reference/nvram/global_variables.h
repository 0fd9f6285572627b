// Names and the namespace of the UEFI global variables that the board reads or presents.
#pragma once

#include "uefi/base.h"

inline constexpr EFI_GUID EFI_GLOBAL_VARIABLE_GUID = {
    0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

inline constexpr const CHAR16* PLATFORM_LANG_VARIABLE = u"PlatformLang";
inline constexpr const CHAR16* PLATFORM_LANG_CODES_VARIABLE = u"PlatformLangCodes";
inline constexpr const CHAR16* OS_INDICATIONS_SUPPORTED_VARIABLE = u"OsIndicationsSupported";
inline constexpr const CHAR16* BOOT_OPTION_SUPPORT_VARIABLE = u"BootOptionSupport";
inline constexpr const CHAR16* TIMEOUT_VARIABLE = u"Timeout";
inline constexpr const CHAR16* BOOT_ORDER_VARIABLE = u"BootOrder";

inline constexpr UINT32 EFI_VARIABLE_BS_RT = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// OsIndicationsSupported and BootOptionSupport bits.
inline constexpr UINT64 EFI_OS_INDICATIONS_BOOT_TO_FW_UI = 0x1;
inline constexpr UINT32 EFI_BOOT_OPTION_SUPPORT_KEY = 0x1;
inline constexpr UINT32 EFI_BOOT_OPTION_SUPPORT_APP = 0x2;
inline constexpr UINT32 EFI_BOOT_OPTION_SUPPORT_COUNT_SHIFT = 8;
